#pragma once
// Geometry the views compute, kept here so it can be checked without drawing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/geometry.h"

namespace app {

// The page column for an available width A: width W = A - 52 kept in
// [240, 1120], side margin M = max((A - W) / 2, 26).
struct PageColumn {
  float width = 0;
  float margin = 0;
};
inline PageColumn page_column(float available) {
  const float w = std::clamp(available - 52.0f, 240.0f, 1120.0f);
  return {w, std::max((available - w) / 2.0f, 26.0f)};
}

// Vertical space of `px` between two widgets that the toolkit already sets
// `spacing` apart: the space item is px - spacing tall, and for a px below
// the spacing it starts that much above the cursor, so the neighbours end up
// px + spacing apart whatever px is.
struct VSpaceItem {
  float lift = 0;    // the cursor goes up this much before the item
  float height = 0;  // the item's height
};
inline VSpaceItem vspace_item(float px, float spacing) {
  const float d = std::max(px, 0.0f) - spacing;
  return d >= 0.0f ? VSpaceItem{0.0f, d} : VSpaceItem{-d, 0.0f};
}

// Where an item `item` tall starts so that it sits centred on a line `line`
// tall (at the line's top when it is the taller one).
inline float centred_offset(float line, float item) { return std::max(0.0f, (line - item) * 0.5f); }

// How far below the top of a line of taller text a smaller text starts so
// that both stand on one baseline: the difference of their ascents.
inline float baseline_drop(float lead_ascent, float ascent) { return std::max(0.0f, lead_ascent - ascent); }

// A button's minimum width: its fraction of the width still available where
// it is drawn.
inline float button_min_width(float fraction, float available) {
  return std::max(0.0f, fraction) * std::max(0.0f, available);
}

// A row of buttons laid out left to right, `spacing` apart, in a region
// `row_width` wide: each takes its fraction of what the buttons before it and
// their gaps left, and never less than its text needs (`natural`). Two halves
// of 460 with a gap of 10 give 230, then half of the 220 left.
struct RowButtonWidth {
  float fraction = 0;
  float natural = 0;
};
inline std::vector<float> button_row_widths(float row_width, float spacing, const std::vector<RowButtonWidth>& buttons) {
  std::vector<float> widths;
  float available = row_width;
  for (const RowButtonWidth& b : buttons) {
    if (!widths.empty()) available -= spacing;
    const float w = std::max(button_min_width(b.fraction, available), b.natural);
    widths.push_back(w);
    available -= w;
  }
  return widths;
}

// The whole-pixel width of a table column that gives way in a row where the
// other columns and the gaps between them leave `room`: its `natural` width
// (rounded up, so it is never cut) while that fits, else the room (rounded
// down), never below `least` (rounded up). A text of 60.4 in a room of 100
// takes 61; in a room of 50.7, 50.
inline float give_way_width(float room, float natural, float least) {
  const float fit = std::min(std::ceil(natural), std::floor(room));
  return std::max(fit, std::ceil(least));
}

// Where a tooltip `size` large goes for the pointer at `mouse`: right of and
// below the pointer, on its other side where it would cross an edge of
// `window`, and kept `margin` inside the window (from its top-left corner
// when it is larger than that).
inline Vec2 place_tooltip(Vec2 mouse, Vec2 size, const Rect& window, float margin) {
  auto axis = [margin](float at, float after, float before, float len, float lo, float hi) {
    float p = at + after;
    if (p + len > hi - margin) p = at - before - len;
    return std::max(lo + margin, std::min(p, hi - margin - len));
  };
  return {axis(mouse.x, 16.0f, 8.0f, size.x, window.x0, window.x1), axis(mouse.y, 20.0f, 8.0f, size.y, window.y0, window.y1)};
}

// Width of the consent gate's cards and controls.
inline float gate_content_width(float available) { return std::min(available - 48.0f, 560.0f); }

// Side panel of the normal layout.
inline constexpr float kSideNavWidth = 212.0f;

}  // namespace app
