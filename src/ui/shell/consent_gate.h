#pragma once
// The first-run gate: three statements, a check box and the confirm button.
#include "app/app_state.h"

namespace ui::shell {

// Inside the central panel: the gate's column, items centred.
void draw_compliance_gate(app::AppState& app);
void draw_compliance_card(app::AppState& app);
void draw_compliance_confirm_button(bool ticked, float width, app::AppState& app);

}  // namespace ui::shell
