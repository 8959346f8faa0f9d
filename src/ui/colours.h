#pragma once
// Plain colours of the logic layer as the toolkit's colour types.
#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "app/colour.h"

namespace ui {

inline ImU32 to_u32(app::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
inline ImVec4 to_vec4(app::Rgba c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }
inline app::Rgba from_vec4(const ImVec4& v) {
  auto channel = [](float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return app::Rgba{channel(v.x), channel(v.y), channel(v.z), channel(v.w)};
}

}  // namespace ui
