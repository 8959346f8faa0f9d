#pragma once
// Small drawing helpers the insights and rating pages share.
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "app/colour.h"
#include "ui/widgets.h"

namespace ui::insights {

// Wrapped at the available width.
inline void wrapped(std::string_view text, float size, app::Rgba colour) {
  wrapped_label(text, size, colour, std::max(1.0f, ImGui::GetContentRegionAvail().x));
}

// Hover text of the last item; the text is shown as it is, never as a format.
inline void hover_text(std::string_view text) {
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// A region exactly `width` wide at the cursor; widgets inside measure their
// available width against it.
void exact_width(const char* id, float width, const std::function<void()>& body);
// Two such regions side by side, `gap` apart.
void two_columns(const char* id, float left_width, float gap, float right_width, const std::function<void()>& left,
                 const std::function<void()>& right);
// A card across the full width of the column: panel fill, 1 px border,
// margin 16, radius 12.
void panel_card(const char* id, const std::function<void()>& body);

}  // namespace ui::insights
