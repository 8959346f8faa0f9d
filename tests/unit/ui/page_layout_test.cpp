// Pages drawn without a window, with the real fonts, at the page sizes of
// both window sizes: the table and the drill note their bottom bars for the
// toasts to keep clear of, and the solver form's sliders start at one x.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "app/colour.h"
#include "app/practice/drills.h"
#include "app/shell/dialogs.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "unit/ui/page_harness.h"

namespace {

using app::shell::Page;
using app::shell::PageKind;

// The page area right of the navigation in the default window and the smallest one.
const ImVec2 kPageSizes[] = {ImVec2(1028, 680), ImVec2(768, 600)};

class PageLayout : public test_ui::PageHarness {
 protected:
  // Frames until every character drawn is in the atlas and the panels
  // settled; the toasts, drawn after the page, would take the areas it
  // noted in the last one.
  void settle() {
    draw_until_glyphs_held([this] { draw(); });
    app.action_areas.clear();
    draw();
  }

  void expect_bottom_bar_noted(const char* panel) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ASSERT_EQ(app.action_areas.size(), 1u);
    const app::Rect a = app.action_areas[0];
    const ImGuiWindow* drawn = drawn_window(panel);
    ASSERT_NE(drawn, nullptr);
    EXPECT_FLOAT_EQ(a.x0, drawn->Pos.x);
    EXPECT_FLOAT_EQ(a.y0, drawn->Pos.y);
    EXPECT_FLOAT_EQ(a.x1, size.x);
    EXPECT_FLOAT_EQ(a.y1, size.y);
    EXPECT_GT(a.h(), 40.0f);  // the bar with its buttons, not an empty strip
  }
};

TEST_F(PageLayout, TheTableAndTheDrillNoteTheirBottomBars) {
  for (const ImVec2 size : kPageSizes) {
    SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
    ImGui::GetIO().DisplaySize = size;
    start_match_on_players_turn(9, app::testing::legal_set(true, std::nullopt));
    app.page = Page::of(PageKind::Table);
    settle();
    expect_bottom_bar_noted("##table_bottom");
    app::shell::confirm_end_practice(app);

    app.page = Page::of(PageKind::Drills);
    app::practice::start_library_drill(app, "flop", std::nullopt, std::nullopt);
    ASSERT_TRUE(app.drill);
    app.drill->scene = proto::DrillScene{};
    app.drill->scene->players.resize(6);
    app.drill->legal = app::testing::legal_set(false, 20);
    settle();
    expect_bottom_bar_noted("##drill_bottom");
    app.drill.reset();
    app.session.reset();
    // Pages without such a bar note none.
    app.page = Page::of(PageKind::Home);
    settle();
    EXPECT_TRUE(app.action_areas.empty());
  }
}

TEST_F(PageLayout, TheSolverFormsSlidersStartAtOneX) {
  // The sliders' frames: fills in the frame colour, as wide as the sliders.
  const ImU32 frame = ui::to_u32(app::slider_look(app::SliderState::Rest).frame);
  for (const ImVec2 size : kPageSizes) {
    SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
    ImGui::GetIO().DisplaySize = size;
    app.page = Page::of(PageKind::Solver);
    ImGui::GetIO().MousePos = ImVec2(-100, -100);
    settle();
    std::vector<ImRect> sliders;
    for (const ImGuiWindow* w : GImGui->Windows) {
      if (w->LastFrameActive != ImGui::GetFrameCount()) continue;
      // A filled shape's vertices run together; its opaque ones span it.
      const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
      ImRect run(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
      for (int i = 0; i <= v.Size; ++i) {
        const bool in_run = i < v.Size && (v[i].col | IM_COL32_A_MASK) == (frame | IM_COL32_A_MASK);
        if (in_run) {
          if (v[i].col == frame) run.Add(v[i].pos);
          continue;
        }
        if (run.Min.x < run.Max.x && std::fabs(run.GetWidth() - 150.0f) < 2.0f) sliders.push_back(run);
        run = ImRect(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
      }
    }
    // 小注, 大注, 加注层数, 桶数, 发牌数, 迭代数.
    ASSERT_EQ(sliders.size(), 6u);
    for (const ImRect& s : sliders) EXPECT_NEAR(s.Min.x, sliders[0].Min.x, 0.5f) << "slider at y " << s.Min.y;
  }
}

}  // namespace
