/*
 * Paints the update banner as one line across the available width: a reserved item, a progress
 * fill while a download runs, then the text. The order matters, since later draw calls cover
 * earlier ones.
 */
#include "ui/update_banner_view.h"

#include <cmath>

#include "ui/colours.h"
#include "ui/fonts.h"

namespace ui {

void draw_update_banner(const app::UpdateBanner& banner, const app::UpdateState& state, app::AppState&) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  constexpr float kTextSize = 13.5f;
  ImFont* f = font(kTextSize);
  const float h = f->FontSize;
  ImGui::Dummy(ImVec2(avail.x, h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (const auto* d = std::get_if<app::UpdateDownloading>(&state)) {
    float frac;
    if (auto known = app::download_fraction(*d)) {
      frac = *known;
    } else {
      // Without a known fraction the bar swings between 0.20 and 0.50 of the width, once in about
      // 2.1 s.
      frac = 0.35f + 0.15f * std::sin(3.0f * static_cast<float>(ImGui::GetTime()));
    }
    app::Rgba c = banner.text_colour;
    c.r = static_cast<uint8_t>(std::lround(c.r * 0.25));
    c.g = static_cast<uint8_t>(std::lround(c.g * 0.25));
    c.b = static_cast<uint8_t>(std::lround(c.b * 0.25));
    c.a = static_cast<uint8_t>(std::lround(c.a * 0.25));
    dl->AddRectFilled(p, ImVec2(p.x + avail.x * frac, p.y + h), to_u32(c));
  }
  dl->AddText(f, kTextSize, ImVec2(p.x + 2.0f, p.y), to_u32(banner.text_colour), banner.text.data(),
              banner.text.data() + banner.text.size());
  // Hover is that of the Dummy above, still the last item, since draw-list calls add none.
  if (banner.clickable && ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

}  // namespace ui
