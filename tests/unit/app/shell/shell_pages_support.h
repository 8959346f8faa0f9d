/*
 * SetUp puts the folder, the environment variable, the start hook and the clock in place before
 * the first reset, which builds the app without a login. A test calls reset again to choose the
 * login state and moves time with advance.
 */
#pragma once
// A state for the navigation, page and dialog tests: a private settings
// folder, a hand-driven clock, and REST starts recorded instead of run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "api/workers.h"
#include "app/app_state.h"
#include "config/config.h"
#include "util/file.h"

namespace app::testing {

class ShellState : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and a random number keep test processes that run side by side out of each
    // other's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("vm-shell-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
    ::setenv("VELMOR_CONFIG_DIR", dir_.c_str(), 1);
    // The hook captures this, so TearDown must clear it before the fixture is destroyed.
    api::testing::set_start_hook([this](api::ApiOp op) {
      started.push_back(op);
      return true;
    });
    now_ = std::make_shared<Instant>(Instant{} + std::chrono::seconds(1000));
    reset(false);
  }
  void TearDown() override {
    api::testing::set_start_hook(nullptr);
    ::unsetenv("VELMOR_CONFIG_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void reset(bool login) {
    config::Config c = config::default_config();
    c.law_confirmed = true;
    if (login) c.token = config::TokenSave{"tok", "guest", "pseudo-1", std::nullopt};
    // The app's clock holds its own share of the pointer, so it sees what advance writes.
    auto now = now_;
    app = make_app_state(std::move(c), false, nullptr, [now] { return *now; });
    started.clear();
  }
  void advance(std::chrono::nanoseconds d) { *now_ += d; }
  std::string saved_settings() const { return util::read_file(dir_ / "config.json").value_or(""); }
  std::filesystem::path sessions() const { return dir_ / "sessions"; }

  AppState app;
  std::vector<api::ApiOp> started;
  std::filesystem::path dir_;
  std::shared_ptr<Instant> now_;
};

}  // namespace app::testing
