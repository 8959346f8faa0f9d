/*
 * Turns the overview and diagnosis JSON, the prescription and the session state into the training
 * centre's texts and button choices, and carries out its clicks. The small JSON readers come first
 * and turn a missing or mistyped member into none, zero or an empty text, so the functions built
 * on them need no checks of their own for that. The text functions only read what they are given
 * and can run on each frame. The click handlers at the end change the state, and those that start
 * a match or drill first let a session already held take the click.
 */
#include "app/practice/home.h"

#include "app/app_state.h"
#include "app/practice/session_control.h"
#include "app/practice/session_halt.h"
#include "app/shell/api_triggers.h"
#include "app/shell/page_rules.h"
#include "app/shell/service_status.h"
#include "game/texts.h"
#include "util/text.h"

namespace app::practice {

namespace {

// A non-negative JSON integer, else none.
std::optional<uint64_t> non_negative_int(const util::Json& v) {
  // Unsigned values go first: is_number_integer is true for them too, and 2^63 read as int64_t
  // would turn negative and be lost.
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i >= 0) return static_cast<uint64_t>(i);
  }
  // Fractions, texts and booleans end here; 3.0 is stored as a float, so it gives none as well.
  return std::nullopt;
}

std::optional<uint64_t> non_negative_member(const util::Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  return non_negative_int(*it);
}

// Takes integers and fractions alike, negative ones too. A caller cannot tell a real 0 from a
// missing member.
double number_member(const util::Json& obj, const char* key) {
  if (!obj.is_object()) return 0.0;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return 0.0;
  return it->get<double>();
}

std::string text_member(const util::Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool is_street_key(std::string_view s) { return s == "preflop" || s == "flop" || s == "turn" || s == "river"; }

}  // namespace

std::optional<std::pair<std::string, uint64_t>> first_top_leak(const std::optional<util::Json>& overview) {
  if (!overview || !overview->is_object()) return std::nullopt;
  auto it = overview->find("top_leaks");
  if (it == overview->end() || !it->is_array() || it->empty()) return std::nullopt;
  // The emptiness test above makes index 0 valid; reading past the end of a const JSON list is
  // undefined.
  const util::Json& first = (*it)[0];
  if (!first.is_array()) return std::nullopt;
  std::string key;
  // A malformed entry still counts as a leak: [["x", -3]] gives ("x", 0), and [[]] gives an empty
  // key with count 0.
  if (!first.empty() && first[0].is_string()) key = first[0].get<std::string>();
  uint64_t count = 0;
  if (first.size() > 1) count = non_negative_int(first[1]).value_or(0);
  return std::make_pair(std::move(key), count);
}

std::optional<std::pair<std::string, uint64_t>> first_top_leak(const AppState& app) {
  return first_top_leak(app.overview_json);
}

uint64_t overview_count(const std::optional<util::Json>& overview, const char* key) {
  if (!overview) return 0;
  return non_negative_member(*overview, key).value_or(0);
}

TodayCounts today_counts(const std::optional<util::Json>& overview) {
  return TodayCounts{overview_count(overview, "matches_today"), overview_count(overview, "drills_today")};
}

std::string focus_label(const std::optional<std::pair<std::string, uint64_t>>& top_leak) {
  if (!top_leak) return "待定位";
  return std::string(game::leak_kind_label(top_leak->first));
}

std::string focus_note(const std::optional<std::pair<std::string, uint64_t>>& top_leak) {
  if (!top_leak) return "完成对局后自动定位";
  return util::fill("近窗口出现 {} 次", top_leak->second);
}

std::vector<std::string> format_today_actions(const std::vector<api::TodayAction>& actions) {
  std::vector<std::string> out;
  out.reserve(actions.size());
  for (const auto& a : actions) {
    // Any kind other than "match", a missing one included, reads as a drill.
    const char* kind = (a.kind && *a.kind == "match") ? "对局" : "专项";
    const std::string street = a.street ? std::string(game::street_key_label(*a.street)) : std::string();
    // A missing count means one group. A match with neither street nor count becomes "对局 ·1组", the
    // space staying before the dot.
    out.push_back(util::fill("{} {}·{}组", kind, street, a.count.value_or(1)));
  }
  return out;
}

bool use_today_form(const std::optional<api::TodayJson>& today) {
  // The comparison is between optionals, so an absent `fallback` passes just as false does; only
  // an explicit true rejects the prescription.
  return today && today->fallback != std::optional<bool>(true) && today->focus.has_value();
}

std::string today_title(const api::TodayJson& today) {
  const std::string label = (today.focus && today.focus->label) ? *today.focus->label : std::string("今日处方");
  return util::fill("今日处方:{}", label);
}

std::string today_drill_street(const api::TodayJson& today) {
  for (const auto& a : today.actions) {
    if (a.kind && *a.kind == "drill") {
      // A first drill without a street does not hand over to a later drill: the loop ends and the
      // focus key decides.
      if (a.street) return *a.street;
      break;  // only the first drill action counts
    }
  }
  if (today.focus && today.focus->key) {
    const std::string& key = *today.focus->key;
    // Without an underscore, find gives npos and the whole key is taken: "turn_x" gives "turn",
    // and "river" stays "river".
    const std::string head = key.substr(0, key.find('_'));
    // A head that is no street, such as "x" from "x_turn", falls through to the default.
    if (is_street_key(head)) return head;
  }
  return "flop";
}

std::string running_drill_note(const DrillState& drill) {
  // Only a button the drill shows now: the drill table's header has 「退出练习」
  // at every step; the question panel without a scene has no way out before
  // the grade, and 「结束练习」 after it.
  if (shell::drills_view(drill) == shell::DrillsView::DrillTable)
    return "检测到未结束的专项训练,先答完本题或点「退出练习」";
  if (drill.graded) return "检测到未结束的专项训练,先答完本题或点「结束练习」";
  return "检测到未结束的专项训练,先答完本题";
}

std::optional<std::string_view> halted_session_button(const AppState& app) {
  // Also a drill halted after its grade: its screen shows the grade, but
  // the training centre's buttons would lead back to it without a word.
  if (!app.session || !app.halt) return std::nullopt;
  return app.drill ? "回到中断的专项训练" : "回到中断的对局";
}

FallbackButton fallback_button(const AppState& app) {
  // Must come before the plain session test: a halted session is still held and would otherwise be
  // announced as running. A value here also means `app.halt` is set, which the next lines
  // dereference.
  if (const auto back = halted_session_button(app)) {
    return {std::string(*back), std::string(halt_short_text(*app.halt, app.drill.has_value())),
            FallbackClick::ReturnToTable};
  }
  if (app.session) {
    // The running session is a drill or a match, never both (each start stops the other).
    if (app.drill) return {"回到进行中的专项训练", running_drill_note(*app.drill), FallbackClick::ReturnToTable};
    return {"回到进行中的对局", "检测到未结束的练习局,先打完这一节", FallbackClick::ReturnToTable};
  }
  if (app.diagnosis_json && app.diagnosis_json->is_object()) {
    auto it = app.diagnosis_json->find("top3");
    if (it != app.diagnosis_json->end() && it->is_array() && !it->empty()) {
      const util::Json& e = (*it)[0];
      const auto n = non_negative_member(e, "n");
      // Needs at least 5 decisions: n = 5 names the street and label, while n = 4 or a missing n
      // drops to the general button. Only the first entry is tried, even if a later one has more
      // samples.
      if (n && *n > 4) {
        const std::string street(game::street_key_label(text_member(e, "street")));
        return {util::fill("今天练:{} {}", street, text_member(e, "label")),
                util::fill("诊断开方 · 这一项约值 {}bb/百手 · 样本 {} 个决策",
                           util::format_fixed(number_member(e, "ev_loss_bb100"), 1), *n),
                FallbackClick::StartRule};
      }
    }
  }
  if (shell::connecting_notice_shown(app))
    return {"开始今天的训练", std::string(shell::connecting_text(app)), FallbackClick::StartRule};
  return {"开始今天的训练", "", FallbackClick::StartRule};
}

WeaknessView weakness_view(const std::optional<util::Json>& overview) {
  if (!overview) return WeaknessView::Loading;
  // A held overview without a valid total counts as empty, not as loading; loading means only that
  // no overview is held.
  const auto total = non_negative_member(*overview, "total");
  if (!total || *total == 0) return WeaknessView::Empty;
  return WeaknessView::Stats;
}

std::string weakness_text(const std::optional<util::Json>& overview,
                          const std::optional<std::pair<std::string, uint64_t>>& top_leak) {
  // A lasting null value for the reference to bind to, so that no overview is copied; the readers
  // below give 0 for it.
  static const util::Json kNone;
  const util::Json& o = overview ? *overview : kNone;
  std::string s = util::fill("最近 {} 个决策 · 平均 EV 损失 {}bb/百手", non_negative_member(o, "total").value_or(0),
                             number_member(o, "avg_ev_loss_bb"));
  if (top_leak) {
    s += "\n";
    s += util::fill("主要漏项:{}(出现 {} 次)", game::leak_kind_label(top_leak->first), top_leak->second);
  }
  return s;
}

std::optional<std::string> last_start_error_line(const AppState& app) {
  // A session hides the error without clearing it, so the line comes back if the session goes
  // while the error is still held.
  if (app.session || !app.last_start_error) return std::nullopt;
  return util::fill("上次开局失败:{}", *app.last_start_error);
}

void start_or_return_to_table(AppState& app) {
  // True means the click has been used up by the session held; going on would start a second one
  // over it.
  if (return_to_running_session(app)) return;
  start_table_game(app, match_seat_count(app.config.table_seats));
}

void choose_table_seats(AppState& app, uint8_t seats) {
  // Touches no running match: the size is read when start_or_return_to_table next starts one.
  app.config.table_seats = seats;
  save_settings(app);
}

void retry_connect(AppState& app) {
  // Both operations are announced to the pacing before the token decides which single request goes
  // out.
  shell::send_at_once(app.pacing, api::ApiOp::Guest);
  shell::send_at_once(app.pacing, api::ApiOp::Me);
  if (!app.config.token) {
    shell::send_guest_login(app);
  } else {
    shell::refresh_profile(app);
  }
}

// Has no session check, unlike the start buttons, so the page also opens while a match or drill is
// held.
void open_insights_from_home(AppState& app) {
  shell::refresh_preflop_and_leak_trend(app);
  shell::refresh_heatmap(app);
  shell::refresh_rating(app);
  shell::refresh_overview(app);
  app.page = shell::Page::of(shell::PageKind::Insights);
}

void start_home_drill(AppState& app, const std::string& street) {
  if (return_to_running_session(app)) return;
  // Set before the start, so that any page the start itself chooses has the last word.
  app.page = shell::Page::of(shell::PageKind::Drills);
  start_drill_session(app, street, std::nullopt, std::nullopt);
}

}  // namespace app::practice
