// The frame of a headless view test against the training-service stand-in:
// a settings folder of its own, the real fonts, a program state pointed at
// the stand-in, and frames run until a condition holds.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "config/config.h"
#include "e2e/standin_process.h"
#include "ui/theme.h"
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

}  // namespace e2e
