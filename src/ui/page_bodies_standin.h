#pragma once
// Stand-ins for page bodies that are not built yet: the frame and the header
// only. The page dispatch calls these until each page's own body lands.
#include <cstddef>

#include "app/app_state.h"

namespace ui {

void standin_home_page_body(app::AppState& app, float width);
void standin_drills_page_body(app::AppState& app, float width);
void standin_summary_page_body(app::AppState& app, float width, const game::SessionSummary& summary);
void standin_insights_page_body(app::AppState& app, float width);
void standin_session_analysis_body(app::AppState& app, float width);
// "还没有可复盘的会话" with "去开一节练习局", which starts a match.
void standin_review_empty_state(app::AppState& app, float width);
void standin_decision_page_body(app::AppState& app, float width, const game::HandRec& hand, size_t street);

void standin_charts_page(app::AppState& app);
void standin_solver_page(app::AppState& app);
void standin_rating_page(app::AppState& app);

void standin_drill_question_card(app::AppState& app);
void standin_drill_header(app::AppState& app);
void standin_drill_table_felt(app::AppState& app);

}  // namespace ui
