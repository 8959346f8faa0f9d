#pragma once
// The update banner inside its top panel.
#include "app/app_state.h"
#include "app/shell/update_banner.h"

namespace ui::shell {

void draw_update_banner(const app::shell::UpdateBanner& banner, const app::shell::UpdateState& state, app::AppState& app);

}  // namespace ui::shell
