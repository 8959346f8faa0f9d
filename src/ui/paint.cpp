/*
 * Draws text, hand-painted buttons and separator lines into ImGui draw lists at coordinates the
 * caller computes. Rgba colours pass through paint_colour, which applies the style alpha, so
 * callers hand over colours without it. Measuring and painting text both call need_glyphs for it.
 * fixed_button lets ImGui handle the input first, then paints the same rectangle from the
 * resulting state.
 */
#include "ui/paint.h"

#include <algorithm>
#include <cfloat>

#include "ui/colours.h"
#include "ui/fonts.h"

namespace ui {

using app::Rgba;
using app::Vec2;

ImU32 paint_colour(Rgba c) {
  // Clamped so that the scaled alpha still fits a byte; adding 0.5 rounds to nearest: 255 at alpha
  // 0.5 gives 127.5, stored as 128.
  const float alpha = std::clamp(ImGui::GetStyle().Alpha, 0.0f, 1.0f);
  c.a = static_cast<uint8_t>(static_cast<float>(c.a) * alpha + 0.5f);
  return to_u32(c);
}

float text_width(std::string_view text, float size) {
  // Measured with the glyphs it will have: also a text only measured here.
  ImFont* f = font(size);
  need_glyphs(f, text);
  return f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

void paint_text(ImDrawList* dl, std::string_view text, float size, Vec2 at, HAlign h, VAlign v, Rgba colour) {
  if (text.empty()) return;
  ImFont* f = font(size);
  const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  float x = at.x, y = at.y;
  // With the anchor at x = 100 and text 40 wide, the text starts at 80 when centred and at 60 when
  // right-aligned.
  if (h == HAlign::Centre) x -= ts.x * 0.5f;
  if (h == HAlign::Right) x -= ts.x;
  if (v == VAlign::Centre) y -= ts.y * 0.5f;
  if (v == VAlign::Bottom) y -= ts.y;
  need_glyphs(f, text);
  dl->AddText(f, size, ImVec2(x, y), paint_colour(colour), text.data(), text.data() + text.size());
}

bool fixed_button(const char* id, std::string_view text, ImVec2 size, const FixedButtonStyle& st, bool enabled) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::InvisibleButton(id, size);
  // Both queries refer to the last submitted item, so they must directly follow the
  // InvisibleButton.
  const bool hovered = ImGui::IsItemHovered();
  const bool held = ImGui::IsItemActive();
  if (!enabled) ImGui::EndDisabled();
  // A clipped button skips the painting but still reports its click.
  if (!ImGui::IsItemVisible()) return clicked && enabled;

  // EndDisabled has already restored the style alpha, so the dimming of a disabled button is
  // applied by hand here.
  const float fade = enabled ? 1.0f : ImGui::GetStyle().DisabledAlpha;
  auto col = [fade](Rgba c) {
    c.a = static_cast<uint8_t>(static_cast<float>(c.a) * fade);
    return paint_colour(c);
  };
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 max(pos.x + size.x, pos.y + size.y);
  dl->AddRectFilled(pos, max, col(st.fill), st.rounding);
  if (st.border) {
    dl->AddRect(pos, max, col(*st.border), st.rounding, 0, st.border_width);
  } else if (enabled && (held || hovered)) {
    dl->AddRect(pos, max, held ? IM_COL32(255, 255, 255, 255) : IM_COL32(150, 150, 150, 255), st.rounding, 0, 1.0f);
  }
  if (enabled && held) dl->AddRectFilled(pos, max, IM_COL32(0, 0, 0, 40), st.rounding);
  Rgba ink = st.text;
  ink.a = static_cast<uint8_t>(static_cast<float>(ink.a) * fade);  // paint_text adds the style alpha
  paint_text(dl, text, st.text_size, Vec2{pos.x + size.x * 0.5f, pos.y + size.y * 0.5f}, HAlign::Centre,
             VAlign::Centre, ink);
  if (hovered && enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked && enabled;
}

void vertical_separator(float spacing, float height) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(spacing, height));
  const float x = pos.x + spacing * 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, pos.y), ImVec2(x, pos.y + height),
                                      ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

}  // namespace ui
