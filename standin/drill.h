#pragma once
// Drill questions: a table in the middle of a hand at the moment the player
// has to act, built from a scenario template or from the street alone.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "courses.h"
#include "dealer.h"
#include "rng.h"

namespace standin {

struct DrillQuestion {
  std::string street;       // "preflop" .. "river"
  int street_idx = 0;
  int seats = 6;
  int button = 0;
  int hero = 0;
  std::array<int, 2> hole{-1, -1};
  std::vector<int> board;
  uint64_t pot = 0;         // every chip in the pot, this street's bets included
  struct Player {
    int seat = 0;
    uint64_t stack = 0;
    uint64_t bet = 0;
    bool folded = false;
    bool allin = false;
  };
  std::vector<Player> players;
  Legal legal;
  int opponents = 1;
  std::string scenario;     // scenario id, empty for a street drill

  nlohmann::json scene_json() const;
  const Player& hero_player() const;
};

bool is_street_key(const std::string& s);
// Nothing when the street is not one of the four and no scenario names one.
std::optional<DrillQuestion> make_drill(const std::string& street, const ScenarioDef* scenario, int hero, Rng& rng);

}  // namespace standin
