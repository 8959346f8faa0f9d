/*
 * Draws a modal path prompt whose state is kept by the caller between frames. A set open_requested
 * opens the popup, and later calls redraw it while `open` holds. The typed text is copied back
 * each frame, and the accepted path is returned in the one frame that closes the dialog.
 */
#include "ui/solver/save_dialog.h"

#include <imgui.h>

#include <array>
#include <cstring>

#include "ui/fonts.h"
#include "ui/widgets.h"

namespace ui::solver {

std::optional<std::string> draw_save_dialog(app::solver::ExportDialog& dialog) {
  const std::string popup_id = dialog.title + "##save_dialog";
  // OpenPopup and BeginPopupModal have to run under the same ID stack, so both stay in this
  // function and use the same popup_id.
  if (dialog.open_requested) {
    ImGui::OpenPopup(popup_id.c_str());
    dialog.open_requested = false;
    dialog.open = true;
  }
  if (!dialog.open) return std::nullopt;
  need_glyphs(dialog.title);
  std::optional<std::string> chosen;
  const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
  ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f), ImGuiCond_Appearing);
  if (ImGui::BeginPopupModal(popup_id.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    // The zeroed buffer and the copy of one byte less keep the text terminated; at most 4095 bytes
    // of a path are held.
    std::array<char, 4096> buf{};
    std::strncpy(buf.data(), dialog.path.c_str(), buf.size() - 1);
    need_glyphs(dialog.path);
    ImGui::SetNextItemWidth(480.0f);
    // Focus goes to the next widget, so this must stand directly before the input.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    const bool enter = ImGui::InputText("##save_path", buf.data(), buf.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    dialog.path = buf.data();
    vspace(6.0f);
    const bool save = secondary_button("保存", 0.0f) || enter;
    ImGui::SameLine();
    const bool cancel = secondary_button("取消", 0.0f) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    // An empty path is not accepted: the dialog stays open unless it is cancelled.
    if (save && !dialog.path.empty()) {
      chosen = dialog.path;
      dialog.open = false;
      ImGui::CloseCurrentPopup();
    } else if (cancel) {
      dialog.open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  } else {
    // The popup is no longer shown, so the flag follows it.
    dialog.open = false;
  }
  return chosen;
}

}  // namespace ui::solver
