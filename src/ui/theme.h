#pragma once
// The program's dark appearance, applied once over the toolkit's dark style.
#include <imgui.h>

namespace ui {

// Padding inside every button (the toolkit's frame padding stays at its
// default for fields and check boxes).
inline const ImVec2 kButtonPadding{14.0f, 7.0f};

void apply_theme(ImGuiStyle& style);

}  // namespace ui
