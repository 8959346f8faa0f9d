#pragma once
// The data insights page body, its leak map card, the rating and progress
// page and its weekly report card.
#include "api/reply_records.h"
#include "app/app_state.h"

namespace ui::insights {

// Inside the page column: W = width - 28, two columns.
void draw_insights_page_body(app::AppState& app, float width);
void draw_leak_map_card(const api::LeakMapJson& map);

// The whole page: header, scroll area, column, two columns.
void draw_rating_page(app::AppState& app);
void draw_weekly_report_card(app::AppState& app);
void draw_weekly_report_body(app::AppState& app);
// Puts the share text on the clipboard and says so in a toast.
void copy_weekly_share_text(app::AppState& app, const api::WeeklyJson& weekly);

}  // namespace ui::insights
