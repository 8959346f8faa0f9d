// The party popper beyond the 16-bit characters is one drawn icon, in the
// toasts and in the rating flash alike.
#include "ui/text_runs.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "ui/shell/dialogs.h"
#include "unit/ui/headless.h"

namespace {

// The icon's red and blue bits appear nowhere else in these views.
constexpr ImU32 kIconRed = IM_COL32(239, 68, 68, 255);
constexpr ImU32 kIconBlue = IM_COL32(96, 165, 250, 255);

class PartyIcon : public ::testing::Test {
 protected:
  void SetUp() override { test_ui::create_headless_context(); }
  void TearDown() override { ImGui::DestroyContext(); }

  // Draws with `view` for two frames (a new window shows from its second)
  // and returns the vertex colours of the second.
  template <class View>
  static std::set<ImU32> colours(View view) {
    std::set<ImU32> out;
    for (int frame = 0; frame < 2; ++frame) {
      ImGui::NewFrame();
      view();
      ImGui::Render();
    }
    const ImDrawData* d = ImGui::GetDrawData();
    for (int i = 0; i < d->CmdListsCount; ++i)
      for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer) out.insert(v.col);
    return out;
  }
};

TEST_F(PartyIcon, ATextRunDrawsIt) {
  const auto c = colours([] {
    ImGui::Begin("toast");
    ui::text_with_icons("好 \xF0\x9F\x8E\x89", IM_COL32(232, 237, 242, 255));
    ImGui::End();
  });
  EXPECT_TRUE(c.count(kIconRed));
  EXPECT_TRUE(c.count(kIconBlue));
}

TEST_F(PartyIcon, TheRatingFlashDrawsItLikeTheToasts) {
  const auto c = colours([] { ui::shell::draw_rating_flash("段位分上升 +12 → 1512 \xF0\x9F\x8E\x89"); });
  EXPECT_TRUE(c.count(kIconRed));
  EXPECT_TRUE(c.count(kIconBlue));
}

TEST_F(PartyIcon, NotDrawnWithoutThePopper) {
  const auto c = colours([] { ui::shell::draw_rating_flash("段位分下降 -1 → 1511(复盘今天的决策)"); });
  EXPECT_FALSE(c.empty());
  EXPECT_FALSE(c.count(kIconRed));
}

}  // namespace
