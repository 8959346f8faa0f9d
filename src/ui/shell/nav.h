#pragma once
// The side navigation panel's content.
#include "app/app_state.h"

namespace ui::shell {

// Draws the entries, the version and the connection line into the current
// window (the left panel), and applies a click on an entry.
void draw_side_nav(app::AppState& app);
// The connection line: a coloured dot and the state text.
void draw_connection_status(const app::AppState& app);

}  // namespace ui::shell
