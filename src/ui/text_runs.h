#pragma once
// Labels whose text may hold characters outside the 16-bit range the font
// atlas covers. The text itself stays exact; the view draws the party popper
// as a small drawn icon and leaves other such characters out.
#include <imgui.h>

#include <string_view>

namespace ui {

// One label at the current font in `colour`; line breaks start new lines.
void text_with_icons(std::string_view text, ImU32 colour);

}  // namespace ui
