#pragma once
// A GUI context without a window, for tests of the views: a display, a frame
// time, no settings file. Built with `atlas` (the toolkit's own font when none).
#include <imgui.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/window_handle.h"
#include "ui/fonts.h"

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

// The same with the program's own first atlas, built from the system's font
// files; the returned handle takes the rebuilds' repaint requests. Null when
// no atlas could be built (no context then).
inline app::WindowRef create_context_with_fonts() {
  ImFontAtlas* atlas = ui::build_font_atlas();
  if (!atlas) return nullptr;
  create_headless_context(atlas);
  auto window = std::make_shared<app::WindowHandle>();
  ui::use_font_atlas(ImGui::GetIO(), window);
  return window;
}

// Ends a context made by create_context_with_fonts. A context does not own
// the atlas it was given: the one in use (the first or a rebuilt one) goes too.
inline void destroy_context_with_fonts() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImGui::DestroyContext();
  IM_DELETE(atlas);
}

// Waits for a rebuild's repaint request, then swaps the rebuilt atlas in.
inline bool swap_in_when_rebuilt(app::WindowHandle& window) {
  for (int i = 0; i < 1000 && !window.take_repaint(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ui::swap_in_rebuilt_atlas(ImGui::GetIO());
}

// One frame of `body` in a window `name` filling the display, without
// padding, as the program's page panel.
inline void draw_in_panel(const char* name, const std::function<void()>& body) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  body();
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::Render();
}

// Frames, each built by `frame`, until every character drawn is in the
// atlas (at most a few rebuilds, each swapped in once `window` is asked to repaint).
inline void draw_until_glyphs_held(app::WindowHandle& window, const std::function<void()>& frame) {
  for (int round = 0; round < 5; ++round) {
    frame();
    frame();
    if (!ui::take_glyphs_awaited()) return;
    ui::start_due_rebuild();
    swap_in_when_rebuilt(window);
  }
}

}  // namespace test_ui
