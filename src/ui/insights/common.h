#pragma once
// Small drawing helpers the insights and rating pages share.
#include <imgui.h>

#include <algorithm>
#include <string_view>

#include "app/colour.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace ui::insights {

// Wrapped at the available width.
inline void wrapped(std::string_view text, float size, app::Rgba colour) {
  wrapped_label(text, size, colour, std::max(1.0f, ImGui::GetContentRegionAvail().x));
}

// Hover text of the last item, wrapped a little narrower than elsewhere.
inline void hover_text(std::string_view text) { wrapped_tooltip(text, 28.0f); }

}  // namespace ui::insights
