#pragma once
// A frame's draw data as bytes, so that two frames can be compared: equal
// bytes paint equal pixels (with the same font texture).
#include <imgui.h>

#include <vector>

namespace ui {

// Everything that decides the pixels of a frame: the framebuffer size and
// the draw data, field by field (never padding). `out` is reused.
void draw_bytes(const ImDrawData* data, int fb_width, int fb_height, std::vector<unsigned char>& out);

}  // namespace ui
