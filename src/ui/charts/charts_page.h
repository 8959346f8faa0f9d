#pragma once
// The range charts page (page Charts): header, frame and body.
#include "app/app_state.h"

namespace ui::charts {

void draw_charts_page(app::AppState& app);

}  // namespace ui::charts
