#pragma once
// The table keys F, C and R: a shortcut to the action bar's decision step,
// and the offers they (and the bar's clicks) may answer: those on screen.
#include <cstdint>
#include <optional>

#include "game/decision_log.h"
#include "proto/legal_set.h"

namespace app {
struct AppState;
}

namespace app::practice {

// The table's offers as the frames show them. Every offer put before the
// player (a turn applied, a set given back after a refusal) takes the next
// number, and the action bar notes the number it draws. Keys and clicks
// answer only the offer the last frame drew and put on screen: one that came
// in the frame that takes them (after the window was frozen, or a late frame)
// or was drawn by a frame held back from the screen was never seen.
struct OfferSight {
  uint64_t number = 0;   // the newest offer's; 0 before any
  uint64_t drawn = 0;    // the offer the frame on screen drew; 0 for none
  uint64_t drawing = 0;  // the offer this frame has drawn so far
};

// The table's offer becomes `legal`, a new one.
void put_table_offer(AppState& app, const proto::LegalSet& legal);
// At the start of a frame: what the frame before drew is what is on screen.
void begin_offer_sight(AppState& app);
// The action bar drew the table's offer in this frame.
void note_offer_drawn(AppState& app);
// After the frame is shown (its buffers swapped), or held back: a frame held
// back leaves the one before on screen, and so the offer that one drew.
void end_offer_sight(AppState& app, bool frame_in_sight);
// Whether the table's offer is the one the last frame drew.
bool offer_in_sight(const AppState& app);

// The decision of this frame's table keys: F before C before R, at most one.
// C calls when there is something to call, else checks.
std::optional<game::DecisionKind> table_key_decision(bool f, bool c, bool r, const proto::LegalSet& legal);

// The frame's table-key step: clears the auto-continue timer unless a hand
// result is shown on the table page; then, on the table page with no dialog,
// no hand result and a set offered that the last frame drew, takes the keys'
// decision the same way a click on the action bar does. While a drill runs
// there is no table page.
void run_table_keys(AppState& app, bool f, bool c, bool r);

}  // namespace app::practice
