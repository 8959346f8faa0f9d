/*
 * Holds the fixed course list and serves it in two ways: as JSON for a listing and by scenario id
 * for lookups. Both go through course_catalogue, so they cannot disagree.
 */
#include "courses.h"

namespace standin {

const std::vector<CourseDef>& course_catalogue() {
  // Built on the first call and never changed, so pointers from find_scenario stay valid. The last
  // three values of a scenario are difficulty, facing_bet and seats.
  static const std::vector<CourseDef> courses = {
      {"c_preflop", "翻前基础", "开局范围与大盲防守",
       {{"pf_btn_open", "按钮位开局", "前面全部弃牌,轮到你在按钮位", "preflop", 0.2, false, 6},
        {"pf_bb_defend", "大盲防守", "按钮位加注到 2.5bb,你在大盲", "preflop", 0.4, true, 6}}},
      {"c_flop", "翻牌圈", "持续下注与应对持续下注",
       {{"flop_cbet_ip", "有位置持续下注", "翻前加注被跟,对手过牌给你", "flop", 0.5, false, 6},
        {"flop_vs_cbet", "面对持续下注", "你跟注了翻前加注,对手在翻牌下注", "flop", 0.6, true, 6}}},
      {"c_late", "转牌与河牌", "价值下注与抓诈唬",
       {{"turn_barrel", "转牌第二枪", "翻牌下注被跟,转牌轮到你", "turn", 0.7, false, 6},
        {"turn_vs_bet", "转牌面对下注", "对手在转牌继续下注", "turn", 0.7, true, 6},
        {"river_value", "河牌价值下注", "河牌对手过牌给你", "river", 0.8, false, 6},
        {"river_bluffcatch", "河牌抓诈", "对手在河牌下重注", "river", 0.9, true, 2}}},
  };
  return courses;
}

// Ids are searched across all courses and the first match wins; an unknown id gives null.
const ScenarioDef* find_scenario(const std::string& id) {
  for (const auto& c : course_catalogue())
    for (const auto& s : c.scenarios)
      if (s.id == id) return &s;
  return nullptr;
}

nlohmann::json courses_json() {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& c : course_catalogue()) {
    nlohmann::json scenarios = nlohmann::json::array();
    // facing_bet and seats are left out of the JSON.
    for (const auto& s : c.scenarios)
      scenarios.push_back({{"id", s.id},
                           {"label", s.label},
                           {"note", s.note},
                           {"street", s.street},
                           {"difficulty", s.difficulty}});
    list.push_back({{"id", c.id}, {"title", c.title}, {"subtitle", c.subtitle}, {"scenarios", scenarios}});
  }
  return {{"courses", list}};
}

}  // namespace standin
