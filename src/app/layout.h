#pragma once
// Geometry the views compute, kept here so it can be checked without drawing.
#include <algorithm>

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

// Width of the consent gate's cards and controls.
inline float gate_content_width(float available) { return std::min(available - 48.0f, 560.0f); }

// Side panel of the normal layout.
inline constexpr float kSideNavWidth = 212.0f;

}  // namespace app
