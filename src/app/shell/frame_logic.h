#pragma once
// The frame step without drawing: what runs before the layout in every frame,
// the consent gate's Enter key, and the repaint rule.
#include <chrono>
#include <optional>

#include "app/app_state.h"
#include "game/decision_log.h"
#include "proto/legal_set.h"
#include "proto/table_action.h"

namespace app::shell {

// Key presses of one frame (auto-repeat included), recorded by the window.
struct FrameKeys {
  bool f11 = false;
  bool enter = false;
  bool f = false;
  bool c = false;
  bool r = false;
};

// Steps 1 to 9: full screen, replies (and the requests the service is asked
// again whatever the page), session events, browser-login poll,
// paced queue, solve result, hand import result, table keys, then the choice
// of branch (and Enter on the gate); before them, the table's offer the last
// frame drew is taken as the one on screen (the only one the frame's keys and
// clicks answer). `fullscreen` is the window's current state. Returns
// true when this frame draws the gate: the frame in which the player
// confirms still does.
bool run_frame_prelude(AppState& app, const FrameKeys& keys, bool fullscreen);

// True while the first-run statements are not confirmed (the gate shows).
inline bool gate_active(const AppState& app) { return !app.config.law_confirmed; }
// Enter on the gate: the first ticks the box, the next confirms.
void gate_enter(AppState& app);
// Confirming the statements, from Enter or from the gate's button.
void confirm_consent(AppState& app);

// The browser-login poll step (step 4).
void poll_browser_login(AppState& app);
// The finished-solve step (step 6).
void take_solve_result(AppState& app);

// The table-key step (step 8), with its auto-continue timer rule.
void handle_table_keys(AppState& app, const FrameKeys& keys);

// Drops the rating flash after 5 s; true while it is to be drawn.
bool rating_flash_visible(AppState& app);

inline constexpr std::chrono::milliseconds kFastRepaint{50};
inline constexpr std::chrono::milliseconds kIdleRepaint{200};
// Delay until the next frame: 50 ms while anything is in progress, else
// 200 ms; always 200 ms in a frame that drew the gate.
std::chrono::milliseconds next_repaint_delay(const AppState& app, bool gate_branch);

}  // namespace app::shell
