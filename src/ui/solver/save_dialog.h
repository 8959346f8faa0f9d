#pragma once
// A small save-file dialog drawn with the toolkit: a path field that starts
// at a suggested file in the home folder, "保存" and "取消".
#include <optional>
#include <string>
#include <string_view>

namespace ui::solver {

struct SaveDialog {
  bool open_requested = false;
  bool open = false;
  std::string title;
  std::string path;
};

// The home folder joined with the suggested name (the current folder when
// HOME is unset).
std::string default_save_path(std::string_view suggested_name);
void open_save_dialog(SaveDialog& dialog, std::string_view title, std::string_view suggested_name);
// Draws the dialog while open; gives the chosen path in the frame of "保存".
// A cancel closes it and gives nothing.
std::optional<std::string> draw_save_dialog(SaveDialog& dialog);

}  // namespace ui::solver
