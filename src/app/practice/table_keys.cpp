/*
 * Turns key presses into table decisions, but only for an offer the player has had on screen. Each
 * offer gets a number; the number drawn passes from the current pass to the screen when a frame
 * ends in sight, and keys count only while it equals the newest one.
 */
#include "app/practice/table_keys.h"

#include "app/app_state.h"
#include "app/practice/action_bar.h"

namespace app::practice {

std::optional<game::DecisionKind> table_key_decision(bool f, bool c, bool r, const proto::LegalSet& legal) {
  if (f) return game::DecisionKind::Fold;
  if (c) return legal.call_amt.value_or(0) > 0 ? game::DecisionKind::Call : game::DecisionKind::Check;
  if (r) return game::DecisionKind::BetOrRaise;
  return std::nullopt;
}

void put_table_offer(AppState& app, const proto::LegalSet& legal) {
  app.table.legal = legal;
  // Counts up even when the set equals the last one, so an earlier drawing no longer answers for
  // it.
  ++app.offer_sight.number;
}

void begin_offer_sight(AppState& app) { app.offer_sight.drawing = 0; }

void note_offer_drawn(AppState& app) { app.offer_sight.drawing = app.offer_sight.number; }

void end_offer_sight(AppState& app, bool frame_in_sight) {
  if (frame_in_sight) app.offer_sight.on_screen = app.offer_sight.drawing;
}

bool offer_in_sight(const AppState& app) {
  return app.table.legal.has_value() && app.offer_sight.on_screen == app.offer_sight.number;
}

void run_table_keys(AppState& app, bool f, bool c, bool r) {
  // While a drill runs the table page shows the drill (the page dispatch falls back).
  const bool on_table = app.page.is(shell::PageKind::Table) && !app.drill;
  if (!(on_table && app.table.hand_result)) app.next_hand_timer.reset();
  if (!on_table || app.dialog || app.table.hand_result || !offer_in_sight(app)) return;
  // A copy, since the decision step also gets the app whose stored set this is.
  const proto::LegalSet legal = *app.table.legal;
  if (const auto kind = table_key_decision(f, c, r, legal)) take_table_decision(app, legal, *kind);
}

}  // namespace app::practice
