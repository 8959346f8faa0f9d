/*
 * Turns the table model and the offered legal set into the action bar's amounts, labels, clock and
 * widths, and a click or table key into an action. The range's top is what the labels treat as all
 * in. A decision is logged first, then the turn clock stops, then the action goes to the session
 * if there is one. Apart from that step the functions only compute from their arguments.
 */
#include "app/practice/action_bar.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/app_state.h"
#include "app/practice/drills.h"
#include "app/practice/table_layout.h"
#include "game/action_labels.h"
#include "util/text.h"

namespace app::practice {

ActionBarInputs action_bar_inputs(const game::TableModel& t, const proto::LegalSet& legal) {
  ActionBarInputs in;
  in.legal = legal;
  in.to_call = legal.call_amt.value_or(0);
  in.player_stack = t.seats.empty() ? 0 : t.seats.front().stack;
  // A range alone is not enough: an empty stack turns raising off too, while lo and hi are still
  // filled in below.
  in.can_raise = in.player_stack != 0 && legal.range.has_value();
  in.facing = legal.facing.value_or(0);
  in.pot = table_pot(t);
  if (legal.range) {
    in.lo = legal.range->min_to;
    // A maximum below the minimum is lifted to it, so lo <= hi holds: 200 and 150 give 200 for
    // both.
    in.hi = std::max(legal.range->min_to, legal.range->max_to);
  }
  return in;
}

std::string call_button_label(uint64_t to_call, uint64_t player_stack) {
  return game::call_label(to_call, player_stack);
}

game::DecisionKind call_button_kind(uint64_t to_call) {
  return to_call > 0 ? game::DecisionKind::Call : game::DecisionKind::Check;
}

std::string raise_button_label(uint64_t bet_amount, uint64_t facing, uint64_t hi) {
  return game::bet_label(bet_amount, facing, bet_amount >= hi);
}

std::string raise_slider_text(uint64_t bet_amount, uint64_t facing, uint64_t hi) {
  return drill_slider_text(raise_button_label(bet_amount, facing, hi), bet_amount);
}

uint64_t clamp_bet_amount(uint64_t bet_amount, uint64_t lo, uint64_t hi) {
  // std::clamp is undefined when its upper bound is below the lower one, so hi is raised to lo
  // first.
  return std::clamp(bet_amount, lo, std::max(lo, hi));
}

proto::TableAction decision_action(game::DecisionKind kind, const proto::LegalSet& legal, uint64_t bet_amount) {
  switch (kind) {
    case game::DecisionKind::Fold: return proto::TableAction::fold();
    case game::DecisionKind::Check: return proto::TableAction::check();
    case game::DecisionKind::Call: return proto::TableAction::call();
    case game::DecisionKind::BetOrRaise: break;
  }
  return legal.facing.value_or(0) != 0 ? proto::TableAction::raise_to(bet_amount)
                                       : proto::TableAction::bet_to(bet_amount);
}

void take_table_decision(AppState& app, const proto::LegalSet& legal, game::DecisionKind kind) {
  // The log gets 0 for fold, check and call, whatever amount is currently selected.
  const uint64_t amount = kind == game::DecisionKind::BetOrRaise ? app.bet_amount : 0;
  game::log_user_decision(app.table, legal, kind, amount);
  app.turn_started.reset();
  if (app.session) app.session->commands.send(SessionCommand::action(decision_action(kind, legal, app.bet_amount)));
}

double elapsed_ms(Instant since, Instant now) {
  if (now <= since) return 0.0;
  return std::chrono::duration<double, std::milli>(now - since).count();
}

TurnClockView turn_clock_view(double elapsed, uint64_t limit_ms) {
  using namespace palette;
  TurnClockView v;
  // A limit of 0 leaves no time at all; e / 0 would be NaN or infinite.
  double share = 0.0;
  if (limit_ms != 0 && !std::isnan(elapsed)) {
    const double ratio = std::max(elapsed, 0.0) / static_cast<double>(limit_ms);
    share = 1.0 - std::min(ratio, 1.0);
  }
  v.remaining_share = share;
  const double seconds = std::round(share * static_cast<double>(limit_ms) / 1000.0);
  v.text = util::fill("剩余 {} 秒", util::saturate_cast<uint64_t>(seconds));
  // The bar turns red before the text does: 13000 ms of 20000 leave a share of 0.35, so a red bar
  // stands beside muted text reading 7 seconds.
  const bool urgent = share < 0.33;
  v.text_colour = urgent ? kRed : kMuted;
  v.border_colour = urgent ? kRed : kBorder;
  v.bar_colour = share > 0.4 ? kGreen : kRed;
  v.bar_fraction = static_cast<float>(std::max(share, 0.02));
  return v;
}

float action_bar_width(const ActionBarRow& row, const ActionBarSizes& z) {
  const float sp = row.spacing;
  const float column = row.can_raise
                           ? std::max(row.presets_width, z.slider + sp + row.slider_text_width + sp + z.raise)
                           : row.note_width;
  float w = z.fold + sp + z.call + sp + row.separator + sp + column;
  if (row.clock) w += sp + z.clock;
  return w;
}

// Each step remeasures the row and takes only what is still over. With presets 200, slider text
// 100 and a clock the row needs 860; for 700 the slider drops to 90, the call button to 120 and
// the clock to 100, which fits, so the other two buttons keep their sizes. The slider is listed
// twice: it goes below 90 only after everything else has given way.
ActionBarSizes action_bar_sizes(const ActionBarRow& row) {
  ActionBarSizes z;
  // What gives way, in order, and how far.
  const struct {
    float ActionBarSizes::*item;
    float floor;
    bool in_column;
  } steps[] = {
      {&ActionBarSizes::slider, 90.0f, true}, {&ActionBarSizes::call, 120.0f, false},
      {&ActionBarSizes::clock, 100.0f, false}, {&ActionBarSizes::raise, 100.0f, true},
      {&ActionBarSizes::fold, 72.0f, false},  {&ActionBarSizes::slider, 60.0f, true},
  };
  for (const auto& s : steps) {
    float over = action_bar_width(row, z) - row.available;
    if (over <= 0.0f) break;
    if (s.in_column) {
      if (!row.can_raise) continue;
      // The presets may be what sets the column's width: then this gains nothing.
      const float raise_row = z.slider + row.spacing + row.slider_text_width + row.spacing + z.raise;
      over = std::min(over, raise_row - row.presets_width);
      if (over <= 0.0f) continue;
    }
    // A hidden clock is not part of the row's width, so shrinking it would gain nothing.
    if (s.item == &ActionBarSizes::clock && !row.clock) continue;
    z.*s.item = std::max(s.floor, z.*s.item - over);
  }
  return z;
}

}  // namespace app::practice
