#pragma once
// The course catalogue ("/api/v1/courses") and the drill scenarios behind it.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {

struct ScenarioDef {
  std::string id;
  std::string label;
  std::string note;
  std::string street;     // "preflop", "flop", "turn", "river"
  double difficulty = 0;
  bool facing_bet = false;  // the player faces a bet in the question
  int seats = 6;
};

struct CourseDef {
  std::string id;
  std::string title;
  std::string subtitle;
  std::vector<ScenarioDef> scenarios;
};

const std::vector<CourseDef>& course_catalogue();
const ScenarioDef* find_scenario(const std::string& id);
nlohmann::json courses_json();

}  // namespace standin
