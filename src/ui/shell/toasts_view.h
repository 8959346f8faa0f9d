#pragma once
// Toasts in the bottom-right corner, drawn over everything else.
#include <vector>

#include "app/app_state.h"

namespace ui::shell {

// Drops expired toasts, then draws the rest.
void draw_toasts(app::AppState& app);
// Draws the given toasts, newest on top, oldest nearest the corner.
void draw_toast_area(const std::vector<app::shell::Toast>& toasts);

}  // namespace ui::shell
