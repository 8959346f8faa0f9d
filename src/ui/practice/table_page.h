#pragma once
// The game table page: header, hand log, the felt with its seats, and the
// bottom bar with the status line, the action bar or the hand result.
#include "app/app_state.h"

namespace ui::practice {

// The whole page inside the current window: bottom, top and right panels
// first, then the felt in what is left.
void draw_table_page(app::AppState& app);

// The panels' contents, each drawn into the current window.
void draw_table_controls(app::AppState& app);
void draw_table_header_bar(app::AppState& app);
void draw_hand_log_panel(app::AppState& app);
void draw_game_table_felt(app::AppState& app);

void draw_table_header(app::AppState& app);
void draw_table_header_buttons(app::AppState& app);
void draw_hand_log(const app::AppState& app);
void draw_table_status_line(const app::AppState& app);
// In place of the action bar or the hand result while the end of the match
// waits for its resume: the status and kFetchingDropGradesText.
void draw_finish_wait_line(const app::AppState& app);
// In place of the status line, the action bar or the hand result once the
// session cannot go on (also the drill's question card): what happened and
// the ways on.
void draw_session_halt(app::AppState& app);
void draw_hand_result_area(app::AppState& app);
void draw_hand_settlement(const app::AppState& app, const game::HandResult& result);
void draw_award_rows(const game::HandResult& result);
void draw_hand_result_card(app::AppState& app, const game::HandResult& result);
void draw_hand_result_actions(app::AppState& app, const game::HandResult& result);
void draw_review_hand_button(app::AppState& app);

}  // namespace ui::practice
