#pragma once
// The account page body: profile, login, preferences, and the collapsible
// developer section with the environment, manual import and about cards.
#include "app/app_state.h"

namespace ui::shell {

// `width` is the page column's width W; the body takes W - 28.
void draw_account_page_body(app::AppState& app, float width);

void draw_account_card(app::AppState& app);
void draw_login_card(app::AppState& app);
void draw_preferences_card(app::AppState& app);
void draw_developer_section(app::AppState& app);
void draw_server_settings(app::AppState& app);
void draw_server_choice(app::AppState& app);
void draw_manual_import_card(app::AppState& app);
void draw_about_text();

}  // namespace ui::shell
