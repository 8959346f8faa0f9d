#pragma once
// The action bar of the game table: fold, check or call, the bet or raise
// column and the turn clock.
#include "app/app_state.h"
#include "app/practice/action_bar.h"

namespace ui::practice {

void draw_table_action_bar(app::AppState& app, const app::practice::ActionBarInputs& in);
void draw_bet_raise_area(app::AppState& app, const app::practice::ActionBarInputs& in, const app::practice::ActionBarSizes& sizes);
void draw_table_bet_presets(app::AppState& app, const app::practice::ActionBarInputs& in);
void draw_table_raise_control(app::AppState& app, const app::practice::ActionBarInputs& in, const app::practice::ActionBarSizes& sizes);

}  // namespace ui::practice
