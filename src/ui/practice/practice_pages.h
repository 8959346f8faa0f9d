#pragma once
// The practice page bodies the page dispatch draws: home, drills and summary
// inside the page column, and the drill table's panels into the panel given.
#include <string_view>

#include "app/app_state.h"

namespace ui::practice {

void draw_home_page_body(app::AppState& app, float width);
void draw_drills_page_body(app::AppState& app, float width);
void draw_summary_page_body(app::AppState& app, float width, const game::SessionSummary& summary);

// An amber line above a summary's figures: whose summary this is while
// another match runs at the table, or that grades may be missing.
void draw_amber_line(std::string_view line);

// The line of a start that waits for the login, on the page it was pressed on.
void draw_pending_start_line(const app::AppState& app);

void draw_drill_question_card(app::AppState& app);
void draw_drill_header(app::AppState& app);
void draw_drill_table_felt(app::AppState& app);

}  // namespace ui::practice
