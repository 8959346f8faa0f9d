#pragma once
// Views that later work fills in: the navigation panel, the dialogs and the
// rating flash. Each has its final signature.
#include <string_view>

#include "app/app_state.h"

namespace ui {

void draw_side_nav(app::AppState& app);
void draw_dialog_backdrop();
void draw_dialog_window(app::OpenDialog dialog, app::AppState& app);
void draw_rating_flash(std::string_view text);

}  // namespace ui
