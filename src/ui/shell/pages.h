#pragma once
// The current page inside the central panel.
#include "app/app_state.h"

namespace ui::shell {

void draw_page(app::AppState& app);

}  // namespace ui::shell
