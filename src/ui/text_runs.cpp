#include "ui/text_runs.h"

#include <string>

#include "ui/fonts.h"
#include "util/unicode.h"

namespace ui {

namespace {

constexpr char32_t kPartyPopper = 0x1F389;

// A cone with a few bright bits flying out of it.
void draw_party_icon(ImDrawList* dl, ImVec2 p, float size) {
  const float s = size;
  dl->AddTriangleFilled(ImVec2(p.x + s * 0.10f, p.y + s * 0.92f), ImVec2(p.x + s * 0.30f, p.y + s * 0.35f),
                        ImVec2(p.x + s * 0.67f, p.y + s * 0.72f), IM_COL32(245, 183, 78, 255));
  dl->AddCircleFilled(ImVec2(p.x + s * 0.62f, p.y + s * 0.22f), s * 0.08f, IM_COL32(239, 68, 68, 255));
  dl->AddCircleFilled(ImVec2(p.x + s * 0.85f, p.y + s * 0.42f), s * 0.07f, IM_COL32(96, 165, 250, 255));
  dl->AddCircleFilled(ImVec2(p.x + s * 0.80f, p.y + s * 0.12f), s * 0.06f, IM_COL32(52, 211, 153, 255));
  dl->AddLine(ImVec2(p.x + s * 0.45f, p.y + s * 0.30f), ImVec2(p.x + s * 0.55f, p.y + s * 0.08f),
              IM_COL32(232, 237, 242, 255), 1.2f);
}

void draw_line(std::string_view line, ImU32 colour) {
  ImGui::BeginGroup();
  std::string run;
  bool first = true;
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
    const char32_t c = util::decode_utf8(line, i);
    if (c <= 0xFFFF) {
      run.append(line.substr(start, i - start));
      continue;
    }
    flush();
    if (c == kPartyPopper) {
      if (!first) ImGui::SameLine(0, 0);
      const float h = ImGui::GetTextLineHeight();
      draw_party_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), h);
      ImGui::Dummy(ImVec2(h, h));
      first = false;
    }
  }
  flush();
  if (first) ImGui::TextUnformatted("");
  ImGui::EndGroup();
}

}  // namespace

void text_with_icons(std::string_view text, ImU32 colour) {
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  size_t pos = 0;
  while (true) {
    const size_t nl = text.find('\n', pos);
    draw_line(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos), colour);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

}  // namespace ui
