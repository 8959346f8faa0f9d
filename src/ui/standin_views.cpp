/*
 * Empty bodies: calling any of these draws nothing and leaves state untouched.
 */
#include "ui/standin_views.h"

namespace ui {

void draw_side_nav(app::AppState&) {}
void draw_dialog_backdrop() {}
void draw_dialog_window(app::OpenDialog, app::AppState&) {}
void draw_rating_flash(std::string_view) {}

}  // namespace ui
