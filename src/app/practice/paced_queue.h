#pragma once
// Session events in the frame loop: immediate effects (toasts, connection
// state, grades, drill routing) and the paced queue that unfolds the
// service's game events and the player's turn at a readable pace.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "app/clock.h"
#include "app/colour.h"
#include "proto/legal_set.h"
#include "proto/messages.h"

namespace app {
struct AppState;
struct PacedEvent;
}

namespace app::practice {

// Delay added for a game event of this wire type (0 for an unknown type).
std::chrono::milliseconds pacing_delay(std::string_view game_event_type);
// When a new entry becomes due: the later of `now` and the last entry's due
// time, plus the game event's delay (a turn adds none).
Instant paced_due_time(const std::deque<PacedEvent>& queue, Instant now, const proto::SessionEvent& event);

// When the clock of a turn received at `received` starts. A turn the service
// offers again after a resume has already run `already_run_ms` on the
// service's clock: it starts that long before its receipt when that lies
// within the clock's `limit_ms`, else at the receipt.
Instant turn_clock_start(Instant received, std::optional<uint64_t> already_run_ms, uint64_t limit_ms);

// The bet amount offered with a turn: 2.5 times the bet faced (rounded
// down), or 40 when none is faced, kept inside the offered bet range.
uint64_t default_bet_amount(const proto::LegalSet& legal);

// How a grade is stored and shown.
struct VerdictView {
  char stored = 'y';           // 'g', 'y', 'r', or 'n' when not graded
  std::string_view letter;     // "A", "B", "C", or "—(未评分)"
  Rgba colour;
};
VerdictView verdict_view(std::string_view verdict, std::optional<float> confidence);

// The toast text of a grade. `auto_word` is the time-out note ("过牌" or
// "弃牌") when one was noted less than 1.5 s before.
std::string feedback_toast_text(const VerdictView& v, std::optional<double> ev_loss_bb,
                                std::optional<std::string_view> auto_word);

// The text of a service error code (the code itself when unknown).
std::string server_error_text(std::string_view code);
// The text, with the detail in parentheses when it adds something.
std::string server_error_message(std::string_view code, const std::optional<std::string>& detail);

// Applies one drained event: at once, or into the paced queue.
void apply_session_event(AppState& app, proto::SessionEvent event);
// Applies, in order, every queued entry due by `now`.
void release_due_events(AppState& app, Instant now);

// The match's game events still queued are applied at once, in order, as
// their release would apply them; the turns queued among them are offered no
// more. The end of a match runs it before the table is marked ended.
void apply_received_game_events(AppState& app);
// The exit's: what the session reported and the frame loop has not read yet
// (game events, grades, the clock's actions, voided and refused actions, the
// connection's state), read once without waiting, then every game event
// queued applied as above. No toast, page change, request or end comes of
// it. A drill, or a match already ended, is left as it is.
void take_received_at_exit(AppState& app);

// The player's offered turn is void: its connection is gone (the service
// offers a turn that is still open again after its replay), or the service
// took an action for it (its clock's, or the player's). The offer goes at the
// table and in an ungraded drill question, with the turn marker and the
// offers still queued.
void withdraw_offered_turn(AppState& app);

}  // namespace app::practice
