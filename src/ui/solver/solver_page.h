#pragma once
// The solver workbench page: parameters, node lock, scenarios, range editor,
// solve run and result table.
#include "app/app_state.h"

namespace ui::solver {

void draw_solver_page(app::AppState& app);

}  // namespace ui::solver
