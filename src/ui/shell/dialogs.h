#pragma once
// The modal dialogs over the darkened screen, and the rating flash.
#include <string_view>

#include "app/app_state.h"

namespace ui::shell {

// The darkened screen under an open dialog; it takes every click.
void draw_dialog_backdrop();
// The dialog card in the centre of the screen with the open dialog's body.
void draw_dialog_window(app::shell::OpenDialog dialog, app::AppState& app);
// The body at its fixed width of 460.
void show_dialog(app::shell::OpenDialog dialog, app::AppState& app);

void draw_compliance_text_dialog(app::AppState& app);
void draw_end_practice_dialog(app::AppState& app);
void draw_browser_login_wait_dialog(app::AppState& app);
void draw_manual_login_import_dialog(app::AppState& app);
void draw_edit_profile_dialog(app::AppState& app);
void draw_clear_local_data_dialog(app::AppState& app);

// The amber card at the top centre while a rating change is fresh.
void draw_rating_flash(std::string_view text);

// A busy indicator drawn at the cursor, `size` across: an arc from `start`
// radians (app::shell::spinner_angle turns it).
void draw_spinner(float size, app::Rgba colour, float start);

}  // namespace ui::shell
