// The frame of a headless view test against the training-service stand-in:
// a settings folder of its own, the real fonts, a program state pointed at
// the stand-in, and frames run until a condition holds; for the pages, the
// text a settled frame drew.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/shell/frame_logic.h"
#include "config/config.h"
#include "e2e/standin_process.h"
#include "ui/shell/pages.h"
#include "ui/theme.h"
#include "unit/ui/drawn_text.h"
#include "unit/ui/headless.h"

namespace e2e {

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin.ok()) << standin.error();
    char tmpl[] = "/tmp/vm-views-e2e-XXXXXX";
    dir = ::mkdtemp(tmpl);
    ::setenv("VELMOR_CONFIG_DIR", dir.c_str(), 1);
    window = test_ui::create_context_with_fonts();
    ASSERT_NE(window, nullptr);
    ImGui::GetIO().DisplaySize = ImVec2(1028, 680);  // the page area of the default window
    ImGui::GetIO().DeltaTime = 1.0f / 20.0f;
    ui::apply_theme(ImGui::GetStyle());
  }
  void TearDown() override {
    if (window) test_ui::destroy_context_with_fonts();
    ::unsetenv("VELMOR_CONFIG_DIR");
    std::filesystem::remove_all(dir);
  }

  app::AppState make_state() {
    config::Config cfg = config::default_config();
    cfg.server = "custom";
    cfg.custom_http = standin.base_url();
    cfg.law_confirmed = true;
    return app::make_app_state(cfg, false, nullptr);
  }

  // One frame as the window runs it.
  virtual void frame(app::AppState& s) = 0;

  bool run_until(app::AppState& s, const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      frame(s);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  StandinProcess standin;
  std::string dir;
  app::WindowRef window;
};

// A view test of the pages: each frame is the frame step, then the page.
class PageViewTest : public ViewTest {
 protected:
  void frame(app::AppState& s) override {
    app::shell::run_frame_prelude(s, app::shell::FrameKeys{}, false);
    test_ui::draw_in_panel("##central", [&] { ui::shell::draw_page(s); });
  }

  // Frames until every character drawn is in the atlas and the panels
  // settled; then the text each panel whose name holds `part` drew in the
  // last one (every panel's for an empty part).
  std::string settled_text(app::AppState& s, const char* part) {
    test_ui::draw_until_glyphs_held(*window, [&] { frame(s); });
    frame(s);
    std::string text;
    for (const ImGuiWindow* w : GImGui->Windows)
      if (w->LastFrameActive == ImGui::GetFrameCount() && std::strstr(w->Name, part))
        text += test_ui::drawn_text(*w->DrawList);
    return text;
  }
};

}  // namespace e2e
