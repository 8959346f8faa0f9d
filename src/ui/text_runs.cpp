/*
 * Draws UTF-8 text with ImGui, replacing the party popper emoji with a small vector drawing. The
 * text is split at newlines, and each line becomes runs of characters up to U+FFFF with icons
 * placed between them. Nested groups make the whole block count as one item for the caller's
 * layout.
 */
#include "ui/text_runs.h"

#include <string>

#include "app/colour.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "util/unicode.h"

namespace ui {

namespace {

constexpr char32_t kPartyPopper = 0x1F389;

// A cone with a few bright bits flying out of it, on its own dark tile.
void draw_party_icon(ImDrawList* dl, ImVec2 p, float size) {
  const app::PartyIconColours& c = app::kPartyIcon;
  const float s = size;
  dl->AddRectFilled(p, ImVec2(p.x + s, p.y + s), to_u32(c.tile), s * 0.25f);
  // The drawing in the tile's inner 80 %.
  auto at = [&](float u, float v) { return ImVec2(p.x + s * (0.1f + 0.8f * u), p.y + s * (0.1f + 0.8f * v)); };
  const float r = s * 0.8f;
  dl->AddTriangleFilled(at(0.10f, 0.92f), at(0.30f, 0.35f), at(0.67f, 0.72f), to_u32(c.cone));
  dl->AddCircleFilled(at(0.62f, 0.22f), r * 0.08f, to_u32(c.bits[0]));
  dl->AddCircleFilled(at(0.85f, 0.42f), r * 0.07f, to_u32(c.bits[1]));
  dl->AddCircleFilled(at(0.80f, 0.12f), r * 0.06f, to_u32(c.bits[2]));
  dl->AddLine(at(0.45f, 0.30f), at(0.55f, 0.08f), to_u32(c.streamer), 1.2f);
}

void draw_line(std::string_view line, ImU32 colour) {
  ImGui::BeginGroup();
  std::string run;
  bool first = true;
  // Emits the pending run, if any. Zero-spacing SameLine joins it to the previous piece; the first
  // piece must skip that, or it would join whatever was drawn before.
  auto flush = [&] {
    if (run.empty()) return;
    if (!first) ImGui::SameLine(0, 0);
    need_glyphs(run);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(run.data(), run.data() + run.size());
    ImGui::PopStyleColor();
    run.clear();
    first = false;
  };
  size_t i = 0;
  while (i < line.size()) {
    const size_t start = i;
    // The loop ends only because decoding moves i past the character.
    const char32_t c = util::decode_utf8(line, i);
    if (c <= 0xFFFF) {
      run.append(line.substr(start, i - start));
      continue;
    }
    flush();
    // Other characters above U+FFFF are dropped, so the runs on either side simply meet.
    if (c == kPartyPopper) {
      if (!first) ImGui::SameLine(0, 0);
      const float h = ImGui::GetTextLineHeight();
      draw_party_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), h);
      ImGui::Dummy(ImVec2(h, h));
      first = false;
    }
  }
  flush();
  // A line that drew nothing still needs an item to keep its height.
  if (first) ImGui::TextUnformatted("");
  ImGui::EndGroup();
}

}  // namespace

void text_with_icons(std::string_view text, ImU32 colour) {
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  size_t pos = 0;
  while (true) {
    // A trailing newline yields a final empty line: "a\n" draws two.
    const size_t nl = text.find('\n', pos);
    draw_line(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos), colour);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

}  // namespace ui
