#pragma once
// The characters a frame drew, read back from its draw lists: every quad
// that spans one glyph of the atlas in use gives that glyph's character, in
// the order drawn. Blanks draw nothing and are left out; a glyph cut by a
// clip rectangle is not read (its texture corners moved), so a text read
// back whole was drawn whole. Tests click a text where it was drawn.
#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/unicode.h"

namespace test_ui {

// One glyph read back: its character and the corners it was drawn at.
struct DrawnGlyph {
  char32_t c = 0;
  ImVec2 min, max;
};

// The glyphs of one draw list in the order drawn; the atlas must be the one
// it was drawn with.
inline std::vector<DrawnGlyph> drawn_glyphs(const ImDrawList& list) {
  std::map<std::pair<float, float>, const ImFontGlyph*> by_corner;
  for (const ImFont* f : ImGui::GetIO().Fonts->Fonts)
    for (const ImFontGlyph& g : f->Glyphs)
      if (g.Visible) by_corner.emplace(std::make_pair(g.U0, g.V0), &g);
  std::vector<DrawnGlyph> out;
  const ImVector<ImDrawVert>& v = list.VtxBuffer;
  for (int i = 0; i + 3 < v.Size;) {
    const auto it = by_corner.find({v[i].uv.x, v[i].uv.y});
    // A glyph quad: its first corner at the glyph's top left, its third at the bottom right.
    if (it != by_corner.end() && v[i + 2].uv.x == it->second->U1 && v[i + 2].uv.y == it->second->V1) {
      out.push_back({static_cast<char32_t>(it->second->Codepoint), v[i].pos, v[i + 2].pos});
      i += 4;
    } else {
      ++i;
    }
  }
  return out;
}

// The text of one draw list.
inline std::string drawn_text(const ImDrawList& list) {
  std::string out;
  for (const DrawnGlyph& g : drawn_glyphs(list)) util::append_utf8(out, g.c);
  return out;
}

// The middle of the first place where `text` (read without its blanks) was
// drawn whole in one draw list, or nothing.
inline std::optional<ImVec2> drawn_text_centre(const ImDrawList& list, std::u32string_view text) {
  std::u32string want;
  for (char32_t c : text)
    if (c != U' ') want += c;
  const std::vector<DrawnGlyph> glyphs = drawn_glyphs(list);
  if (want.empty() || glyphs.size() < want.size()) return std::nullopt;
  for (std::size_t at = 0; at + want.size() <= glyphs.size(); ++at) {
    std::size_t k = 0;
    while (k < want.size() && glyphs[at + k].c == want[k]) ++k;
    if (k < want.size()) continue;
    ImVec2 lo = glyphs[at].min, hi = glyphs[at].max;
    for (k = 0; k < want.size(); ++k) {
      const DrawnGlyph& g = glyphs[at + k];
      lo = ImVec2(std::min(lo.x, g.min.x), std::min(lo.y, g.min.y));
      hi = ImVec2(std::max(hi.x, g.max.x), std::max(hi.y, g.max.y));
    }
    return ImVec2((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
  }
  return std::nullopt;
}

// A text as drawn_text reads it back: without its blanks.
inline std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

}  // namespace test_ui
