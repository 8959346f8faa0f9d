// The toast stack is sized by the cards it held in the last frame: a frame
// with a new or longer card is built again before it is shown, so no frame
// shown has a card cut at the window's edge or off its corner.
#include "ui/shell/toasts_view.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/layout.h"
#include "ui/theme.h"
#include "unit/ui/headless.h"

namespace {

using Stack = std::vector<std::string>;

class ToastStack : public ::testing::TestWithParam<ImVec2> {
 protected:
  void SetUp() override {
    window = test_ui::create_context_with_fonts();
    ASSERT_NE(window, nullptr);
    ImGui::GetIO().DisplaySize = GetParam();
    ui::apply_theme(ImGui::GetStyle());
  }
  void TearDown() override {
    if (window) test_ui::destroy_context_with_fonts();
  }

  // One frame of the stack (oldest first) as the window builds it; the
  // number of passes.
  int frame(const Stack& texts) {
    std::vector<app::shell::Toast> toasts;
    for (const std::string& t : texts) toasts.push_back({t, {}, app::palette::kGreen});
    return ui::build_settled_frame([&](bool) {
      ImGui::NewFrame();
      ui::shell::draw_toast_area(toasts);
      ImGui::Render();
    });
  }

  // Every card's ink lies in the stack's window, and the window in the display.
  static bool drawn_whole() {
    const ImGuiWindow* w = ImGui::FindWindowByName("##toasts");
    if (!w || w->DrawList->VtxBuffer.empty()) return false;
    ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
      lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
      hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // A card's border with its anti-aliased fringe reaches a pixel beyond its box.
    constexpr float kFringe = 1.5f;
    return lo.x >= w->Pos.x - kFringe && lo.y >= w->Pos.y - kFringe && hi.x <= w->Pos.x + w->Size.x + kFringe &&
           hi.y <= w->Pos.y + w->Size.y + kFringe && w->Pos.x >= 0.0f && w->Pos.y >= 0.0f &&
           w->Pos.x + w->Size.x <= display.x && w->Pos.y + w->Size.y <= display.y;
  }

  app::WindowRef window;
};

TEST_P(ToastStack, ANewOrLongerCardIsWholeInItsFirstFrame) {
  const std::string grade = "决策评价:B · 可优化 · EV 损失 0.76bb";
  struct Case {
    const char* name;
    Stack before, after;
  };
  const Case cases[] = {
      {"the first card", {}, {"已自动以游客身份重连"}},
      {"a longer card in place of a short one", {"OK"}, {grade}},
      {"a second card on top", {grade}, {grade, "求解完成,结果在下方热表 √"}},
      {"a shorter card", {grade}, {"OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) frame(c.before);
    frame(c.after);
    EXPECT_TRUE(drawn_whole());
    EXPECT_EQ(frame(c.after), 1);  // settled: one pass
    EXPECT_TRUE(drawn_whole());
  }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ToastStack, ::testing::Values(ImVec2(1240, 680), ImVec2(980, 600)));

}  // namespace
