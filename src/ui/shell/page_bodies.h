#pragma once
// The page bodies the page dispatch draws. Bodies drawn inside the page
// column get the column width W and set their own width to W - 28; the
// rating page draws its own header and frame; the drill
// table's panels draw into the panel given. Each page's own files define
// its body.
#include <cstddef>

#include "app/app_state.h"

namespace ui {

void draw_home_page_body(app::AppState& app, float width);
void draw_drills_page_body(app::AppState& app, float width);
void draw_summary_page_body(app::AppState& app, float width, const game::SessionSummary& summary);
void draw_insights_page_body(app::AppState& app, float width);

void draw_rating_page(app::AppState& app);

void draw_drill_question_card(app::AppState& app);
void draw_drill_header(app::AppState& app);
void draw_drill_table_felt(app::AppState& app);

}  // namespace ui
