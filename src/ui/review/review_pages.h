#pragma once
// The review centre, the session analysis cards, the decision page and the
// imported real hands panel.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"

namespace ui::review {

// Page bodies the page dispatch draws inside the page column.
void draw_review_empty_state(app::AppState& app, float width);
void draw_session_analysis_body(app::AppState& app, float width);
void draw_decision_page_body(app::AppState& app, float width, const game::HandRec& hand, size_t street);

void draw_imported_hands_panel(app::AppState& app);
void draw_imported_hands_list(app::AppState& app);
void draw_hand_import_box(app::AppState& app);
void draw_imported_hand_replay(const app::review::ImportedHand& hand, app::review::ImportedHandsState& st, size_t shown_street);

void draw_vpip_by_position(const std::vector<game::RangeRow>& range);
void draw_pattern_issues(const std::vector<game::LeakFinding>& leaks);
void draw_session_street_ev(const std::vector<std::pair<std::string, double>>& street_ev);
void draw_hand_drilldown_list(app::AppState& app);

void draw_street_tabs(app::AppState& app, const std::vector<game::StreetLog>& streets, size_t chosen);
void draw_decision_hand_log(const std::vector<proto::CardCode>& hole, const std::vector<game::StreetLog>& streets,
                            size_t chosen);
void draw_decision_detail_card(const game::HandRec& hand, app::AppState& app);
void draw_decision_back_button(app::AppState& app);

}  // namespace ui::review
