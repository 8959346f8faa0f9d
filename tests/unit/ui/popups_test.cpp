// Pop-ups, tooltips and sliders with the real fonts, drawn without a window
// in a page panel like the program's (no window padding of its own): every
// glyph of a combo's entries and of a tooltip shows whole, the tooltip stays
// inside the window, a slider's digits and a chosen entry's text take the
// colour that reads on what lies under them, and a smaller label stands on
// the baseline of the larger text before it.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "app/colour.h"
#include "app/window_handle.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "unit/ui/headless.h"

namespace {

const char* const kEntries[] = {"教学口径 v1(全桌通用·100bb·无前注)", "gjpqy (Ägypten) · 外部口径 v2"};

struct Glyph {
  ImRect quad;
  ImVec4 clip;
  ImU32 colour;
};

class Popups : public ::testing::TestWithParam<ImVec2> {
 protected:
  void SetUp() override {
    window = test_ui::create_context_with_fonts();
    ASSERT_NE(window, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = GetParam();
    io.DeltaTime = 1.0f / 60.0f;
    ui::apply_theme(ImGui::GetStyle());
    // Borders drawn with the white pixel too: only glyphs are textured.
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;
  }
  void TearDown() override { test_ui::destroy_context_with_fonts(); }

  // One frame of `body` in a page panel filling the display.
  void frame(const std::function<void()>& body) { test_ui::draw_in_panel("##page", body); }

  // Frames until every character drawn is in the atlas (at most a few rebuilds).
  void settle(const std::function<void()>& body) {
    test_ui::draw_until_glyphs_held(*window, [&] { frame(body); });
  }

  void click_at(ImVec2 at, const std::function<void()>& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame(body);
    io.MouseDown[0] = true;
    frame(body);
    io.MouseDown[0] = false;
    frame(body);
  }

  // The glyph quads a window drew, each with the clip rectangle it is drawn in.
  static std::vector<Glyph> glyphs_of(const ImGuiWindow* w) {
    std::vector<Glyph> out;
    const ImDrawList* dl = w->DrawList;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
      // Each glyph is one quad: six indices over four vertices.
      for (unsigned int i = 0; i + 6 <= cmd.ElemCount; i += 6) {
        ImRect quad(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
        bool textured = true;
        ImU32 colour = 0;
        for (unsigned int k = 0; k < 6; ++k) {
          const ImDrawVert& v = dl->VtxBuffer[static_cast<int>(cmd.VtxOffset + dl->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])];
          if (v.uv.x == white.x && v.uv.y == white.y) textured = false;
          quad.Add(v.pos);
          colour = v.col;
        }
        if (textured) out.push_back({quad, cmd.ClipRect, colour});
      }
    }
    return out;
  }
  static bool inside(const ImRect& r, const ImVec4& clip) {
    return r.Min.x >= clip.x && r.Min.y >= clip.y && r.Max.x <= clip.z && r.Max.y <= clip.w;
  }

  // A combo of the two entries, the first chosen, opened with a click: its
  // pop-up, or null when none is open.
  const ImGuiWindow* open_calibre_combo() {
    const auto body = [] {
      ImGui::SetCursorPos(ImVec2(40, 90));
      ImGui::SetNextItemWidth(330.0f);
      if (ui::begin_literal_combo("##calibre", kEntries[0])) {
        for (const char* e : kEntries) ui::literal_selectable(e, e == kEntries[0]);
        ImGui::EndCombo();
      }
    };
    settle(body);
    click_at(ImVec2(200, 100), body);
    settle(body);
    const ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    return popup && popup->Active ? popup : nullptr;
  }

  app::WindowRef window;
};

TEST_P(Popups, EveryComboEntryShowsWhole) {
  const ImGuiWindow* popup = open_calibre_combo();
  ASSERT_NE(popup, nullptr);
  const std::vector<Glyph> glyphs = glyphs_of(popup);
  ASSERT_GE(glyphs.size(), 40u);
  for (const Glyph& g : glyphs) {
    EXPECT_TRUE(inside(g.quad, g.clip)) << "glyph " << g.quad.Min.x << "," << g.quad.Min.y << " - " << g.quad.Max.x << ","
                                        << g.quad.Max.y << " clipped at y " << g.clip.y << " - " << g.clip.w;
  }
}

TEST_P(Popups, ATooltipIsPaddedAndInsideTheWindow) {
  const std::string text =
      "该桶采取此动作的频率 42.0%——颜色越绿频率越高;桶级近似,非单手最优 (gjpqy)\n第二行:在窗口右下角也整块可见";
  const ImVec2 display = GetParam();
  for (const ImVec2 mouse : {ImVec2(display.x - 20, 120), ImVec2(display.x - 5, display.y - 5), ImVec2(10, 10)}) {
    SCOPED_TRACE(testing::Message() << "pointer at " << mouse.x << "," << mouse.y);
    ImGui::GetIO().MousePos = mouse;
    const auto body = [&] { ui::wrapped_tooltip(text); };
    settle(body);
    frame(body);
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tip->Active);
    const ImRect r = tip->Rect();
    EXPECT_GE(r.Min.x, ui::kTooltipMargin);
    EXPECT_GE(r.Min.y, ui::kTooltipMargin);
    EXPECT_LE(r.Max.x, display.x - ui::kTooltipMargin);
    EXPECT_LE(r.Max.y, display.y - ui::kTooltipMargin);
    // The pointer is not under it.
    EXPECT_FALSE(r.Contains(mouse));
    const std::vector<Glyph> glyphs = glyphs_of(tip);
    ASSERT_GE(glyphs.size(), 40u);
    ImRect text_box(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
    for (const Glyph& g : glyphs) {
      EXPECT_TRUE(inside(g.quad, g.clip));
      text_box.Add(g.quad);
    }
    // Padded: the glyphs keep the padding from every edge.
    EXPECT_GE(text_box.Min.x - r.Min.x, ui::kTooltipPadding.x - 1.0f);
    EXPECT_GE(r.Max.x - text_box.Max.x, ui::kTooltipPadding.x - 1.0f);
    EXPECT_GE(text_box.Min.y - r.Min.y, ui::kTooltipPadding.y - 1.0f);
    EXPECT_GE(r.Max.y - text_box.Max.y, ui::kTooltipPadding.y - 1.0f);
  }
}

TEST_P(Popups, SliderDigitsTakeTheColourThatReadsOnWhatIsUnderThem) {
  float value = 1.0f;
  const float lo = 0.0f, hi = 2.0f;
  ImRect frame_rect;
  const auto body = [&] {
    ImGui::SetCursorPos(ImVec2(40, 40));
    ImGui::SetNextItemWidth(60.0f);
    ui::value_slider("##s", ImGuiDataType_Float, &value, &lo, &hi, ui::SliderFace{"%.2f", std::nullopt, 0.0f});
    frame_rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  };
  settle(body);
  struct State {
    const char* what;
    bool over, down;
    app::SliderState state;
  };
  const State states[] = {{"at rest", false, false, app::SliderState::Rest},
                          {"under the pointer", true, false, app::SliderState::Hovered},
                          {"dragged", true, true, app::SliderState::Dragged}};
  for (const State& s : states) {
    SCOPED_TRACE(s.what);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = s.over ? frame_rect.GetCenter() : ImVec2(500, 500);
    io.MouseDown[0] = s.down;
    frame(body);
    frame(body);
    const app::SliderLook look = app::slider_look(s.state);
    const std::vector<Glyph> glyphs = glyphs_of(ImGui::FindWindowByName("##page"));
    int on_grab = 0, on_frame = 0;
    for (const Glyph& g : glyphs) {
      // The digits are drawn once per region of colour, each time clipped
      // to that region: the quads left are the parts that show.
      if (!frame_rect.Contains(g.quad.GetCenter())) continue;
      if (g.colour == ui::to_u32(look.text_on_grab) && g.colour != ui::to_u32(look.text_on_frame)) ++on_grab;
      if (g.colour == ui::to_u32(look.text_on_frame)) ++on_frame;
      EXPECT_TRUE(g.colour == ui::to_u32(look.text_on_frame) || g.colour == ui::to_u32(look.text_on_grab));
    }
    EXPECT_GT(on_frame, 0);
    // At 1.00 of 0..2 the grab sits in the middle, under the digits.
    if (s.state == app::SliderState::Dragged) {
      EXPECT_GT(on_grab, 0);
    }
    io.MouseDown[0] = false;
    frame(body);
  }
}

TEST_P(Popups, TheChosenEntryReadsOnItsFill) {
  const ImGuiWindow* popup = open_calibre_combo();
  ASSERT_NE(popup, nullptr);
  // What the theme paints: the pop-up's fill, the plain text, the selection.
  const ImGuiStyle& style = ImGui::GetStyle();
  const app::Rgba popup_fill = ui::from_vec4(style.Colors[ImGuiCol_PopupBg]);
  const app::Rgba plain = ui::from_vec4(style.Colors[ImGuiCol_Text]);
  const app::Rgba selection = ui::from_vec4(style.Colors[ImGuiCol_Header]);
  EXPECT_EQ(selection, app::palette::kSelectionFill);
  // The chosen entry's fill: the corners painted in the selection colour.
  ImRect fill(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
  const ImDrawList* dl = popup->DrawList;
  for (const ImDrawVert& v : dl->VtxBuffer) {
    if (v.col == ui::to_u32(selection)) fill.Add(v.pos);
  }
  ASSERT_LT(fill.Min.x, fill.Max.x) << "no fill under the chosen entry";
  EXPECT_GT(fill.GetWidth(), 200.0f);
  const app::Rgba under_chosen = app::blend_over(selection, popup_fill);
  int chosen = 0, other = 0;
  for (const Glyph& g : glyphs_of(popup)) {
    if (fill.Contains(g.quad.GetCenter())) {
      ++chosen;
      EXPECT_GE(app::contrast_ratio(ui::from_vec4(ImGui::ColorConvertU32ToFloat4(g.colour)), under_chosen), 4.5);
    } else {
      ++other;
      EXPECT_EQ(g.colour, ui::to_u32(plain));
    }
  }
  EXPECT_GT(chosen, 10);
  EXPECT_GT(other, 10);
  // The theme's grey would have read at about 2.3:1 there.
  EXPECT_LT(app::contrast_ratio(plain, under_chosen), 2.5);
}

TEST_P(Popups, ASmallerLabelStandsOnTheBaselineOfTheTextBeforeIt) {
  float next_y = 0.0f, next_y_alone = 0.0f;
  const auto body = [&] {
    ImGui::SetCursorPos(ImVec2(40, 60));
    ui::strong_label("AKs", 19.0f);
    ui::label_on_baseline("AK 开池 · 加注 90%", 12.5f, app::palette::kMuted, 19.0f);
    next_y = ImGui::GetCursorPosY();
    ui::strong_label("next line", 14.0f);
    ImGui::SetCursorPos(ImVec2(440, 60));
    ui::strong_label("AKs", 19.0f);
    next_y_alone = ImGui::GetCursorPosY();
  };
  settle(body);
  frame(body);
  // The line below starts where it would under the larger text alone.
  EXPECT_FLOAT_EQ(next_y, next_y_alone);
  const std::vector<Glyph> glyphs = glyphs_of(ImGui::FindWindowByName("##page"));
  // The glyphs in drawing order: "AKs" at 19, then "AK…" at 12.5. The foot
  // of an "A" is on the baseline (less the same padding at both sizes).
  ASSERT_GE(glyphs.size(), 8u);
  const Glyph& big_a = glyphs[0];
  const Glyph& small_a = glyphs[3];
  EXPECT_GT(big_a.quad.GetHeight(), small_a.quad.GetHeight() + 3.0f);
  EXPECT_NEAR(big_a.quad.Max.y, small_a.quad.Max.y, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, Popups, ::testing::Values(ImVec2(1240, 680), ImVec2(980, 600)));

}  // namespace
