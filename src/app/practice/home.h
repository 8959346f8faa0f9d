#pragma once
// The training centre's texts and choices, computed from the application
// state each frame; the page keeps no state of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/reply_records.h"
#include "util/json.h"

namespace app {
struct AppState;
}

namespace app::practice {

struct DrillState;

// The first entry of the overview's "top_leaks": (key, count). None without
// an overview, or when the list is missing, empty or starts with no list.
std::optional<std::pair<std::string, uint64_t>> first_top_leak(const std::optional<util::Json>& overview);
std::optional<std::pair<std::string, uint64_t>> first_top_leak(const AppState& app);

// "matches_today" / "drills_today" when non-negative integers, else 0.
uint64_t overview_count(const std::optional<util::Json>& overview, const char* key);
struct TodayCounts {
  uint64_t matches = 0;
  uint64_t drills = 0;
};
TodayCounts today_counts(const std::optional<util::Json>& overview);

// The third tile's label: the leak's label, "待定位" without a top leak.
std::string focus_label(const std::optional<std::pair<std::string, uint64_t>>& top_leak);
// The text under the third tile.
std::string focus_note(const std::optional<std::pair<std::string, uint64_t>>& top_leak);

// One text per action: "{对局|专项} {street label}·{count}组".
std::vector<std::string> format_today_actions(const std::vector<api::TodayAction>& actions);
// A held prescription that is not a fallback and names a focus.
bool use_today_form(const std::optional<api::TodayJson>& today);
// "今日处方:{label}" (or "今日处方:今日处方" without a label).
std::string today_title(const api::TodayJson& today);
// The street of the drill button: the first "drill" action's street, else
// the focus key's street prefix, else "flop".
std::string today_drill_street(const api::TodayJson& today);

// The home card's note while `drill` runs: it names the way out that the
// drill's screen shows at this step, or none while there is none.
std::string running_drill_note(const DrillState& drill);

// While a session held is halted (a drill also after its grade), every start
// button leads back to it and reads "回到中断的对局" or "回到中断的专项训练";
// none otherwise.
std::optional<std::string_view> halted_session_button(const AppState& app);

// The large button of the prescription block when no usable prescription is
// held. While a session runs it leads back to it, and names the drill when
// the session is one; a halted one with the halt's short text as its note.
enum class FallbackClick { ReturnToTable, StartRule };
struct FallbackButton {
  std::string text;
  std::string note;
  FallbackClick click = FallbackClick::StartRule;
};
FallbackButton fallback_button(const AppState& app);

// The weakness card's state.
enum class WeaknessView { Loading, Empty, Stats };
WeaknessView weakness_view(const std::optional<util::Json>& overview);
// "最近 {} 个决策 · 平均 EV 损失 {}bb/百手" and, with a top leak, the leak line.
// Counts 0 while no overview is held.
std::string weakness_text(const std::optional<util::Json>& overview,
                          const std::optional<std::pair<std::string, uint64_t>>& top_leak);

// "上次开局失败:{}" while no session runs and an error is held.
std::optional<std::string> last_start_error_line(const AppState& app);

// Every start button: a new match with the stored table size when no
// session runs, else back to the running table.
void start_or_return_to_table(AppState& app);

// Table size choice: sets and saves `table_seats`.
void choose_table_seats(AppState& app, uint8_t seats);

// "重试" of the connecting row: a guest login without a stored login, else the profile.
void retry_connect(AppState& app);

// "看全部弱点 · 数据洞察": the insight requests, then page Insights.
void open_insights_from_home(AppState& app);

// "去专项·{}": page Drills, then a drill of that street; while a session
// runs, back to the table instead.
void start_home_drill(AppState& app, const std::string& street);

}  // namespace app::practice
