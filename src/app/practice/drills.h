#pragma once
// The course library, the drill question panel and the drill table: texts,
// amounts, timings and seat geometry, apart from the drawing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/reply_records.h"
#include "app/clock.h"
#include "app/colour.h"
#include "app/practice/drill_state.h"
#include "app/practice/table_layout.h"
#include "proto/legal_set.h"
#include "proto/table_action.h"

namespace app {
struct AppState;
}

namespace app::practice {

// ---------------------------------------------------------------- course library

// The four quick-practice streets: key sent and label shown.
struct DrillStreetScope {
  const char* key;
  const char* label;
};
inline constexpr DrillStreetScope kDrillStreets[] = {{"preflop", "翻前"}, {"flop", "翻牌"}, {"turn", "转牌"}, {"river", "河牌"}};

// n filled stars then 5 - n empty, n = round(difficulty x 5) within 1..5.
std::string difficulty_stars(float difficulty);
std::string describe_open_course_button(std::string_view title);  // "打开课程 {}"
std::string describe_start_drill_button(std::string_view label);  // "开始 {} 练习"
// The opened course, when the selection names one of the catalogue.
const api::CourseJson* selected_course_of(const AppState& app);
// Asks for the catalogue when it is missing and not already pending.
void request_course_catalogue(AppState& app);
// Width of one course card in a row of two.
float course_card_width(float available, float item_spacing);
// Width of one of `count` quick-practice cards in one row: 170, less when
// the row would run past the available width.
float quick_card_width(float available, float item_spacing, size_t count);
// "开始" of a scenario and the quick-practice cards: a drill, or back to the
// table while a session runs (a running match is never dropped unsaved).
void start_library_drill(AppState& app, const std::string& street, const std::optional<std::string>& scenario,
                         const std::optional<std::string>& label);

// ---------------------------------------------------------------- answering (both drill screens)

// An answer: the action sent and the text the copy keeps as the answer.
struct DrillAnswer {
  proto::TableAction action;
  std::string text;
};
// Every answer button of both screens: stores the text in the copy, replacing
// an earlier answer, and sends the action when a session runs. Nothing while
// the question awaits its connection (drill_awaits_connection).
void answer_drill(AppState& app, DrillState& copy, const DrillAnswer& answer);

// ---------------------------------------------------------------- question panel (no scene)

// "翻前", "翻牌", "转牌"; any other street "河牌".
std::string_view drill_panel_street_label(std::string_view street);
// The label, else "{} 决策题".
std::string drill_title(const DrillState& d, std::string_view street_label);
// "面对下注 {} · 跟注 {} · 需胜率约 {}%" (pot taken as twice the bet), or "无人下注 · 你先行动".
std::string panel_facing_line(const proto::LegalSet& legal);
// The amount buttons below the top of the range (empty without a range).
std::vector<uint64_t> panel_bet_amounts(const proto::LegalSet& legal);
// The action of "全下".
proto::TableAction panel_all_in_action(const proto::LegalSet& legal);
// The panel's answer buttons: `answer_drill` with the action's short form
// as the text ("Call", "RaiseTo(300)").
void submit_drill_answer(AppState& app, DrillState& copy, const proto::TableAction& action);

struct GradeLine {
  std::string text;
  Rgba colour;
};
GradeLine panel_grade_line(const std::optional<char>& verdict);
// "EV 损失 {}bb(服务端权威)", or none.
std::optional<std::string> panel_ev_line(const std::optional<double>& ev_loss_bb);

// ---------------------------------------------------------------- drill table

// Whole milliseconds since the question arrived; none means all dealt.
std::optional<uint64_t> drill_elapsed_ms(const DrillState& d, Instant now);
// 650 + 280 x max(board cards, 1).
uint64_t drill_deal_done_ms(const DrillState& d);
bool dealt(const std::optional<uint64_t>& elapsed, uint64_t threshold);

// "面对下注 {} · 跟注 {} · 需胜率约 {}%" against the scene's pot, "面对下注 {} · 可过牌", "无人下注 · 你先行动".
std::string table_facing_line(const proto::LegalSet& legal, uint64_t pot);

// Reconnecting: the question awaits its connection (kReconnectingText).
enum class QuestionCardView { Feedback, Reconnecting, Waiting, Dealing, Answer };
QuestionCardView question_card_view(const DrillState& d, const std::optional<uint64_t>& elapsed,
                                    bool awaits_connection);

// The raise control's label for the amount x: "加注至 {}", "下注 {}" or "全下".
std::string drill_raise_label(uint64_t x, uint64_t facing, uint64_t top);
// "{} ({}bb)".
std::string drill_slider_text(std::string_view label, uint64_t x);
// The answer of the check-or-call button: Call with "跟注 {}" (to_call), or
// Check with "过牌" when there is nothing to call.
DrillAnswer drill_call_answer(uint64_t to_call);
// The answer of the raise button: its action and text.
DrillAnswer drill_raise_answer(uint64_t x, uint64_t amount, uint64_t facing, uint64_t top);

GradeLine table_grade_line(const std::optional<char>& verdict);
// "你选择了:{}", "超时自动{}" for the clock's answer, "超时自动行动" for a grade
// without an answer, or "等待评价…"; then
// " · EV 损失 {}bb" when known.
std::string table_answer_line(const DrillState& d);

// Table size, scale and seat placement of the scene.
uint32_t drill_table_size(const proto::DrillScene& scene);
float drill_seat_scale(uint32_t n, float felt_w);
Vec2 drill_seat_centre(const Rect& felt, uint32_t seat, uint32_t n, uint32_t user_seat);

// "范围表 ↗": chart focus on the scene's hole cards, then page Charts.
void open_chart_from_drill(AppState& app, const DrillState& copy);

}  // namespace app::practice
