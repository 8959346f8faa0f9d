// No text is drawn scaled up from a smaller font: every page is drawn with the
// real fonts until the atlas holds what it asked for, and each glyph of the
// frame is compared with its picture in the atlas.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <utility>

#include "app/app_state.h"
#include "app/shell/page.h"
#include "ui/fonts.h"
#include "ui/shell/frame.h"
#include "ui/theme.h"
#include "unit/app/shell/shell_pages_support.h"
#include "unit/ui/headless.h"

namespace {

using app::shell::Page;
using app::shell::PageKind;

struct GlyphScale {
  int glyphs = 0;        // glyph quads found in the frame
  float largest = 0.0f;  // drawn size / size in the atlas, the largest of them
};

// A glyph quad as the toolkit writes it: corners (x1,y1) (x2,y1) (x2,y2)
// (x1,y2) with the texture rectangle of one of the atlas's glyphs.
GlyphScale glyph_scale(const ImDrawData* dd) {
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  std::set<std::array<float, 4>> pictures;
  for (const ImFont* f : atlas->Fonts)
    for (const ImFontGlyph& g : f->Glyphs)
      if (g.Visible) pictures.insert({g.U0, g.V0, g.U1, g.V1});
  GlyphScale out;
  for (int l = 0; l < dd->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = dd->CmdLists[l]->VtxBuffer;
    for (int i = 0; i + 3 < v.Size; ++i) {
      const ImDrawVert &a = v[i], &b = v[i + 1], &c = v[i + 2], &d = v[i + 3];
      const bool quad = a.pos.y == b.pos.y && b.pos.x == c.pos.x && c.pos.y == d.pos.y && d.pos.x == a.pos.x &&
                        a.uv.y == b.uv.y && b.uv.x == c.uv.x && c.uv.y == d.uv.y && d.uv.x == a.uv.x;
      if (!quad || !pictures.count({a.uv.x, a.uv.y, c.uv.x, c.uv.y})) continue;
      const float sx = (c.pos.x - a.pos.x) / ((c.uv.x - a.uv.x) * static_cast<float>(atlas->TexWidth));
      const float sy = (c.pos.y - a.pos.y) / ((c.uv.y - a.uv.y) * static_cast<float>(atlas->TexHeight));
      out.largest = std::max({out.largest, sx, sy});
      ++out.glyphs;
      i += 3;
    }
  }
  return out;
}

// A state with a private settings folder and no REST traffic (the shell
// tests' fixture), drawn with the real fonts at the window's size.
class TextScale : public app::testing::ShellState {
 protected:
  void SetUp() override {
    ShellState::SetUp();
    window_ = test_ui::create_context_with_fonts();
    ASSERT_NE(window_, nullptr);
    ImGui::GetIO().DisplaySize = ImVec2(1240, 680);
    ui::apply_theme(ImGui::GetStyle());
    app.ctx = window_;
  }
  void TearDown() override {
    test_ui::destroy_context_with_fonts();
    ShellState::TearDown();
  }

  // Draws frames until one needs nothing the atlas lacks (each rebuild it
  // asks for is waited for and swapped in), and measures that frame.
  GlyphScale draw_settled() {
    for (int frame = 0; frame < 20; ++frame) {
      ImGui::NewFrame();
      ui::shell::update_frame(app, app::shell::FrameKeys{}, false);
      ImGui::Render();
      if (!ui::take_glyphs_awaited()) return glyph_scale(ImGui::GetDrawData());
      ui::start_due_rebuild();
      if (!test_ui::swap_in_when_rebuilt(*window_)) break;
    }
    ADD_FAILURE() << "the atlas never held what the page draws";
    return {};
  }

  app::WindowRef window_;
};

TEST_F(TextScale, NoPageDrawsATextLargerThanItsFont) {
  // Course cards, whose titles are drawn at a size the first atlas lacks.
  app.courses = std::vector<api::CourseJson>{
      {"c1", "翻牌前开局范围", "按位置记住开局范围", {{"s1", "按钮位开局", "", "preflop", 0.6f}}},
      {"c2", "河牌诈唬与价值", "极化范围的下注尺度", {}},
  };
  const std::pair<PageKind, const char*> pages[] = {
      {PageKind::Home, "home"},         {PageKind::Drills, "drills"},   {PageKind::Review, "review"},
      {PageKind::Insights, "insights"}, {PageKind::Account, "account"}, {PageKind::Charts, "charts"},
      {PageKind::Solver, "solver"},     {PageKind::Progress, "progress"},
  };
  for (const auto& [kind, name] : pages) {
    SCOPED_TRACE(name);
    app.page = Page::of(kind);
    const GlyphScale s = draw_settled();
    EXPECT_GT(s.glyphs, 20);
    // Drawn at the font's own size or a little below, never above.
    EXPECT_LE(s.largest, 1.0f + 1e-4f);
    EXPECT_GT(s.largest, 0.99f);
  }
}

TEST_F(TextScale, TheConsentGateToo) {
  app.config.law_confirmed = false;
  const GlyphScale s = draw_settled();
  EXPECT_GT(s.glyphs, 20);
  EXPECT_LE(s.largest, 1.0f + 1e-4f);
}

}  // namespace
