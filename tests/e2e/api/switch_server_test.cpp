// Start-up requests and the server switch against two training-service stand-ins.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/shell/api_triggers.h"
#include "app/shell/reply_dispatch.h"
#include "config/config.h"
#include "e2e/standin_process.h"

using api::ApiOp;
using nlohmann::json;

namespace {

class SwitchE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    // mkdtemp writes the final name over the X's, so it needs a writable array and not a string
    // literal.
    char tmpl[] = "/tmp/vm-switch-e2e-XXXXXX";
    dir = ::mkdtemp(tmpl);
    ::setenv("VELMOR_CONFIG_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VELMOR_CONFIG_DIR");
    std::filesystem::remove_all(dir);
  }

  app::AppState make_state(const e2e::StandinProcess& s, std::optional<config::TokenSave> token) {
    config::Config cfg = config::default_config();
    cfg.server = "custom";
    cfg.custom_http = s.base_url();
    cfg.law_confirmed = true;
    cfg.token = std::move(token);
    return app::make_app_state(cfg, false, nullptr);
  }

  // Applies replies as the frame loop does until `done` holds.
  static bool drain_until(app::AppState& st, const std::function<bool()>& done,
                          std::chrono::seconds limit = std::chrono::seconds(15)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      while (auto r = st.reply_rx.try_recv()) app::shell::apply_api_reply(st, std::move(*r));
      // Asked after the waiting replies are applied, on the same thread, so done sees the state
      // they left.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  // "METHOD target bearer" of each request the stand-in received.
  static std::vector<std::string> requests_of(const e2e::StandinProcess& s) {
    std::vector<std::string> out;
    const json log = s.log();
    for (const auto& e : log["entries"])
      if (e.value("kind", "") == "http")
        out.push_back(e["method"].get<std::string>() + " " + e["target"].get<std::string>() +
                      (e["bearer"].get<bool>() ? " bearer" : ""));
    return out;
  }
  static bool has(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  }

  config::TokenSave guest_of(const e2e::StandinProcess& s) {
    auto r = s.request("POST", "/api/v1/auth/guest", "{}", {{"Content-Type", "application/json"}});
    json j = json::parse(r.body);
    // Removes this login from the log, so that the tests see only what the AppState sent.
    s.control("log/clear");
    return config::TokenSave{j["token"], "guest", j["user_id"], std::nullopt};
  }

  e2e::StandinProcess a, b;
  std::string dir;
};

}  // namespace

TEST_F(SwitchE2e, FreshStartLogsInAsGuestThenAsksForTheProfile) {
  app::AppState st = make_state(a, std::nullopt);
  app::shell::send_startup_requests(st);
  ASSERT_TRUE(drain_until(st, [&] { return st.me && st.baseline && st.client_versions; }));
  ASSERT_TRUE(st.config.token);
  auto seen = requests_of(a);
  EXPECT_TRUE(has(seen, "POST /api/v1/auth/guest"));
  EXPECT_TRUE(has(seen, "GET /api/v1/meta"));
  EXPECT_TRUE(has(seen, "GET /api/v1/baseline"));
  EXPECT_TRUE(has(seen, "GET /api/v1/me bearer"));
  EXPECT_TRUE(requests_of(b).empty());
}

TEST_F(SwitchE2e, LateReplyOfTheOldServiceIsStillApplied) {
  app::AppState st = make_state(a, guest_of(a));
  // The delay keeps the reply under way during the switch; times 1 limits it to this request.
  ASSERT_EQ(a.control("http/rules", {{"path", "/api/v1/today"}, {"delay_ms", 1500}, {"times", 1}}).value("ok", false),
            true);
  ASSERT_TRUE(app::shell::request_marked_op(st, ApiOp::Today));
  // Wait until the old service has the request, then switch.
  for (int i = 0; i < 500 && !has(requests_of(a), "GET /api/v1/today bearer"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // Set before the call, since switch_server is given only the name "custom".
  st.config.custom_http = b.base_url();
  app::shell::switch_server(st, "custom");
  // The switch drops the old mark although the old request is still waiting for its reply.
  EXPECT_FALSE(st.in_flight.contains(ApiOp::Today));
  EXPECT_TRUE(st.in_flight.contains(ApiOp::Me));
  ASSERT_FALSE(st.toasts.empty());
  EXPECT_EQ(st.toasts.back().text, "已切换环境:" + b.base_url());
  EXPECT_EQ(config::load_config().custom_http, b.base_url());  // saved

  // Only a can supply this value: the last check below shows that b was never asked for it.
  ASSERT_TRUE(drain_until(st, [&] { return st.today.has_value(); }));
  auto seen_b = requests_of(b);
  // The token was issued by a, so only the sending is checked here, not how b answers.
  EXPECT_TRUE(has(seen_b, "GET /api/v1/me bearer"));
  EXPECT_TRUE(has(seen_b, "GET /api/v1/meta"));
  EXPECT_FALSE(has(seen_b, "GET /api/v1/baseline"));
  EXPECT_FALSE(has(seen_b, "GET /api/v1/today bearer"));
}

TEST_F(SwitchE2e, WithoutLoginTheNewServiceGetsAGuestLogin) {
  app::AppState st = make_state(a, std::nullopt);
  st.config.custom_http = b.base_url();
  app::shell::switch_server(st, "custom");
  ASSERT_TRUE(drain_until(st, [&] { return st.config.token && st.client_versions; }));
  auto seen_b = requests_of(b);
  EXPECT_TRUE(has(seen_b, "POST /api/v1/auth/guest"));
  EXPECT_TRUE(has(seen_b, "GET /api/v1/meta"));
  // The profile is asked for only after the guest login has been stored.
  auto guest_at = std::find(seen_b.begin(), seen_b.end(), "POST /api/v1/auth/guest");
  auto me_at = std::find(seen_b.begin(), seen_b.end(), "GET /api/v1/me bearer");
  // The wait above ends once the token and the versions are there, so the profile request may not
  // have reached b yet; end() is therefore accepted.
  EXPECT_TRUE(me_at == seen_b.end() || me_at > guest_at);
  // No start-up requests were sent here, so an entry in a's log could come only from the switch.
  EXPECT_TRUE(requests_of(a).empty());
}
