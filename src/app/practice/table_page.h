#pragma once
// What the game table page's buttons and its auto-continue countdown do.
// The view calls these; tests drive them without drawing.
#include <optional>

#include "app/practice/table_layout.h"

namespace app {
struct AppState;
}

namespace app::practice {

// "继续" (or the countdown): the next hand, or the summary once the session is over.
void continue_after_hand(AppState& app);
// "退出对局": ends at once before the first hand or after the end, else asks first.
void request_end_practice(AppState& app);
// "范围表 ↗": focuses the charts on the player's hole cards and opens them.
void open_charts_from_table(AppState& app);
// "复盘本手": the decision page on the newest hand record; false (nothing
// done) while there is none.
bool can_review_last_hand(const AppState& app);
void review_last_hand(AppState& app);
// The "自动连打" check box changed: the setting is saved and the countdown restarts.
void set_auto_continue(AppState& app, bool on);
// One frame of the countdown under a hand result: nothing while the setting
// is off or a dialog is open (the start instant stays); else starts it on its
// first frame, runs the next step once 3.5 s are up, and returns what to show.
std::optional<AutoContinueView> tick_auto_continue(AppState& app);

}  // namespace app::practice
