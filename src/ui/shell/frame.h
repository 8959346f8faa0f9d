#pragma once
// One frame of the main window: the logic steps, then either the consent
// gate or the normal layout.
#include <chrono>

#include "app/app_state.h"
#include "app/shell/frame_logic.h"

namespace ui::shell {

// Returns the delay until the next frame is due.
std::chrono::milliseconds update_frame(app::AppState& app, const app::shell::FrameKeys& keys, bool fullscreen);

}  // namespace ui::shell
