#pragma once
// The characters a frame drew, read back from its draw lists: every quad
// that spans one glyph of the atlas in use gives that glyph's character, in
// the order drawn. Blanks draw nothing and are left out; a glyph cut by a
// clip rectangle is not read (its texture corners moved), so a text read
// back whole was drawn whole.
#include <imgui.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "util/unicode.h"

namespace test_ui {

// The text of one draw list; the atlas must be the one it was drawn with.
inline std::string drawn_text(const ImDrawList& list) {
  std::map<std::pair<float, float>, const ImFontGlyph*> by_corner;
  for (const ImFont* f : ImGui::GetIO().Fonts->Fonts)
    for (const ImFontGlyph& g : f->Glyphs)
      if (g.Visible) by_corner.emplace(std::make_pair(g.U0, g.V0), &g);
  std::string out;
  const ImVector<ImDrawVert>& v = list.VtxBuffer;
  for (int i = 0; i + 3 < v.Size;) {
    const auto it = by_corner.find({v[i].uv.x, v[i].uv.y});
    // A glyph quad: its first corner at the glyph's top left, its third at the bottom right.
    if (it != by_corner.end() && v[i + 2].uv.x == it->second->U1 && v[i + 2].uv.y == it->second->V1) {
      util::append_utf8(out, static_cast<char32_t>(it->second->Codepoint));
      i += 4;
    } else {
      ++i;
    }
  }
  return out;
}

// A text as drawn_text reads it back: without its blanks.
inline std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

}  // namespace test_ui
