#pragma once
// A small save-file dialog drawn with the toolkit: a path field that starts
// at the suggested file, "保存" and "取消". Its state lives in the page state.
#include <optional>
#include <string>

#include "app/solver/page_state.h"

namespace ui::solver {

// Draws the dialog while open; gives the chosen path in the frame of "保存".
// A cancel closes it and gives nothing.
std::optional<std::string> draw_save_dialog(app::solver::ExportDialog& dialog);

}  // namespace ui::solver
