#pragma once
// Toasts in the bottom-right corner, over the page's action bar when it has
// one, drawn over everything else.
#include <vector>

#include "app/app_state.h"

namespace ui::shell {

// Drops expired toasts, then draws the rest clear of the action areas the
// page noted in this frame (AppState::action_areas, emptied here).
void draw_toasts(app::AppState& app);
// Draws the given toasts, newest on top, oldest nearest the corner.
void draw_toast_area(const std::vector<app::shell::Toast>& toasts, const std::vector<app::Rect>& action_areas = {});

}  // namespace ui::shell
