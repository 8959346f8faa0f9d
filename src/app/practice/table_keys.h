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
// answer only the offer drawn by the frame on screen: one that came in the
// frame that takes them (after the window was frozen, or a late frame) or
// was drawn only by frames held back from the screen was never seen. A frame
// may be built in several passes before it is shown or held back; only its
// end moves what is on screen.
struct OfferSight {
  uint64_t number = 0;     // the newest offer's; 0 before any
  uint64_t on_screen = 0;  // the offer the frame on screen drew; 0 for none
  uint64_t drawing = 0;    // the offer this pass of the frame has drawn so far
};

// The table's offer becomes `legal`, a new one.
void put_table_offer(AppState& app, const proto::LegalSet& legal);
// At the start of each pass that builds a frame: it has drawn nothing yet.
void begin_offer_sight(AppState& app);
// The action bar drew the table's offer in this frame.
void note_offer_drawn(AppState& app);
// Once the frame's last pass is built: shown (or equal to the frame on
// screen), what it drew is on screen; held back, the frame before stays.
void end_offer_sight(AppState& app, bool frame_in_sight);
// Whether the table's offer is the one the frame on screen drew.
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
