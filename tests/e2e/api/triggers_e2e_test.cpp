// Pending marks and worker threads as the stand-in sees them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/shell/api_triggers.h"
#include "app/shell/reply_dispatch.h"
#include "config/config.h"
#include "e2e/standin_process.h"
#include "support/worker_waits.h"

using api::ApiOp;
using nlohmann::json;

using testsupport::thread_names;

namespace {

size_t count_requests(const e2e::StandinProcess& s, const std::string& target) {
  size_t n = 0;
  const json log = s.log();
  for (const auto& e : log["entries"])
    if (e.value("kind", "") == "http" && e.value("target", "") == target) ++n;
  return n;
}

}  // namespace

TEST(TriggersE2e, OneRequestPerMarkedOperationWhilePending) {
  e2e::StandinProcess standin;
  ASSERT_TRUE(standin.ok()) << standin.error();
  char tmpl[] = "/tmp/vm-trig-e2e-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  ::setenv("VELMOR_CONFIG_DIR", dir.c_str(), 1);

  auto guest = json::parse(standin.request("POST", "/api/v1/auth/guest", "{}").body);
  config::Config cfg = config::default_config();
  cfg.server = "custom";
  cfg.custom_http = standin.base_url();
  cfg.token = config::TokenSave{guest["token"], "guest", guest["user_id"], std::nullopt};
  app::AppState st = app::make_app_state(cfg, false, nullptr);

  for (const char* path : {"/api/v1/today", "/api/v1/rating"})
    standin.control("http/rules", {{"path", path}, {"delay_ms", 800}, {"times", 1}});
  app::shell::request_marked_op(st, ApiOp::Today);
  app::shell::request_marked_op(st, ApiOp::Today);
  app::shell::refresh_rating(st);
  app::shell::refresh_rating(st);
  // Long enough for the workers to start, yet well inside the 800 ms delay, so both threads are
  // still waiting and can be found by name.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto names = thread_names();
  EXPECT_TRUE(names.count("api-Today"));
  EXPECT_TRUE(names.count("api-Rating"));

  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Bounded by the deadline: a lost reply ends in the failed checks below, not in a hang.
  while (!st.in_flight.empty() && std::chrono::steady_clock::now() < until) {
    while (auto r = st.reply_rx.try_recv()) app::shell::apply_api_reply(st, std::move(*r));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(st.today);
  EXPECT_TRUE(st.rating_json);
  EXPECT_EQ(count_requests(standin, "/api/v1/today"), 1u);
  EXPECT_EQ(count_requests(standin, "/api/v1/rating"), 1u);

  // Applied: the next trigger sends again.
  EXPECT_TRUE(app::shell::request_marked_op(st, ApiOp::Today));
  until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count_requests(standin, "/api/v1/today") < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(count_requests(standin, "/api/v1/today"), 2u);

  ::unsetenv("VELMOR_CONFIG_DIR");
  std::filesystem::remove_all(dir);
}
