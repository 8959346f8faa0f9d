// Pages drawn without a window, with the real fonts, at the page sizes of
// both window sizes: the table and the drill note their bottom bars for the
// toasts to keep clear of.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstring>
#include <vector>

#include "app/practice/drills.h"
#include "app/shell/dialogs.h"
#include "app/window_handle.h"
#include "ui/fonts.h"
#include "ui/shell/pages.h"
#include "ui/theme.h"
#include "unit/app/session_test_support.h"
#include "unit/ui/headless.h"

namespace {

using app::shell::Page;
using app::shell::PageKind;

// The page area right of the navigation in the default window and the smallest one.
const ImVec2 kPageSizes[] = {ImVec2(1028, 680), ImVec2(768, 600)};

class PageLayout : public app::testing::SessionHarness {
 protected:
  void SetUp() override {
    SessionHarness::SetUp();
    window = test_ui::create_context_with_fonts();
    ASSERT_NE(window, nullptr);
    ImGui::GetIO().DeltaTime = 1.0f / 20.0f;
    ui::apply_theme(ImGui::GetStyle());
  }
  void TearDown() override {
    if (window) test_ui::destroy_context_with_fonts();
    SessionHarness::TearDown();
  }

  // One frame of the page dispatch in a panel filling the display; the
  // toasts, drawn after the page, would take the areas it noted.
  void draw() {
    app.action_areas.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ui::shell::draw_page(app);
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::Render();
  }
  // Frames until every character drawn is in the atlas and the panels settled.
  void settle() {
    for (int round = 0; round < 5; ++round) {
      draw();
      draw();
      if (!ui::take_glyphs_awaited()) break;
      ui::start_due_rebuild();
      test_ui::swap_in_when_rebuilt(*window);
    }
    draw();
  }

  // The bottom bar as drawn: the child panel named `prefix…`.
  static ImRect panel_rect(const char* prefix) {
    for (const ImGuiWindow* w : GImGui->Windows) {
      if (w->LastFrameActive == ImGui::GetFrameCount() && std::strstr(w->Name, prefix)) return w->Rect();
    }
    return ImRect();
  }

  void expect_bottom_bar_noted(const char* panel) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ASSERT_EQ(app.action_areas.size(), 1u);
    const app::Rect a = app.action_areas[0];
    const ImRect drawn = panel_rect(panel);
    EXPECT_FLOAT_EQ(a.x0, drawn.Min.x);
    EXPECT_FLOAT_EQ(a.y0, drawn.Min.y);
    EXPECT_FLOAT_EQ(a.x1, size.x);
    EXPECT_FLOAT_EQ(a.y1, size.y);
    EXPECT_GT(a.h(), 40.0f);  // the bar with its buttons, not an empty strip
  }

  app::WindowRef window;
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
    draw();
    EXPECT_TRUE(app.action_areas.empty());
  }
}

}  // namespace
