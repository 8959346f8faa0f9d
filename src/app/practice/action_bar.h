#pragma once
// The action bar's logic: button texts, the amount range, the turn clock and
// the one decision step that clicks and the table keys share.
#include <cstdint>
#include <optional>
#include <string>

#include "app/clock.h"
#include "app/colour.h"
#include "game/decision_log.h"
#include "game/table_model.h"
#include "proto/legal_set.h"
#include "proto/table_action.h"

namespace app {
struct AppState;
}

namespace app::practice {

// What the bar works from in one frame.
struct ActionBarInputs {
  proto::LegalSet legal;
  uint64_t to_call = 0;       // call_amt, 0 when absent
  uint64_t player_stack = 0;  // seat 0's stack, 0 without seats
  bool can_raise = false;     // a stack and a bet range
  uint64_t facing = 0;        // facing, 0 when absent
  uint64_t pot = 0;           // pot_total plus every street bet
  uint64_t lo = 0;            // min_to
  uint64_t hi = 0;            // max(min_to, max_to)
};
// From the table model and the offered set.
ActionBarInputs action_bar_inputs(const game::TableModel& t, const proto::LegalSet& legal);

// "跟注 {min(to_call, stack)}", or "过牌" with nothing to call.
std::string call_button_label(uint64_t to_call, uint64_t player_stack);
// Call when there is something to call, else check.
game::DecisionKind call_button_kind(uint64_t to_call);
// "加注至 {}" facing a bet, else "下注 {}"; "全下" once the amount reaches hi.
std::string raise_button_label(uint64_t bet_amount, uint64_t facing, uint64_t hi);
// The slider's text: "{} ({}bb)", e.g. "加注至 120 (6bb)".
std::string raise_slider_text(uint64_t bet_amount, uint64_t facing, uint64_t hi);
// The amount kept inside [lo, hi].
uint64_t clamp_bet_amount(uint64_t bet_amount, uint64_t lo, uint64_t hi);

// The action sent for a decision: a bet or raise targets `bet_amount`,
// RaiseTo when a bet is faced, else BetTo.
proto::TableAction decision_action(game::DecisionKind kind, const proto::LegalSet& legal, uint64_t bet_amount);

// The decision step of a click or a table key: records the decision (which
// withdraws the offered set), stops the turn clock, and sends the action when
// a session runs. `legal` is the set the decision answers.
void take_table_decision(AppState& app, const proto::LegalSet& legal, game::DecisionKind kind);

// The turn clock for `elapsed_ms` of a `limit_ms` limit.
struct TurnClockView {
  double remaining_share = 0;  // L, 1 at the start, 0 when out of time
  std::string text;            // "剩余 {} 秒"
  Rgba text_colour;            // also the border colour when urgent
  Rgba border_colour;
  Rgba bar_colour;
  float bar_fraction = 0.02f;  // of the track, never below 2 %
};
TurnClockView turn_clock_view(double elapsed_ms, uint64_t limit_ms);
// Milliseconds from `since` to `now`, 0 when `now` is earlier.
double elapsed_ms(Instant since, Instant now);

inline constexpr const char* kNoRaiseNote = "本街无加注空间";

// The widths of the bar's row items. The buttons and the clock keep their
// sizes while the row fits; in a narrow window the amount slider gives way
// first, then the call button, the clock, the bet button and the fold button
// down to their floors, so nothing runs past the panel's edge.
struct ActionBarRow {
  float available = 0;          // the panel's content width
  float spacing = 10;           // between row items
  float separator = 6;          // the separator's own width
  bool can_raise = false;       // the bet column, else the no-raise note
  float presets_width = 0;      // the preset buttons' row
  float slider_text_width = 0;  // "加注至 120 (6bb)"
  float note_width = 0;         // the no-raise note
  bool clock = false;           // the turn clock is shown
};
struct ActionBarSizes {
  float fold = 96, call = 170, slider = 170, raise = 128, clock = 130;
};
ActionBarSizes action_bar_sizes(const ActionBarRow& row);
// The row's width with those sizes.
float action_bar_width(const ActionBarRow& row, const ActionBarSizes& sizes);

}  // namespace app::practice
