// Labels from files or the service are drawn whole: "##" in them is text.
#include "ui/widgets.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

#include "unit/ui/headless.h"

namespace {

// The toolkit's own font (ASCII), without a window.
class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    test_ui::create_headless_context();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("page");
  }
  void TearDown() override {
    ImGui::End();
    ImGui::EndFrame();
    ImGui::DestroyContext();
  }

  // Glyphs drawn into the page since `from` (vertex index): every glyph is
  // one quad textured from the atlas; fills use the white pixel.
  static int glyphs_since(int from) {
    const ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    int textured = 0;
    for (int i = from; i < dl->VtxBuffer.Size; ++i) {
      const ImVec2 uv = dl->VtxBuffer[i].uv;
      if (uv.x != white.x || uv.y != white.y) ++textured;
    }
    return textured / 4;
  }
  static int vertices() { return ImGui::GetWindowDrawList()->VtxBuffer.Size; }
};

struct Label {
  const char* text;
  int glyphs;  // printed characters, spaces excluded
};
const Label kLabels[] = {{"ab##cd", 6}, {"x###y", 5}, {"##", 2}, {"plain", 5}};

TEST_F(Widgets, ASelectableShowsItsWholeText) {
  for (const Label& l : kLabels) {
    SCOPED_TRACE(l.text);
    const int from = vertices();
    ui::literal_selectable(l.text, false);
    EXPECT_EQ(glyphs_since(from), l.glyphs);
  }
}

TEST_F(Widgets, AComboShowsItsWholePreview) {
  for (const Label& l : kLabels) {
    SCOPED_TRACE(l.text);
    ImGui::PushID(l.text);
    const int from = vertices();
    if (ui::begin_literal_combo("##combo", l.text)) ImGui::EndCombo();
    EXPECT_EQ(glyphs_since(from), l.glyphs);
    ImGui::PopID();
  }
}

TEST_F(Widgets, SelectablesWithTheSameTextBeforeTheMarkerAreTwoItems) {
  // "a##1" and "a##2" would be told apart by the toolkit too; "x###id" and
  // "y###id" would be one item. Each text is its own ID here.
  const ImGuiID before = ImGui::GetItemID();
  ui::literal_selectable("x###id", false);
  const ImGuiID first = ImGui::GetItemID();
  ui::literal_selectable("y###id", false);
  const ImGuiID second = ImGui::GetItemID();
  EXPECT_NE(first, before);
  EXPECT_NE(first, second);
}

}  // namespace
