// Two frames are compared by their draw data: a frame that repeats the last
// one gives the same bytes, any change of what is drawn or where gives others.
#include "ui/draw_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "unit/ui/headless.h"

namespace {

class DrawBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    test_ui::create_headless_context();
    // The first frames of a window lay it out; start from a settled one.
    for (int i = 0; i < 3; ++i) frame("text", 10.0f);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  std::vector<unsigned char> frame(const std::string& text, float x, int fb_width = 800) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(x, 10.0f));
    ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted(text.c_str());
    ImGui::End();
    ImGui::Render();
    std::vector<unsigned char> out;
    ui::draw_bytes(ImGui::GetDrawData(), fb_width, 600, out);
    return out;
  }
};

TEST_F(DrawBytes, ARepeatedFrameGivesTheSameBytes) {
  const auto a = frame("text", 10.0f);
  const auto b = frame("text", 10.0f);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

TEST_F(DrawBytes, AnyChangeOfTheFrameGivesOtherBytes) {
  const auto base = frame("text", 10.0f);
  EXPECT_NE(frame("test", 10.0f), base);         // another glyph, same length
  EXPECT_NE(frame("text", 11.0f), base);         // moved by one point
  EXPECT_NE(frame("text", 10.0f, 801), base);    // another framebuffer
  EXPECT_NE(frame("text and more", 10.0f), base);
  EXPECT_EQ(frame("text", 10.0f), base);
}

TEST_F(DrawBytes, NoDrawDataIsTheFramebufferAlone) {
  std::vector<unsigned char> a{1, 2, 3}, b;
  ui::draw_bytes(nullptr, 800, 600, a);
  ui::draw_bytes(nullptr, 800, 601, b);
  EXPECT_EQ(a.size(), 2 * sizeof(int));
  EXPECT_NE(a, b);
}

}  // namespace
