/*
 * Turns game table actions into AppState changes and session commands. The button and the
 * countdown share continue_after_hand, so both meet the same end checks before a deal. The
 * countdown keeps its start in next_hand_timer, which tick_auto_continue fills when empty.
 */
#include "app/practice/table_page.h"

#include <chrono>

#include "app/app_state.h"
#include "app/charts/chart_focus.h"
#include "app/practice/session_control.h"
#include "app/shell/page_rules.h"
#include "game/decision_log.h"

namespace app::practice {

void continue_after_hand(AppState& app) {
  if (finish_waiting(app)) return;  // the match is ending: no hand is dealt
  if (app.table.hand_result && app.table.hand_result->session_over) {
    finish_session(app);
    return;
  }
  game::mark_deal_requested(app.table);
  if (app.session) app.session->commands.send(SessionCommand::start_hand());
}

void request_end_practice(AppState& app) {
  if (app.table.hand_no == 0 || app.table.ended) {
    finish_session(app);
  } else {
    app.dialog = shell::OpenDialog::EndPracticeConfirm;
  }
}

void open_charts_from_table(AppState& app) {
  std::optional<proto::CardCode> first, second;
  if (!app.table.seats.empty()) {
    first = app.table.seats.front().hole[0];
    second = app.table.seats.front().hole[1];
  }
  focus_chart_on_hand(app.chart, first, second);
  app.page = shell::Page::of(shell::PageKind::Charts);
}

bool can_review_last_hand(const AppState& app) { return !app.table.hands.empty(); }

void review_last_hand(AppState& app) {
  // With no hands, size() - 1 would wrap to a huge index.
  if (!can_review_last_hand(app)) return;
  shell::open_decision_page(app, app.table.hands.size() - 1, true, std::nullopt);
}

void set_auto_continue(AppState& app, bool on) {
  app.config.auto_continue = on;
  app.next_hand_timer.reset();
  save_settings(app);
}

std::optional<AutoContinueView> tick_auto_continue(AppState& app) {
  // Dialog time still counts: started at 0 s, dialog open from 1 s to 5 s, the next frame sees
  // 5000 ms and fires.
  if (!app.config.auto_continue || app.dialog) return std::nullopt;
  const Instant now = app.now();
  if (!app.next_hand_timer) app.next_hand_timer = now;
  const auto since = now - *app.next_hand_timer;
  // A negative span cast to unsigned would become huge and fire at once, so it counts as 0.
  const uint64_t elapsed =
      since.count() <= 0 ? 0 : static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  AutoContinueView view = auto_continue_view(elapsed, app.table.hand_result && app.table.hand_result->session_over);
  if (view.fire) {
    // Cleared first, so the next countdown starts from zero.
    app.next_hand_timer.reset();
    continue_after_hand(app);
  }
  return view;
}

}  // namespace app::practice
