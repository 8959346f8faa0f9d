#pragma once
// Painting at exact points, for views that place their own shapes: texts
// anchored at a point, colours with the style alpha, and a button of exact
// size painted by hand.
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/colour.h"
#include "app/geometry.h"

namespace ui {

enum class HAlign : uint8_t { Left, Centre, Right };
enum class VAlign : uint8_t { Top, Centre, Bottom };
// One line of text anchored at `at`.
void paint_text(ImDrawList* dl, std::string_view text, float size, app::Vec2 at, HAlign h, VAlign v,
                app::Rgba colour);
float text_width(std::string_view text, float size);
// A colour with the current style alpha applied (a faded-out painter shows nothing).
ImU32 paint_colour(app::Rgba c);
inline ImVec2 to_imvec(app::Vec2 v) { return ImVec2(v.x, v.y); }

// A button of exactly `size` with its own colours; true when clicked.
struct FixedButtonStyle {
  app::Rgba fill;
  std::optional<app::Rgba> border;
  float border_width = 1.0f;
  app::Rgba text;
  float text_size = 14.0f;
  float rounding = 8.0f;
};
bool fixed_button(const char* id, std::string_view text, ImVec2 size, const FixedButtonStyle& style,
                  bool enabled = true);
// A vertical separator line in the middle of `spacing` px of space, `height` high.
void vertical_separator(float spacing, float height);

}  // namespace ui
