#pragma once
// The page dispatch drawn without a window, with the real fonts, over an
// app whose sessions are recorded (app::testing::SessionHarness): one frame
// is the page in a panel filling the display, without padding, as the
// program's page panel.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>

#include "app/window_handle.h"
#include "ui/shell/pages.h"
#include "ui/theme.h"
#include "unit/app/session_test_support.h"
#include "unit/ui/headless.h"

namespace test_ui {

class PageHarness : public app::testing::SessionHarness {
 protected:
  void SetUp() override {
    SessionHarness::SetUp();
    window = create_context_with_fonts();
    ASSERT_NE(window, nullptr);
    ImGui::GetIO().DisplaySize = ImVec2(1028, 680);
    ImGui::GetIO().DeltaTime = 1.0f / 20.0f;
    ui::apply_theme(ImGui::GetStyle());
  }
  void TearDown() override {
    if (window) destroy_context_with_fonts();
    SessionHarness::TearDown();
  }

  // One frame of the page dispatch.
  void draw() {
    draw_in_panel("##central", [this] { ui::shell::draw_page(app); });
  }

  // Frames, each built by `frame`, until every character drawn is in the atlas.
  void draw_until_glyphs_held(const std::function<void()>& frame) { test_ui::draw_until_glyphs_held(*window, frame); }

  // The window (a panel) whose id contains `part` drawn in the last frame, or null.
  static const ImGuiWindow* drawn_window(const char* part) {
    for (const ImGuiWindow* w : GImGui->Windows) {
      if (w->LastFrameActive == ImGui::GetFrameCount() && std::strstr(w->Name, part)) return w;
    }
    return nullptr;
  }
  static bool drawn(const char* part) { return drawn_window(part) != nullptr; }

  app::WindowRef window;
};

}  // namespace test_ui
