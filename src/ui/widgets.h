#pragma once
// Shared widgets. They draw into the current window at the cursor; the
// toolkit has one text colour (the labels' grey), so each widget carries the
// colours of its own texts.
#include <imgui.h>

#include <optional>
#include <string_view>

#include "app/colour.h"

namespace ui {

// Labels.
void label(std::string_view text, float size, app::Rgba colour);
void strong_label(std::string_view text, float size);  // the theme's strong text colour
// A one-line label after the item before it on its line, standing on the
// baseline of that item's text, `lead_size` large.
void label_on_baseline(std::string_view text, float size, app::Rgba colour, float lead_size);
// Wraps at spaces and between Chinese characters (never before closing
// punctuation), so Chinese text without spaces fills its lines.
void wrapped_label(std::string_view text, float size, app::Rgba colour, float wrap_width);

// A tooltip with the text as it is (never read as a format), wrapped like
// a wrapped label at `wrap_em` times the font size, padded, and kept wholly
// inside the window beside the pointer.
void wrapped_tooltip(std::string_view text, float wrap_em = 30.0f);
inline const ImVec2 kTooltipPadding{10.0f, 7.0f};
inline constexpr float kTooltipMargin = 8.0f;  // from the window's edges

// Widgets whose text may come from a file or the service: the text is drawn
// exactly as given ("##" in it is text, not the toolkit's ID marker), and the
// widget's ID is made from all of the text under the current ID stack.
// A selectable of `size` (width 0: the available width; height 0: the
// text's); true when clicked. Its fill and its text's colour follow
// app::choice_look, the current text colour being its own: a chosen entry
// reads on its fill.
bool literal_selectable(std::string_view text, bool selected, ImVec2 size = ImVec2(0.0f, 0.0f));
// A combo box whose closed face shows `preview`; the same contract as
// ImGui::BeginCombo (EndCombo only when it returns true). Its pop-up holds
// literal selectables.
bool begin_literal_combo(const char* id, std::string_view preview);
inline constexpr float kComboPaddingY = 6.0f;  // above and below the entries
// The height a line of the current font's glyphs takes: its accents and
// descenders reach past the font size.
float glyph_line_height();

// A horizontal slider over [lo, hi] at the next item width. Its text (the
// value in `format`, or `text` when given, at `text_size` or the current
// font) stays readable in every state: where the grab lies under it, it
// takes the colour that reads on the grab. `format` also rounds the value
// and serves Ctrl+click typing unless `flags` hold NoInput. True when the
// value changed.
struct SliderFace {
  const char* format = "%d";
  std::optional<std::string_view> text;
  float text_size = 0.0f;
};
bool value_slider(const char* id, ImGuiDataType type, void* value, const void* lo, const void* hi, const SliderFace& face,
                  ImGuiSliderFlags flags = 0);

// Text fields' colours and frame on the dark cards, while it lives.
struct FieldStyle {
  FieldStyle();
  ~FieldStyle();
  FieldStyle(const FieldStyle&) = delete;
  FieldStyle& operator=(const FieldStyle&) = delete;
};

// Vertical space in points on top of the item spacing: neighbours end up
// px + spacing apart.
void vspace(float px);

// Buttons: minimum width = fraction x the width still available; true in the
// frame in which the button was clicked. The text may be empty.
bool primary_button(std::string_view text, float fraction);
bool secondary_button(std::string_view text, float fraction);
bool danger_button(std::string_view text, float fraction);

struct ButtonStyle {
  app::Rgba fill;
  std::optional<app::Rgba> border;  // none: the theme's border on hover only
  app::Rgba text;
  float text_size = 14.0f;
  float height = 32.0f;
  float rounding = 9.0f;
};
// A framed button with its own colours, at least `min_width` wide.
bool styled_button(std::string_view text, float min_width, const ButtonStyle& style, bool enabled = true);
// A styled button's size, and the width its text needs with its padding.
ImVec2 button_size(std::string_view text, float min_width, const ButtonStyle& style);
float button_natural_width(std::string_view text, const ButtonStyle& style);
// The styles of the three shared buttons.
ButtonStyle primary_button_style();
ButtonStyle secondary_button_style();
ButtonStyle danger_button_style();

// Page header: 18 px above, the title row and the subtitle in the page
// column, 8 px below.
void page_header(std::string_view title, std::string_view subtitle, std::optional<std::string_view> badge);
void draw_page_title_badge(std::string_view title, std::optional<std::string_view> badge);

void draw_statement_card(float width, std::string_view title, std::string_view body);
void draw_stat_cell(std::string_view value, std::string_view caption);

}  // namespace ui
