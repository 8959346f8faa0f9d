/*
 * Prepares what the course library and the two drill screens show, and sends the player's answers.
 * Both screens answer through answer_drill, which records the answer in the drill state it is
 * given before sending the action. On the drill table, the time since the scene arrived is
 * compared with the dealing time, and together with the grade, the connection and the legal set
 * this picks the card to show. Amounts and labels come from the legal set, whose absent values
 * count as 0.
 */
#include "app/practice/drills.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "api/api_op.h"
#include "app/app_state.h"
#include "app/charts/chart_focus.h"
#include "app/practice/session_control.h"
#include "app/practice/session_halt.h"
#include "app/shell/api_triggers.h"
#include "game/action_labels.h"
#include "game/table_model.h"
#include "util/text.h"

namespace app::practice {

using namespace palette;

namespace {

// round(v) half away from zero, as whole chips (negative gives 0).
uint64_t round_chips(float v) { return util::saturate_cast<uint64_t>(std::round(v)); }

// Never below min_to, which keeps the clamp in panel_bet_amounts valid when the maximum is smaller
// than the minimum.
uint64_t range_top(const proto::BetRange& r) { return std::max(r.max_to, r.min_to); }

}  // namespace

// ---------------------------------------------------------------- course library

std::string difficulty_stars(float difficulty) {
  const float scaled = std::round(difficulty * 5.0f);
  // NaN must be caught before the cast to int, and the clamp keeps infinities in range. A
  // difficulty of 0.5 scales to 2.5 and rounds to 3 stars; 0 still shows one.
  int n = std::isnan(scaled) ? 1 : static_cast<int>(std::clamp(scaled, 1.0f, 5.0f));
  std::string s;
  for (int i = 0; i < 5; ++i) s += i < n ? "★" : "☆";
  return s;
}

std::string describe_open_course_button(std::string_view title) { return util::fill("打开课程 {}", title); }
std::string describe_start_drill_button(std::string_view label) { return util::fill("开始 {} 练习", label); }

// The pointer leads into app.courses, so it must not be kept once the catalogue is replaced. Null
// also when the selected id is not in the catalogue.
const api::CourseJson* selected_course_of(const AppState& app) {
  if (!app.courses || !app.selected_course) return nullptr;
  for (const auto& c : *app.courses) {
    if (c.id == *app.selected_course) return &c;
  }
  return nullptr;
}

void request_course_catalogue(AppState& app) {
  if (app.courses) return;
  shell::request_marked_op(app, api::ApiOp::Courses);
}

float course_card_width(float available, float item_spacing) {
  return std::floor((available - item_spacing) * 0.5f);
}

float quick_card_width(float available, float item_spacing, size_t count) {
  if (count == 0) return 170.0f;
  const float n = static_cast<float>(count);
  // Four cards with gaps of 10 in a width of 500 get (500 - 30) / 4 = 117.5, floored to 117. The
  // lower bound of 1 keeps the width positive when the gaps alone use up the space.
  return std::max(1.0f, std::min(170.0f, std::floor((available - (n - 1.0f) * item_spacing) / n)));
}

void start_library_drill(AppState& app, const std::string& street, const std::optional<std::string>& scenario,
                         const std::optional<std::string>& label) {
  if (return_to_running_session(app)) return;
  start_drill_session(app, street, scenario, label);
}

// ---------------------------------------------------------------- question panel

std::string_view drill_panel_street_label(std::string_view street) {
  if (street == "preflop") return "翻前";
  if (street == "flop") return "翻牌";
  if (street == "turn") return "转牌";
  return "河牌";
}

std::string drill_title(const DrillState& d, std::string_view street_label) {
  if (d.label) return *d.label;
  return util::fill("{} 决策题", street_label);
}

std::string panel_facing_line(const proto::LegalSet& legal) {
  const uint64_t facing = legal.facing.value_or(0);
  const uint64_t call = legal.call_amt.value_or(0);
  if (facing == 0) return "无人下注 · 你先行动";
  // The early return above keeps the divisor positive. A bet of 100 with 100 to call gives 100 /
  // 300, shown as 33%.
  const float p = static_cast<float>(call) / (2.0f * static_cast<float>(facing) + static_cast<float>(call)) * 100.0f;
  return util::fill("面对下注 {} · 跟注 {} · 需胜率约 {}%", facing, call, round_chips(p));
}

// Offers the minimum, the middle of the range and two sizes scaled by 0.5 and 1. For a range of
// 200 to 1000 with facing and call both 100, the candidates are 200, 600, 1000, 200 and 300, and
// the result is 200, 300, 600. When minimum and top coincide the list is empty.
std::vector<uint64_t> panel_bet_amounts(const proto::LegalSet& legal) {
  if (!legal.range) return {};
  const uint64_t min = legal.range->min_to;
  const uint64_t top = range_top(*legal.range);
  const uint64_t facing = legal.facing.value_or(0);
  const uint64_t call = legal.call_amt.value_or(0);
  std::vector<uint64_t> list{min, min + (top - min) / 2, top};
  for (float f : {0.5f, 1.0f}) {
    const float raw = facing > 0 ? f * static_cast<float>(call + facing) + static_cast<float>(facing)
                                 : 2.0f * f * static_cast<float>(call);
    const uint64_t amount = util::saturate_cast<uint64_t>(std::round(raw / 10.0f) * 10.0f);
    // The clamp comes after rounding to tens, so an amount can still be an odd minimum.
    list.push_back(std::clamp(amount, min, top));
  }
  std::set<uint64_t> distinct;
  for (uint64_t a : list) {
    // The top is left out because the all-in action covers it; the set also removes duplicates and
    // sorts ascending.
    if (a < top) distinct.insert(a);
  }
  return {distinct.begin(), distinct.end()};
}

proto::TableAction panel_all_in_action(const proto::LegalSet& legal) {
  // The top of the range also when a bet is faced: a maximum below the
  // minimum would otherwise send a raise the service must refuse.
  const uint64_t top = legal.range ? range_top(*legal.range) : 0;
  return legal.facing.value_or(0) > 0 ? proto::TableAction::raise_to(top) : proto::TableAction::bet_to(top);
}

void submit_drill_answer(AppState& app, DrillState& copy, const proto::TableAction& action) {
  answer_drill(app, copy, {action, proto::format_table_action_debug(action)});
}

GradeLine panel_grade_line(const std::optional<char>& verdict) {
  if (!verdict) return {"基准未覆盖 · 本题暂不评分,答案供练习参考", kMuted};
  if (*verdict == 'g') return {"回答最佳 · A · 符合基线", kGreen};
  if (*verdict == 'y') return {"方向可行 · B · 可优化", kAmber};
  return {"显著偏离 · C", kRed};
}

std::optional<std::string> panel_ev_line(const std::optional<double>& ev_loss_bb) {
  if (!ev_loss_bb) return std::nullopt;
  return util::fill("EV 损失 {}bb(服务端权威)", util::format_shortest(*ev_loss_bb));
}

// ---------------------------------------------------------------- drill table

std::optional<uint64_t> drill_elapsed_ms(const DrillState& d, Instant now) {
  if (!d.asked_at) return std::nullopt;
  // Returning 0 here keeps a negative difference from wrapping to a huge unsigned value, which
  // would count as fully dealt.
  if (now <= *d.asked_at) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - *d.asked_at).count());
}

uint64_t drill_deal_done_ms(const DrillState& d) {
  const uint64_t b = d.scene ? d.scene->board.size() : 0;
  // Three board cards take 650 + 840 = 1490 ms; an empty board or a missing scene counts as one
  // card, 930 ms.
  return 650 + 280 * std::max<uint64_t>(b, 1);
}

bool dealt(const std::optional<uint64_t>& elapsed, uint64_t threshold) { return !elapsed || *elapsed >= threshold; }

std::string table_facing_line(const proto::LegalSet& legal, uint64_t pot) {
  const uint64_t facing = legal.facing.value_or(0);
  const uint64_t to_call = legal.call_amt.value_or(0);
  if (facing > 0 && to_call > 0) {
    // Uses the real pot where the panel has to estimate it: 100 to call into 300 gives 100 / 400,
    // so 25%.
    const float p = static_cast<float>(to_call) / (static_cast<float>(pot) + static_cast<float>(to_call)) * 100.0f;
    return util::fill("面对下注 {} · 跟注 {} · 需胜率约 {}%", facing, to_call,
                      util::saturate_cast<uint32_t>(std::round(p)));
  }
  if (facing > 0) return util::fill("面对下注 {} · 可过牌", facing);
  return "无人下注 · 你先行动";
}

// The order of the checks matters: a graded question keeps its feedback even while the connection
// is down, and the dealing time only counts once a legal set has arrived.
QuestionCardView question_card_view(const DrillState& d, const std::optional<uint64_t>& elapsed,
                                    bool awaits_connection) {
  if (d.graded) return QuestionCardView::Feedback;
  if (awaits_connection) return QuestionCardView::Reconnecting;
  if (!d.legal) return QuestionCardView::Waiting;
  if (!dealt(elapsed, drill_deal_done_ms(d))) return QuestionCardView::Dealing;
  return QuestionCardView::Answer;
}

std::string drill_raise_label(uint64_t x, uint64_t facing, uint64_t top) { return game::bet_label(x, facing, x >= top); }

std::string drill_slider_text(std::string_view label, uint64_t x) {
  return util::fill("{} ({}bb)", label, game::chips_to_bb(static_cast<double>(x)));
}

DrillAnswer drill_call_answer(uint64_t to_call) {
  return {to_call > 0 ? proto::TableAction::call() : proto::TableAction::check(), game::call_label(to_call)};
}

// x only decides whether the text reads as all in; amount is what the action carries and the label
// is given.
DrillAnswer drill_raise_answer(uint64_t x, uint64_t amount, uint64_t facing, uint64_t top) {
  return {facing > 0 ? proto::TableAction::raise_to(amount) : proto::TableAction::bet_to(amount),
          game::bet_label(amount, facing, x >= top)};
}

void answer_drill(AppState& app, DrillState& copy, const DrillAnswer& answer) {
  // The session would drop it at the resume; the service's clock may act meanwhile.
  if (drill_awaits_connection(app)) return;
  copy.answer = answer.text;
  copy.answer_by_clock = false;
  // Unlike answer, which holds just the latest text, sent keeps every answer, with the amount owed
  // at that moment. Both are updated even when no session runs.
  copy.sent.push_back({answer.action, copy.legal ? copy.legal->call_amt.value_or(0) : 0, answer.text});
  if (app.session) app.session->commands.send(session::SessionCommand::action(answer.action));
}

GradeLine table_grade_line(const std::optional<char>& verdict) {
  if (!verdict) return {"基准未覆盖 · 本题暂不评分", kMuted};
  return panel_grade_line(verdict);
}

std::string table_answer_line(const DrillState& d) {
  // A grade with no answer of the player's is the grade of the service's own
  // action: the answer never reached it.
  std::string s = !d.answer          ? std::string(d.graded ? "超时自动行动" : "等待评价…")
                  : d.answer_by_clock ? util::fill("超时自动{}", *d.answer)
                                      : util::fill("你选择了:{}", *d.answer);
  if (d.ev_loss_bb) s += util::fill(" · EV 损失 {}bb", util::format_shortest(*d.ev_loss_bb));
  return s;
}

// The result is at least 2, so drill_seat_centre can divide by it. A seat count below 2 gives way
// to the number of players when that is 3 or more.
uint32_t drill_table_size(const proto::DrillScene& scene) {
  if (scene.seats >= 2) return scene.seats;
  if (scene.players.size() >= 3) return static_cast<uint32_t>(std::min<size_t>(scene.players.size(), 255));
  return 2;
}

float drill_seat_scale(uint32_t n, float felt_w) {
  if (n < 7) return 1.0f;
  // Nine seats need a felt 738 wide for full size; at 600 the scale is about 0.81.
  return std::clamp(felt_w / (82.0f * static_cast<float>(n)), 0.7f, 1.0f);
}

// Puts the user's seat at 90 degrees, the bottom of the ellipse since y grows downwards, and the
// following seats clockwise from there. At a table of 6 with the user in seat 2, seat 3 has k = 1
// and sits at 150 degrees, lower left. n must not be 0.
Vec2 drill_seat_centre(const Rect& felt, uint32_t seat, uint32_t n, uint32_t user_seat) {
  const uint32_t u = user_seat < n ? user_seat : user_seat % n;
  // Adding n before subtracting u keeps the unsigned value from wrapping for seats numbered below
  // the user's.
  const uint32_t k = (seat + n - u) % n;
  const float deg = static_cast<float>(k) * 360.0f / static_cast<float>(n) + 90.0f;
  const float a = deg * std::numbers::pi_v<float> / 180.0f;
  return {felt.cx() + felt.w() / 2.0f * std::cos(a), felt.cy() + felt.h() / 2.0f * std::sin(a)};
}

void open_chart_from_drill(AppState& app, const DrillState& copy) {
  std::optional<proto::CardCode> c1, c2;
  if (copy.scene) {
    c1 = copy.scene->hole[0];
    c2 = copy.scene->hole[1];
  }
  // Without a scene both cards are none, and the Charts page opens all the same.
  focus_chart_on_hand(app.chart, c1, c2);
  app.page = shell::Page::of(shell::PageKind::Charts);
}

}  // namespace app::practice
