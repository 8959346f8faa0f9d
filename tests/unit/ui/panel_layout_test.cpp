// A bottom panel takes the height its content took in the previous frame: a
// frame whose content changed height is built again before it is shown, so
// no frame shown has the panel's content cut at the window's edge.
#include "ui/layout.h"

#include <gtest/gtest.h>

#include "unit/ui/headless.h"

namespace {

constexpr float kMargin = 12.0f;

class SettledFrames : public ::testing::Test {
 protected:
  void SetUp() override { test_ui::create_headless_context(); }
  void TearDown() override { ImGui::DestroyContext(); }

  // One pass of a page: a bottom panel holding a block `content` tall and a
  // central panel. Records where the block ended and where the window ends.
  void pass(float content) {
    ImGui::NewFrame();
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ui::PanelLayout layout;
    layout.bottom("##bar", ui::PanelStyle{{17, 22, 29, 255}, ImVec2(18.0f, kMargin), true}, [&] {
      ImGui::Dummy(ImVec2(100.0f, content));
      block_bottom = ImGui::GetItemRectMax().y;
    });
    layout.central("##felt", ui::PanelStyle{{11, 15, 20, 255}, ImVec2(4.0f, 4.0f), false}, [] { ImGui::Dummy(ImVec2(10, 10)); });
    window_bottom = ImGui::GetWindowPos().y + ImGui::GetWindowSize().y;
    ImGui::End();
    ImGui::Render();
  }

  // The block fits above the panel's bottom margin.
  bool block_whole() const { return block_bottom <= window_bottom - kMargin + 0.5f; }

  float block_bottom = 0, window_bottom = 0;
};

TEST_F(SettledFrames, AFrameWhoseBarChangedHeightIsBuiltAgainBeforeItIsShown) {
  struct Case {
    const char* name;
    float before, after;
    int passes;
  };
  const Case cases[] = {
      {"the bar grows (an offer comes)", 60.0f, 140.0f, 2},
      {"the bar shrinks (the offer goes)", 140.0f, 60.0f, 2},
      {"unchanged", 60.0f, 60.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settled on the first content.
    ui::build_settled_frame([&](bool) { pass(c.before); });
    ASSERT_TRUE(block_whole());
    EXPECT_FALSE(ui::take_layout_unsettled());

    const int passes = ui::build_settled_frame([&](bool) { pass(c.after); });
    EXPECT_EQ(passes, c.passes);
    EXPECT_TRUE(block_whole()) << "block ends at " << block_bottom << ", window at " << window_bottom;
    EXPECT_FALSE(ui::take_layout_unsettled());
  }
}

TEST_F(SettledFrames, OnePassAloneShowsTheBarCut) {
  // What a frame built once shows when the bar grows: the check above can fail.
  pass(60.0f);
  pass(60.0f);
  ASSERT_TRUE(block_whole());
  pass(140.0f);
  EXPECT_FALSE(block_whole());
  EXPECT_TRUE(ui::take_layout_unsettled());
  EXPECT_FALSE(ui::take_layout_unsettled());  // taken
}

TEST_F(SettledFrames, RepeatedPassesAreMarkedAndBounded) {
  // Content that never settles (its height follows the pass) still ends.
  std::vector<bool> again;
  float h = 40.0f;
  const int passes = ui::build_settled_frame([&](bool a) {
    again.push_back(a);
    h += 30.0f;
    pass(h);
  });
  EXPECT_EQ(passes, ui::kLayoutPasses);
  ASSERT_EQ(again.size(), static_cast<size_t>(ui::kLayoutPasses));
  EXPECT_FALSE(again.front());
  for (size_t i = 1; i < again.size(); ++i) EXPECT_TRUE(again[i]);
  // What a frame built elsewhere left does not count against the next one.
  pass(10.0f);
  EXPECT_EQ(ui::build_settled_frame([&](bool) { pass(10.0f); }), 1);
}

}  // namespace
