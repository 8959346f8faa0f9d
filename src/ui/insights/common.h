#pragma once
// Small drawing helpers the insights and rating pages share.
#include <imgui.h>

#include <functional>
#include <string_view>

#include "app/colour.h"
#include "ui/layout.h"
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

// A card across the full width of the column.
inline void panel_card(const char* id, const std::function<void()>& body) {
  card(id, std::max(1.0f, ImGui::GetContentRegionAvail().x), default_card_style(), body);
}

}  // namespace ui::insights
