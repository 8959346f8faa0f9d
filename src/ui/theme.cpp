#include "ui/theme.h"

#include "app/colour.h"
#include "ui/colours.h"

namespace ui {

using namespace app::palette;

void apply_theme(ImGuiStyle& style) {
  ImGui::StyleColorsDark(&style);
  ImVec4* c = style.Colors;

  // Plain text without a colour of its own is the toolkit's grey; widgets
  // that show strong or light text set it themselves.
  c[ImGuiCol_Text] = to_vec4(kLabelGrey);
  c[ImGuiCol_TextDisabled] = to_vec4(app::rgb(100, 100, 100));

  c[ImGuiCol_WindowBg] = to_vec4(kBg);      // panels without a fill of their own
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = to_vec4(kPanel);    // floating windows and pop-ups
  c[ImGuiCol_Border] = to_vec4(kBorder);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);

  // Recessed areas: text fields, scroll-bar tracks.
  c[ImGuiCol_FrameBg] = to_vec4(kBgDeep);
  c[ImGuiCol_FrameBgHovered] = to_vec4(kBgDeep);
  c[ImGuiCol_FrameBgActive] = to_vec4(kBgDeep);
  c[ImGuiCol_ScrollbarBg] = to_vec4(kBgDeep);

  // Selection: accent green at 35 %. Selected entries draw their own fill
  // and text (ui::literal_selectable), the text readable on the fill.
  c[ImGuiCol_TextSelectedBg] = to_vec4(kSelectionFill);
  c[ImGuiCol_Header] = to_vec4(kSelectionFill);
  c[ImGuiCol_HeaderHovered] = to_vec4(kRaised);
  c[ImGuiCol_HeaderActive] = to_vec4(kGreenPressed);
  c[ImGuiCol_NavHighlight] = to_vec4(kGreen);

  // Interactive widgets: at rest and hovered on the raised colour, pressed green.
  c[ImGuiCol_Button] = to_vec4(kRaised);
  c[ImGuiCol_ButtonHovered] = to_vec4(kRaised);
  c[ImGuiCol_ButtonActive] = to_vec4(kGreenPressed);
  c[ImGuiCol_CheckMark] = to_vec4(kText);
  // The grabs value_slider draws, for any slider of the toolkit's own too.
  c[ImGuiCol_SliderGrab] = to_vec4(app::slider_look(app::SliderState::Rest).grab);
  c[ImGuiCol_SliderGrabActive] = to_vec4(app::slider_look(app::SliderState::Dragged).grab);

  c[ImGuiCol_Separator] = to_vec4(app::rgb(60, 60, 60));
  c[ImGuiCol_SeparatorHovered] = to_vec4(app::rgb(150, 150, 150));
  c[ImGuiCol_SeparatorActive] = to_vec4(kGreen);

  style.ItemSpacing = ImVec2(10.0f, 8.0f);
  style.FrameRounding = 2.0f;
  style.GrabRounding = 2.0f;
  style.WindowRounding = 6.0f;
  style.PopupRounding = 6.0f;
  style.ChildRounding = 6.0f;
  style.WindowBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  style.FrameBorderSize = 0.0f;
  style.ScrollbarRounding = 6.0f;
}

}  // namespace ui
