#pragma once
// A GUI context without a window, for tests of the views: a display, a frame
// time, no settings file. Built with `atlas` (the toolkit's own font when none).
#include <imgui.h>

namespace test_ui {

inline void create_headless_context(ImFontAtlas* atlas = nullptr) {
  ImGui::CreateContext(atlas);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(800, 600);
  io.DeltaTime = 0.2f;
  if (!atlas) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
}

}  // namespace test_ui
