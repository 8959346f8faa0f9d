#pragma once
// The current page inside the central panel, and the page column that the
// scrolling pages share.
#include <functional>

#include "app/app_state.h"

namespace ui::shell {

void draw_page(app::AppState& app);

// The page column under a page header: a scroll area (optional), a row with
// the side margin, and the framed column whose body gets the column width W.
void draw_page_column(app::AppState& app, bool scroll, const std::function<void(app::AppState&, float)>& body);

}  // namespace ui::shell
