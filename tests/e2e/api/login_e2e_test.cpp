// Logging in and renewing logins against the training-service stand-in, driven
// through the frame step as the program drives it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "api/deployment.h"
#include "api/login.h"
#include "app/app_state.h"
#include "app/practice/drills.h"
#include "app/practice/home.h"
#include "app/practice/session_control.h"
#include "app/practice/session_halt.h"
#include "app/practice/table_page.h"
#include "app/shell/api_triggers.h"
#include "app/shell/dialogs.h"
#include "app/shell/frame_logic.h"
#include "app/shell/login_flow.h"
#include "app/shell/nav.h"
#include "app/shell/page_rules.h"
#include "app/shell/reply_dispatch.h"
#include "app/shell/service_status.h"
#include "build_settings.h"
#include "config/config.h"
#include "e2e/standin_process.h"
#include "platform/platform.h"
#include "unit/api/stderr_capture.h"
#include "util/text.h"

using config::TokenSave;
using nlohmann::json;

namespace {

constexpr const char* kAuthKey = "sb_publishable_e2e_key_0123456789abcdefghijklm";

class LoginE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin.ok()) << standin.error();
    char tmpl[] = "/tmp/vm-login-e2e-XXXXXX";
    dir = ::mkdtemp(tmpl);
    ::setenv("VELMOR_CONFIG_DIR", dir.c_str(), 1);
    api::testing::override_hosted_auth(api::HostedAuth{standin.base_url(), kAuthKey});
    platform::set_open_url_hook([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    platform::set_open_url_hook(nullptr);
    api::testing::override_hosted_auth(std::nullopt);
    ::unsetenv("VELMOR_CONFIG_DIR");
    std::filesystem::remove_all(dir);
  }

  app::AppState make_state(std::optional<TokenSave> token, app::Clock clock = app::system_clock()) {
    config::Config cfg = config::default_config();
    cfg.server = "custom";
    cfg.custom_http = standin.base_url();
    cfg.law_confirmed = true;
    cfg.token = std::move(token);
    return app::make_app_state(cfg, false, nullptr, std::move(clock));
  }

  // Runs frames until `done` holds (or `limit` passes); `between` runs
  // after each frame (a program clock of the test's own moves there).
  bool run_until(app::AppState& s, const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(20), const std::function<void()>& between = {}) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      app::shell::run_frame_prelude(s, app::shell::FrameKeys{}, false);
      if (done()) return true;
      if (between) between();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::vector<std::string> toast_texts(const app::AppState& s) {
    std::vector<std::string> out;
    for (const auto& t : s.toasts) out.push_back(t.text);
    return out;
  }

  json http_paths() {
    json out = json::array();
    const json lg = standin.log();
    for (const auto& e : lg["entries"])
      if (e.value("kind", "") == "http") out.push_back(e);
    return out;
  }

  // The session messages of type `t` the stand-in received from entry `since` on.
  std::vector<json> ws_messages(uint64_t since, const std::string& t) {
    std::vector<json> out;
    const json frames = standin.log(since);
    for (const auto& e : frames["entries"]) {
      if (e.value("kind", "") != "ws_frame") continue;
      json frame = json::parse(e.value("text", ""), nullptr, false);
      if (frame.is_object() && frame.value("t", "") == t) out.push_back(std::move(frame));
    }
    return out;
  }

  config::Config saved() const { return config::load_config_file(std::filesystem::path(dir) / "config.json"); }

  e2e::StandinProcess standin{e2e::StandinOptions{1, true, true, {"--auth-key", kAuthKey}, ""}};
  std::string dir;
  std::vector<std::string> opened;
};

TEST_F(LoginE2e, FreshStartLogsInAsGuestAndStoresTheToken) {
  testhttp::StderrCapture err;
  app::AppState s = make_state(std::nullopt);
  app::shell::send_startup_requests(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me.has_value() && s.config.token.has_value(); }));
  err.restore();

  const TokenSave& t = *s.config.token;
  EXPECT_FALSE(t.token.empty());
  EXPECT_EQ(t.kind, "guest");
  EXPECT_TRUE(t.user_id.starts_with("pseudo-")) << t.user_id;
  EXPECT_EQ(s.me->user_id, t.user_id);
  EXPECT_EQ(saved().token, t);

  struct stat st {};
  ASSERT_EQ(::stat((dir + "/config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(err.text().find(t.token), std::string::npos) << "no token on the standard error stream";
  EXPECT_TRUE(toast_texts(s).empty());
}

TEST_F(LoginE2e, InvalidatedGuestTokenIsRenewedByANewGuestLogin) {
  app::AppState s = make_state(std::nullopt);
  app::shell::send_startup_requests(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me.has_value(); }));
  const std::string old_token = s.config.token->token;

  ASSERT_TRUE(standin.control("tokens/expire", {{"token", old_token}}).is_object());
  s.me.reset();
  s.toasts.clear();
  app::shell::refresh_profile(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me.has_value(); }));

  ASSERT_TRUE(s.config.token);
  EXPECT_NE(s.config.token->token, old_token);
  EXPECT_EQ(s.config.token->kind, "guest");
  EXPECT_EQ(saved().token, s.config.token);
  EXPECT_TRUE(s.guest_renewed_at);
  const auto texts = toast_texts(s);
  EXPECT_EQ(texts, (std::vector<std::string>{"登录状态已过期,正在以游客身份重新登录…", "已自动以游客身份重连 √"}));
}

// The stored guest token refused and the guest login that renews it failing
// once: it is sent again with the backoff until a login is stored, although
// the old profile is still held. Meanwhile the page and the footer say no
// login is held and no match starts; then 段位·进步 fills and a match starts
// with the new token.
TEST_F(LoginE2e, ARenewalThatFailsOnceIsSentAgainUntilALoginIsStored) {
  const json guest_path = {{"path", "/api/v1/auth/guest"}, {"times", 1}};
  const struct {
    const char* name;
    json rule;
    // While the failed guest login waits to be sent again: what the latest
    // reply says. A closed connection fails at once, so a refusal of the
    // page's old token may land after it and show that the service was reached.
    std::set<std::string_view> footers;
  } cases[] = {
      {"an error status", {{"status", 500}, {"code", "internal"}}, {"登录失败,稍后自动重试"}},
      {"a connection closed unanswered", {{"close", true}}, {"无法连接服务端", "登录失败,稍后自动重试"}},
      {"no answer until the time-out", {{"stall", true}}, {"无法连接服务端"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::AppState s = make_state(std::nullopt);
    app::shell::send_startup_requests(s);
    ASSERT_TRUE(run_until(s, [&] { return s.me && s.config.token && s.baseline; }));
    const TokenSave old = *s.config.token;
    const uint64_t since = standin.log()["next"].get<uint64_t>();
    ASSERT_TRUE(standin.control("tokens/expire", {{"all", true}}).is_object());
    json rule = guest_path;
    rule.update(c.rule);
    ASSERT_TRUE(standin.control("http/rules", rule).is_object());
    s.toasts.clear();

    app::shell::choose_nav_target(s, app::shell::Page::of(app::shell::PageKind::Progress));
    std::set<std::string_view> footers, loading;
    std::set<std::string> waiting;  // the page's line while the match waits for the login
    bool tried_start = false;
    ASSERT_TRUE(run_until(
        s,
        [&] {
          app::shell::progress_page_requests(s);
          if (!s.config.token) {
            footers.insert(app::shell::connection_line(s).text);
            loading.insert(app::shell::loading_text(s));
            if (!tried_start) {
              app::practice::start_table_game(s, 6);
              tried_start = true;
              EXPECT_FALSE(s.session) << "a match without a login";
            }
            if (auto line = app::practice::pending_start_line(s)) waiting.insert(*line);
          }
          return s.config.token && s.me && s.me->user_id != old.user_id && s.rating_history && s.benchmark &&
                 s.weekly && s.rating_json;
        },
        std::chrono::seconds(40)))
        << "not logged in again";
    EXPECT_TRUE(tried_start);
    EXPECT_TRUE(std::any_of(c.footers.begin(), c.footers.end(), [&](std::string_view f) { return footers.contains(f); }))
        << testing::PrintToString(footers);
    EXPECT_FALSE(footers.contains("服务端已连接"));
    EXPECT_EQ(loading, (std::set<std::string_view>{"等待登录服务端…"}));
    // The match pressed meanwhile went with the new login, once.
    ASSERT_TRUE(s.session);
    ASSERT_TRUE(run_until(s, [&] { return !ws_messages(since, "start_match").empty(); }));
    const std::vector<json> starts = ws_messages(since, "start_match");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["payload"].value("token", ""), s.config.token->token);
    app::practice::stop_session(s);
    EXPECT_EQ(app::shell::connection_line(s).text, "服务端已连接");
    EXPECT_EQ(saved().token, s.config.token);

    size_t guest_logins = 0;
    const json lg = standin.log(since);
    for (const auto& e : lg["entries"]) guest_logins += e.value("path", "") == "/api/v1/auth/guest";
    EXPECT_EQ(guest_logins, 2u) << "the failed one and the one sent again";
    const std::vector<std::string> texts = toast_texts(s);
    const auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "登录状态已过期,正在以游客身份重新登录…");
    EXPECT_LT(at("已自动以游客身份重连 √"), static_cast<long>(texts.size()));
    EXPECT_FALSE(waiting.empty()) << "the waiting match said nothing";
    for (const std::string& line : waiting) EXPECT_TRUE(line.ends_with("登录后自动开局")) << line;

  }
}

// 我的 → 清除本地数据 → 清除并生效 on a custom service drops the login but
// keeps the service: a guest login goes to it at once (the first one fails
// here), and a start pressed meanwhile waits with a line on its page, not a
// toast; the line says when the login failed and that it is tried again, and
// the start goes once with the new login. Leaving the page drops it. Nothing
// says a login is under way while none is.
TEST_F(LoginE2e, AfterClearingTheLocalDataAWaitingStartGoesWithTheNewLogin) {
  using app::shell::Page;
  using app::shell::PageKind;
  const struct {
    const char* name;
    std::function<void(app::AppState&)> press;
    const char* message;  // the session's first message
    std::string_view goes;
    Page page;  // where the start goes
    bool leave;
  } cases[] = {
      {"开始今天的训练", app::practice::start_or_return_to_table, "start_match", "登录后自动开局", Page::of(PageKind::Table),
       false},
      {"去专项·翻牌", [](app::AppState& a) { app::practice::start_home_drill(a, "flop"); }, "start_drill",
       "登录后自动开始练习", Page::of(PageKind::Drills), false},
      {"left for 范围表", app::practice::start_or_return_to_table, "start_match", "登录后自动开局",
       Page::of(PageKind::Charts), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::AppState s = make_state(std::nullopt);
    app::shell::send_startup_requests(s);
    ASSERT_TRUE(run_until(s, [&] { return s.me && s.config.token; }));
    const TokenSave old = *s.config.token;
    const uint64_t since = standin.log()["next"].get<uint64_t>();
    s.toasts.clear();
    s.page = Page::home();

    // The first guest login after clearing fails.
    ASSERT_TRUE(standin.control("http/rules", {{"path", "/api/v1/auth/guest"}, {"status", 500}, {"code", "internal"},
                                               {"times", 1}})
                    .is_object());
    app::shell::clear_local_data(s);
    EXPECT_FALSE(s.config.token);
    EXPECT_TRUE(s.in_flight.contains(api::ApiOp::Guest)) << "no guest login sent";
    // The service chosen stays: every login goes to the stand-in.
    EXPECT_EQ(s.config.server, "custom");
    EXPECT_EQ(s.config.custom_http, standin.base_url());
    EXPECT_EQ(saved().custom_http, standin.base_url());
    c.press(s);
    EXPECT_FALSE(s.session) << "a session without a login";
    if (c.leave) s.page = c.page;

    std::set<std::string> lines;
    bool said_under_way = false;  // a login said to be under way while none was
    ASSERT_TRUE(run_until(
        s,
        [&] {
          if (!s.config.token) {
            if (auto line = app::practice::pending_start_line(s)) lines.insert(*line);
            const bool under_way = s.in_flight.contains(api::ApiOp::Guest);
            said_under_way = said_under_way || (!under_way && (app::shell::connecting_text(s) == "正在登录服务端…" ||
                                                              app::shell::connection_line(s).text == "正在登录服务端…"));
          }
          return s.config.token && s.me && s.me->user_id != old.user_id && (c.leave || s.session);
        },
        std::chrono::seconds(30)))
        << "no new login, or the start did not go";
    EXPECT_FALSE(said_under_way);
    for (const auto& t : toast_texts(s)) EXPECT_EQ(t.find("登录后"), std::string::npos) << t;
    size_t guests = 0;  // both reached the stand-in: the failed one and the one stored
    const json log = standin.log(since);
    for (const auto& e : log["entries"]) guests += e.value("path", "") == "/api/v1/auth/guest";
    EXPECT_EQ(guests, 2u);
    EXPECT_EQ(s.page, c.page);
    if (c.leave) {
      EXPECT_TRUE(lines.empty()) << "a line on a page left";
      EXPECT_FALSE(s.session);
      EXPECT_FALSE(s.pending_start);
      EXPECT_TRUE(ws_messages(since, c.message).empty());
      continue;
    }
    EXPECT_TRUE(lines.contains(util::fill("登录失败,稍后自动重试 · {}", c.goes))) << testing::PrintToString(lines);
    EXPECT_TRUE(lines.contains(util::fill("正在登录服务端… · {}", c.goes))) << testing::PrintToString(lines);
    ASSERT_TRUE(run_until(s, [&] { return !ws_messages(since, c.message).empty(); }));
    const std::vector<json> starts = ws_messages(since, c.message);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["payload"].value("token", ""), s.config.token->token);
    app::practice::stop_session(s);
  }
}

// The training centre shows every figure held, so nothing has found that the
// login expired until a start: the service refuses it ("unauthorized"), the
// login is renewed and the start sent again once with the new one; meanwhile
// the page says the login expired and is being renewed, as does the footer,
// and "上次开局失败" never shows. A second expiry within a minute of that
// renewal: the footer says so (not "服务端已连接") until the renewal the
// spacing allows has gone through.
TEST_F(LoginE2e, AStartRefusedForAnExpiredLoginRenewsItAndGoesAgain) {
  using app::shell::Page;
  using app::shell::PageKind;
  const struct {
    const char* name;
    std::function<void(app::AppState&)> press;
    const char* message;
    std::string_view line;
    PageKind page;
  } cases[] = {
      {"开一局", app::practice::start_or_return_to_table, "start_match", "登录已失效,正在重新登录… · 登录后自动重新开局",
       PageKind::Table},
      {"去专项·河牌", [](app::AppState& a) { app::practice::start_home_drill(a, "river"); }, "start_drill",
       "登录已失效,正在重新登录… · 登录后自动重新出题", PageKind::Drills},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto now = std::make_shared<app::Instant>(app::Instant{} + std::chrono::seconds(1000));
    app::AppState s = make_state(std::nullopt, [now] { return *now; });
    // Frames 50 ms apart on the program's clock.
    const auto frames_until = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
      return run_until(s, done, limit, [&] { *now += std::chrono::milliseconds(50); });
    };
    app::shell::send_startup_requests(s);
    // Every reply in: nothing under way can find the expiry before the start.
    ASSERT_TRUE(frames_until([&] { return s.me && s.config.token && s.overview_json && s.in_flight.empty(); },
                             std::chrono::seconds(20)));
    const TokenSave old = *s.config.token;
    ASSERT_TRUE(standin.control("tokens/expire", {{"all", true}}).is_object());
    const uint64_t since = standin.log()["next"].get<uint64_t>();
    s.page = Page::home();
    s.toasts.clear();

    c.press(s);
    ASSERT_TRUE(s.session) << "a login is held: the start goes";
    std::set<std::string> lines, footers, start_errors;
    ASSERT_TRUE(frames_until(
        [&] {
          if (auto line = app::practice::pending_start_line(s)) lines.insert(*line);
          if (!s.session) footers.insert(std::string(app::shell::connection_line(s).text));
          if (auto err = app::practice::last_start_error_line(s)) start_errors.insert(*err);
          const bool started = c.page == PageKind::Table ? !s.table.match_id.empty() : s.drill && s.drill->scene;
          return s.session && s.config.token && s.config.token->token != old.token && started;
        },
        std::chrono::seconds(30)))
        << "the start did not go again with a new login";
    EXPECT_TRUE(lines.contains(std::string(c.line))) << testing::PrintToString(lines);
    EXPECT_TRUE(footers.contains("登录已失效,正在重新登录…")) << testing::PrintToString(footers);
    EXPECT_FALSE(footers.contains("服务端已连接"));
    EXPECT_TRUE(start_errors.empty()) << testing::PrintToString(start_errors);
    EXPECT_FALSE(s.halt);
    EXPECT_EQ(s.page, Page::of(c.page));
    for (const auto& t : toast_texts(s)) EXPECT_FALSE(t.starts_with("服务端:连接未授权")) << t;
    const std::vector<json> starts = ws_messages(since, c.message);
    ASSERT_EQ(starts.size(), 2u) << "the refused start and the one sent again";
    EXPECT_EQ(starts[0]["payload"].value("token", ""), old.token);
    EXPECT_EQ(starts[1]["payload"].value("token", ""), s.config.token->token);
    app::practice::stop_session(s);
    ASSERT_TRUE(frames_until([&] { return !s.login_refused; }, std::chrono::seconds(10)));
    EXPECT_EQ(app::shell::connection_line(s).text, "服务端已连接");
    if (c.page != PageKind::Table) continue;

    // Expired again within the minute: refused without a renewal for now.
    const TokenSave renewed = *s.config.token;
    const app::Instant renewed_at = *s.guest_renewed_at;
    ASSERT_TRUE(standin.control("tokens/expire", {{"all", true}}).is_object());
    app::shell::refresh_profile(s);
    footers.clear();  // from the refusal until a request with a new login went through
    ASSERT_TRUE(frames_until(
        [&] {
          if (s.login_refused) footers.insert(std::string(app::shell::connection_line(s).text));
          return !footers.empty() && !s.login_refused;
        },
        std::chrono::seconds(40)))
        << "the refused login was not renewed";
    ASSERT_TRUE(s.config.token);
    EXPECT_NE(s.config.token->token, renewed.token);
    EXPECT_GT(*s.guest_renewed_at - renewed_at, std::chrono::seconds(60));
    EXPECT_TRUE(footers.contains("登录已失效,正在重新登录…")) << testing::PrintToString(footers);
    EXPECT_FALSE(footers.contains("服务端已连接"));
    EXPECT_EQ(app::shell::connection_line(s).text, "服务端已连接");
  }
}

// A start waiting for a login belongs to the practice it was pressed in:
// ending that practice drops it, and no session starts when the login comes
// (the drill page stays, so nothing else would drop it there).
TEST_F(LoginE2e, EndingThePracticeDropsItsWaitingStart) {
  using app::shell::Page;
  using app::shell::PageKind;
  const auto end_drill = [](app::AppState& a) {
    ASSERT_TRUE(a.drill);
    a.drill->end_requested = true;  // 结束练习 / 退出练习
    app::practice::handle_drill_requests(a);
  };
  const struct {
    const char* name;
    const char* message;  // the session's first message
    bool graded_first;    // a drill answered and graded before the login goes
    std::function<void(app::AppState&)> press;
    std::function<void(app::AppState&)> end;
    Page page;  // where the practice was started, and the player is once it ended (a match never dealt saves nothing)
  } cases[] = {
      {"下一题 without a login, then 结束练习", "start_drill", true,
       [](app::AppState& a) {
         a.drill->next_requested = true;
         app::practice::handle_drill_requests(a);
       },
       end_drill, Page::of(PageKind::Drills)},
      {"a drill refused for its login, then 退出练习", "start_drill", false,
       [](app::AppState& a) { app::practice::start_library_drill(a, "turn", std::nullopt, std::nullopt); }, end_drill,
       Page::of(PageKind::Drills)},
      {"a match refused for its login, then 退出对局", "start_match", false, app::practice::start_or_return_to_table,
       app::practice::request_end_practice, Page::home()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::AppState s = make_state(std::nullopt);
    app::shell::send_startup_requests(s);
    ASSERT_TRUE(run_until(s, [&] { return s.me && s.config.token; }));
    s.page = c.page;
    if (c.graded_first) {
      app::practice::start_library_drill(s, "flop", std::nullopt, std::nullopt);
      ASSERT_TRUE(run_until(s, [&] { return s.drill && s.drill->legal; }));
      app::practice::DrillState copy = *s.drill;
      app::practice::answer_drill(s, copy, app::practice::drill_call_answer(s.drill->legal->call_amt.value_or(0)));
      s.drill = copy;
      ASSERT_TRUE(run_until(s, [&] { return s.drill && s.drill->graded; }));
    }
    // The renewal's guest login held back by the service: a while without a login.
    ASSERT_TRUE(standin.control("http/rules", {{"path", "/api/v1/auth/guest"}, {"delay_ms", 3000}, {"times", 1}})
                    .is_object());
    ASSERT_TRUE(standin.control("tokens/expire", {{"all", true}}).is_object());
    const std::string old_user = s.config.token->user_id;
    const uint64_t since = standin.log()["next"].get<uint64_t>();
    if (c.graded_first) {
      app::shell::refresh_profile(s);
      ASSERT_TRUE(run_until(s, [&] { return !s.config.token; })) << "the refused login was not dropped";
    }

    c.press(s);
    ASSERT_TRUE(run_until(s, [&] { return s.pending_start && !s.config.token; })) << "no start waits for the login";
    EXPECT_TRUE(app::practice::pending_start_line(s));
    c.end(s);
    EXPECT_EQ(s.page, c.page);
    EXPECT_FALSE(s.drill);
    EXPECT_FALSE(s.session);

    // The new login, then its profile: the start would have gone with the login.
    ASSERT_TRUE(run_until(s, [&] { return s.config.token && s.me && s.me->user_id != old_user; }));
    EXPECT_FALSE(s.pending_start);
    EXPECT_FALSE(s.session) << "a session started after the practice ended";
    EXPECT_FALSE(s.drill);
    EXPECT_EQ(s.page, c.page);
    EXPECT_EQ(ws_messages(since, c.message).size(), c.graded_first ? 0u : 1u) << "only the refused start went";
    ASSERT_TRUE(standin.control("http/rules/clear").is_object());
  }
}

// Every start the service refuses with "unauthorized" (its login works for
// everything else): the first refusal renews the guest login and the start
// goes once more; the second halts it and renews nothing, however long the
// program runs on: no third guest player, no "登录状态已过期" toast, no login
// said to be refused. A refusal of another request still renews as before.
TEST_F(LoginE2e, AStartRefusedAgainAfterItsRenewalRenewsNoLogin) {
  auto now = std::make_shared<app::Instant>(app::Instant{} + std::chrono::seconds(1000));
  app::AppState s = make_state(std::nullopt, [now] { return *now; });
  std::set<std::pair<std::string, app::Instant>> said;  // every toast shown
  const auto frames_until = [&](const std::function<bool()>& done, std::chrono::milliseconds step,
                                std::chrono::seconds limit) {
    return run_until(s, done, limit, [&] {
      for (const auto& t : s.toasts) said.emplace(t.text, t.created);
      *now += step;
    });
  };
  app::shell::send_startup_requests(s);
  ASSERT_TRUE(frames_until([&] { return s.me && s.config.token && s.in_flight.empty(); }, std::chrono::milliseconds(50),
                           std::chrono::seconds(20)));
  ASSERT_TRUE(
      standin.control("faults", {{"start_error", {{"code", "unauthorized"}, {"detail", "unknown token"}}}}).is_object());
  const uint64_t since = standin.log()["next"].get<uint64_t>();
  const auto guest_logins = [&] {
    size_t n = 0;
    const json lg = standin.log(since);
    for (const auto& e : lg["entries"]) n += e.value("path", "") == "/api/v1/auth/guest";
    return n;
  };
  const auto renewal_toasts = [&] {
    return std::count_if(said.begin(), said.end(),
                         [](const auto& t) { return t.first == "登录状态已过期,正在以游客身份重新登录…"; });
  };
  s.page = app::shell::Page::home();
  app::practice::start_or_return_to_table(s);
  ASSERT_TRUE(frames_until([&] { return s.halt.has_value(); }, std::chrono::milliseconds(50), std::chrono::seconds(30)))
      << "the start was not halted";
  EXPECT_EQ(s.halt->kind, app::practice::HaltKind::StartRefused);
  EXPECT_EQ(ws_messages(since, "start_match").size(), 2u) << "the refused start and the one sent again";
  EXPECT_EQ(guest_logins(), 1u);

  // The first refusal's mark ("登录已失效,正在重新登录…") stays until the
  // renewed login's first bearer reply, which may come after the halt on a
  // busy machine; from then on the login is never said to be refused.
  ASSERT_TRUE(frames_until([&] { return !s.login_refused.has_value(); }, std::chrono::milliseconds(50),
                           std::chrono::seconds(30)))
      << "the renewed login, which works, stayed marked refused";

  // 100 s on the program's clock, frames 250 ms apart.
  const app::Instant until = *now + std::chrono::seconds(100);
  bool said_refused = false;
  ASSERT_TRUE(frames_until(
      [&] {
        said_refused = said_refused || s.login_refused.has_value();
        return *now >= until;
      },
      std::chrono::milliseconds(250), std::chrono::seconds(60)));
  EXPECT_FALSE(said_refused) << "the renewed login, which works, was said to be refused";
  EXPECT_EQ(ws_messages(since, "start_match").size(), 2u);
  EXPECT_EQ(guest_logins(), 1u) << "a guest player made for a login that works";
  EXPECT_EQ(renewal_toasts(), 1);
  EXPECT_TRUE(s.halt);

  // Another request refused for the login: renewed as before.
  ASSERT_TRUE(standin.control("tokens/expire", {{"all", true}}).is_object());
  const std::string renewed = s.config.token->token;
  app::shell::refresh_profile(s);
  ASSERT_TRUE(frames_until([&] { return s.config.token && s.config.token->token != renewed; },
                           std::chrono::milliseconds(50), std::chrono::seconds(20)));
  EXPECT_EQ(guest_logins(), 2u);
  EXPECT_EQ(renewal_toasts(), 2);
}

// A hosted session imported in 我的 while a login reply is still on its way
// (its answer held back by the service): when the reply lands it is dropped
// without a toast and the imported login stays, stored and saved, whether
// the reply is the guest login at start, a guest renewal, a hosted renewal
// or a browser sign-in's poll. A reply whose request went before the local
// data was cleared is stored, as clearing stores no login.
TEST_F(LoginE2e, ALateLoginReplyLeavesTheLoginImportedMeanwhile) {
  using api::ApiOp;
  const json hosted = standin.control("supabase_session");
  ASSERT_TRUE(hosted.contains("refresh_token")) << hosted.dump();
  uint64_t held_since = 0;  // the log's position when the rule came in
  const auto hold_back = [&](const std::string& path) {
    held_since = standin.log()["next"].get<uint64_t>();
    EXPECT_TRUE(standin.control("http/rules", {{"path", path}, {"delay_ms", 3000}}).is_object());
    return path;
  };
  const auto guest_at_start = [&](app::AppState& s) {
    const std::string path = hold_back("/api/v1/auth/guest");
    app::shell::send_startup_requests(s);
    return path;
  };
  json handed_back;  // the login a browser sign-in hands back
  const auto sign_in_poll = [&](app::AppState& s) {
    app::shell::start_browser_login(s);
    const std::string nonce = s.login_nonce.value_or("");
    handed_back = standin.control("desktop_login/" + nonce, {{"kind", "guest"}});
    EXPECT_TRUE(handed_back.contains("user_id")) << handed_back.dump();
    return hold_back("/api/v1/desktop_login/" + nonce);
  };
  const struct {
    const char* name;
    ApiOp op;
    // Sets the program up and starts the request whose answer the service
    // holds back; returns that request's path.
    std::function<std::string(app::AppState&)> start;
    bool clear;  // the local data cleared after the import
  } cases[] = {
      {"the guest login at start", ApiOp::Guest, guest_at_start, false},
      {"a guest renewal", ApiOp::Guest,
       [&](app::AppState& s) {
         app::shell::send_startup_requests(s);
         EXPECT_TRUE(run_until(s, [&] { return s.me && s.config.token && s.in_flight.empty(); }));
         const std::string path = hold_back("/api/v1/auth/guest");
         EXPECT_TRUE(standin.control("tokens/expire", {{"token", s.config.token->token}}).is_object());
         app::shell::refresh_profile(s);
         return path;
       },
       false},
      {"a hosted renewal", ApiOp::Reissue,
       [&](app::AppState& s) {
         const json other = standin.control("supabase_session");
         s.config.token = TokenSave{other["token"], "supabase", other["user_id"], other["refresh_token"]};
         s.me = api::MeProfile{other["user_id"], std::nullopt, std::nullopt};
         EXPECT_TRUE(standin.control("tokens/expire", {{"token", other["token"]}}).is_object());
         const std::string path = hold_back("/api/v1/auth/supabase");
         app::shell::refresh_profile(s);
         return path;
       },
       false},
      {"a browser sign-in's poll", ApiOp::DesktopPoll, sign_in_poll, false},
      {"the guest login at start, the local data cleared", ApiOp::Guest, guest_at_start, true},
      {"a browser sign-in's poll, the local data cleared", ApiOp::DesktopPoll, sign_in_poll, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(standin.control("http/rules/clear").is_object());
    app::AppState s = make_state(std::nullopt);
    const std::string held_back = c.start(s);
    const auto count_held_back = [&] {
      size_t n = 0;
      const json log = standin.log(held_since);
      for (const auto& e : log["entries"]) n += e.value("path", "") == held_back;
      return n;
    };
    // Frames until the held-back request has reached the service.
    ASSERT_TRUE(run_until(s, [&] { return count_held_back() > 0; })) << "the request was not sent";

    // Its answer is on its way: the import goes first.
    s.manual_import_text =
        json{{"keys",
              {{"kelst-guest-token",
                json{{"token", hosted["token"]}, {"kind", "supabase"}, {"user_id", hosted["user_id"]}}.dump()},
               {"kelst-supabase-session", json{{"refresh_token", hosted["refresh_token"]}}.dump()}}}}
            .dump();
    app::shell::import_manual_login(s);
    const TokenSave imported{hosted["token"], "supabase", hosted["user_id"], hosted["refresh_token"]};
    ASSERT_EQ(s.config.token, imported);
    if (c.clear) app::shell::clear_local_data(s);
    s.toasts.clear();

    // Frames, each reply applied as the frame step does, until the held-back
    // one has landed and the profile of the login kept has come.
    bool landed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until && !(landed && s.me && s.in_flight.empty())) {
      while (auto r = s.reply_rx.try_recv()) {
        landed = landed || r->op == c.op;
        app::shell::apply_api_reply(s, std::move(*r));
      }
      app::shell::run_frame_prelude(s, app::shell::FrameKeys{}, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(landed) << "the held-back reply never came";
    ASSERT_TRUE(s.me && s.config.token);
    if (c.clear) {
      EXPECT_EQ(s.config.token->kind, "guest");
      if (c.op == ApiOp::DesktopPoll) {
        // Stored over the guest login the clearing asked for, which came first.
        EXPECT_EQ(s.config.token->user_id, handed_back.value("user_id", "")) << "the sign-in was dropped";
        EXPECT_FALSE(s.login_nonce);
        const std::vector<std::string> toasts = toast_texts(s);
        EXPECT_NE(std::find(toasts.begin(), toasts.end(), "登录成功:游客身份"), toasts.end())
            << testing::PrintToString(toasts);
      } else {
        EXPECT_EQ(count_held_back(), 1u) << "the guest login sent before clearing is the one stored";
      }
      EXPECT_EQ(s.me->user_id, s.config.token->user_id);
      EXPECT_EQ(saved().token, s.config.token);
      continue;
    }
    EXPECT_EQ(s.config.token, imported);
    EXPECT_EQ(saved().token, imported);
    EXPECT_EQ(s.me->user_id, imported.user_id);
    EXPECT_TRUE(toast_texts(s).empty()) << testing::PrintToString(toast_texts(s));
    EXPECT_FALSE(s.login_nonce) << "nothing more comes for a sign-in handed back";
  }
}

// What the cleared login asked never reaches the login after it: the old
// guest's profile, which the service holds back, lands after clearing and
// before the new guest login, and its nickname stays out of the new guest's
// settings.
TEST_F(LoginE2e, ClearingTheLocalDataLetsGoWhatTheOldLoginAsked) {
  using app::shell::Page;
  using app::shell::PageKind;
  app::AppState s = make_state(std::nullopt);
  app::shell::send_startup_requests(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me && s.config.token && s.in_flight.empty(); }));
  const TokenSave old = *s.config.token;
  s.edit_nickname = "旧号昵称";
  app::shell::save_profile_editor(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me && s.me->nickname == "旧号昵称" && s.in_flight.empty(); }))
      << "the nickname did not reach the service";

  const uint64_t since = standin.log()["next"].get<uint64_t>();
  const auto sent = [&](const std::string& path) {
    size_t n = 0;
    const json log = standin.log(since);
    for (const auto& e : log["entries"]) n += e.value("path", "") == path;
    return n;
  };
  ASSERT_TRUE(standin.control("http/rules", {{"path", "/api/v1/me"}, {"delay_ms", 2500}, {"times", 1}}).is_object());
  ASSERT_TRUE(
      standin.control("http/rules", {{"path", "/api/v1/auth/guest"}, {"delay_ms", 5000}, {"times", 1}}).is_object());
  s.page = Page::home();
  app::shell::choose_nav_target(s, Page::of(PageKind::Account));
  ASSERT_TRUE(run_until(s, [&] { return sent("/api/v1/me") == 1; })) << "opening 我的 asked for no profile";
  app::shell::clear_local_data(s);
  EXPECT_FALSE(s.config.nickname);

  ASSERT_TRUE(run_until(s, [&] { return s.config.token && s.me && s.in_flight.empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(sent("/api/v1/auth/guest"), 1u);
  EXPECT_NE(s.config.token->user_id, old.user_id);
  EXPECT_EQ(s.me->user_id, s.config.token->user_id);
  EXPECT_FALSE(s.me->nickname.value_or("") == "旧号昵称");
  EXPECT_EQ(s.config.nickname, std::nullopt) << "the old login's profile reached the new guest";
  const config::Config on_disk = saved();
  EXPECT_EQ(on_disk.nickname, std::nullopt);
  EXPECT_EQ(on_disk.token, s.config.token);
}

// A guest login sent while a browser sign-in's poll is under way, and
// answered after the sign-in was stored, is dropped: the service hands a
// sign-in back only once. With no login held (the guest logins fail), the
// poll that finds the sign-in is held back 5 s, and the guest login sent
// after it 8 s. The program runs on a clock of the test's own, so that the
// guest login's next try comes after the poll.
TEST_F(LoginE2e, ABrowserSignInStaysOverAGuestLoginSentDuringItsPoll) {
  using api::ApiOp;
  auto now = std::make_shared<app::Instant>(std::chrono::steady_clock::now());
  app::AppState s = make_state(std::nullopt, [now] { return *now; });
  const auto step = [now] { *now += std::chrono::milliseconds(100); };
  ASSERT_TRUE(standin.control("http/rules", {{"path", "/api/v1/auth/guest"}, {"status", 503}, {"code", "unavailable"}})
                  .is_object());
  app::shell::start_browser_login(s);
  ASSERT_TRUE(s.login_nonce);
  const std::string nonce = *s.login_nonce;
  const std::string poll_path = "/api/v1/desktop_login/" + nonce;
  const auto sent = [&](uint64_t since, const std::string& path) {
    size_t n = 0;
    const json log = standin.log(since);
    for (const auto& e : log["entries"]) n += e.value("path", "") == path;
    return n;
  };
  // Until the guest login has failed three times (its next try 4 s on).
  size_t polls = 0;
  std::optional<app::Instant> last_poll;
  const auto count_polls = [&] {
    if (s.login_last_poll != last_poll) ++polls;
    last_poll = s.login_last_poll;
  };
  const auto& guest_pace = s.pacing.ops[static_cast<size_t>(ApiOp::Guest)];
  ASSERT_TRUE(run_until(
      s,
      [&] {
        count_polls();
        return guest_pace.failures >= 3 && !s.in_flight.contains(ApiOp::Guest);
      },
      std::chrono::seconds(20), step));
  ASSERT_FALSE(s.config.token);
  // Every poll sent so far has found the sign-in pending.
  const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sent(0, poll_path) < polls && std::chrono::steady_clock::now() < settled)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(sent(0, poll_path), polls);

  // The player signs in; the next poll's answer is held back, as is the
  // answer to the guest login after it.
  const json handed_back = standin.control("desktop_login/" + nonce, {{"kind", "supabase"}});
  ASSERT_TRUE(handed_back.contains("user_id")) << handed_back.dump();
  const uint64_t since = standin.log()["next"].get<uint64_t>();
  ASSERT_TRUE(standin.control("http/rules/clear").is_object());
  ASSERT_TRUE(standin.control("http/rules", {{"path", poll_path}, {"delay_ms", 5000}, {"times", 1}}).is_object());
  ASSERT_TRUE(
      standin.control("http/rules", {{"path", "/api/v1/auth/guest"}, {"delay_ms", 8000}, {"times", 1}}).is_object());
  const std::optional<app::Instant> before = s.login_last_poll;
  ASSERT_TRUE(run_until(s, [&] { return s.login_last_poll != before; }, std::chrono::seconds(10), step));
  ASSERT_FALSE(s.in_flight.contains(ApiOp::Guest)) << "the guest login went before the poll";
  ASSERT_TRUE(run_until(s, [&] { return sent(since, poll_path) == 1; })) << "the poll did not reach the service";
  *now += std::chrono::seconds(4);
  ASSERT_TRUE(run_until(s, [&] { return s.in_flight.contains(ApiOp::Guest); })) << "no guest login after the poll";
  ASSERT_FALSE(s.config.token) << "the sign-in came before the guest login went";

  // The sign-in comes, then the guest login's answer.
  ASSERT_TRUE(run_until(s, [&] { return s.config.token.has_value(); }, std::chrono::seconds(15)));
  EXPECT_EQ(s.config.token->user_id, handed_back.value("user_id", ""));
  ASSERT_TRUE(run_until(s, [&] { return !s.in_flight.contains(ApiOp::Guest) && s.me && s.in_flight.empty(); },
                        std::chrono::seconds(20)))
      << "the guest login's answer never came";
  EXPECT_EQ(sent(since, "/api/v1/auth/guest"), 1u);
  const TokenSave signed_in{handed_back.value("token", ""), "supabase", handed_back.value("user_id", ""),
                            handed_back.value("refresh_token", "")};
  EXPECT_EQ(s.config.token, signed_in) << "the guest login replaced the sign-in";
  EXPECT_EQ(saved().token, signed_in);
  EXPECT_EQ(s.me->user_id, signed_in.user_id);
  const std::vector<std::string> toasts = toast_texts(s);
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "登录成功:已绑定 Google 账号 √"), toasts.end())
      << testing::PrintToString(toasts);
}

TEST_F(LoginE2e, HostedLoginIsRenewedInTwoSteps) {
  const json session = standin.control("supabase_session");
  ASSERT_TRUE(session.contains("refresh_token")) << session.dump();
  const std::string refresh = session["refresh_token"];
  const TokenSave before{session["token"], "supabase", session["user_id"], refresh};
  ASSERT_TRUE(standin.control("tokens/expire", {{"token", before.token}}).is_object());

  testhttp::StderrCapture err;
  app::AppState s = make_state(before);
  s.me = api::MeProfile{before.user_id, std::nullopt, std::nullopt};  // held: no start-up toast
  app::shell::refresh_profile(s);
  ASSERT_TRUE(run_until(s, [&] { return s.config.token && s.config.token->token != before.token && !s.in_flight.contains(api::ApiOp::Me); }));
  err.restore();

  const TokenSave after = *s.config.token;
  EXPECT_EQ(after.kind, "supabase");
  EXPECT_EQ(after.user_id, before.user_id);
  ASSERT_TRUE(after.supa_refresh);
  EXPECT_NE(*after.supa_refresh, refresh) << "the spent refresh token is replaced";
  EXPECT_EQ(saved().token, after);
  EXPECT_FALSE(s.reissue_renewed_at);
  EXPECT_EQ(toast_texts(s), std::vector<std::string>{"登录态已自动续期 √"});
  for (const std::string& secret : {before.token, refresh, after.token, *after.supa_refresh})
    EXPECT_EQ(err.text().find(secret), std::string::npos);

  // Grant with the key and no bearer, then the exchange.
  std::vector<std::string> targets;
  bool grant_had_key = false;
  for (const auto& e : http_paths()) {
    targets.push_back(e.value("target", ""));
    if (e.value("path", "") == "/auth/v1/token") grant_had_key = e.value("apikey", false) && !e.value("bearer", true);
  }
  const std::vector<std::string> want = {"/api/v1/me", "/auth/v1/token?grant_type=refresh_token", "/api/v1/auth/supabase",
                                         "/api/v1/me"};
  ASSERT_GE(targets.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(targets.begin(), targets.begin() + 4), want);
  EXPECT_TRUE(grant_had_key);

  // The new refresh token works for the next renewal.
  ASSERT_TRUE(standin.control("tokens/expire", {{"token", after.token}}).is_object());
  app::shell::refresh_profile(s);
  ASSERT_TRUE(run_until(s, [&] { return s.config.token->token != after.token && !s.in_flight.contains(api::ApiOp::Me); }));
  EXPECT_EQ(s.config.token->kind, "supabase");
}

// A renewal that keeps the player (a hosted login renewed through its refresh
// token) forgets nothing held, and the overview the old token asked for,
// held back by the service, is applied when it comes.
TEST_F(LoginE2e, ARenewalOfTheSamePlayerForgetsNothing) {
  const json session = standin.control("supabase_session");
  ASSERT_TRUE(session.contains("refresh_token")) << session.dump();
  const TokenSave before{session["token"], "supabase", session["user_id"], session["refresh_token"]};
  app::AppState s = make_state(before);
  app::shell::refresh_profile(s);
  const auto all_held = [&] {
    return s.me && s.overview_json && s.heatmap_rows && s.rating_json && s.preflop_stats_json && s.leak_trend_json &&
           s.leak_map && s.rating_history && s.benchmark && s.weekly;
  };
  ASSERT_TRUE(run_until(s, [&] {
    app::shell::insights_page_requests(s);
    return all_held() && s.in_flight.empty();
  }));
  const auto overview = s.overview_json;
  const auto heatmap = s.heatmap_rows;
  const auto rating = s.rating_json;
  const auto preflop = s.preflop_stats_json;
  const auto leak_trend = s.leak_trend_json;
  const auto history = s.rating_history;
  const auto weekly = s.weekly;
  const auto last_rating = s.config.last_rating_seen;

  // The overview asked again with the old token, its answer held back for 3 s.
  ASSERT_TRUE(standin.control("http/rules", {{"path", "/api/v1/stats/overview"}, {"delay_ms", 3000}, {"times", 1}})
                  .is_object());
  const uint64_t from = standin.log()["next"].get<uint64_t>();
  app::shell::send_at_once(s.pacing, api::ApiOp::Overview);
  app::shell::refresh_overview(s);
  ASSERT_TRUE(run_until(s, [&] {
    const json since = standin.log(from);
    for (const auto& e : since["entries"])
      if (e.value("path", "") == "/api/v1/stats/overview") return true;
    return false;
  }));
  ASSERT_TRUE(standin.control("tokens/expire", {{"token", before.token}}).is_object());
  app::shell::refresh_profile(s);
  ASSERT_TRUE(run_until(s, [&] { return s.config.token && s.config.token->token != before.token; }));
  EXPECT_EQ(s.config.token->user_id, before.user_id);
  EXPECT_TRUE(all_held()) << "figures forgotten at the renewal";
  ASSERT_TRUE(run_until(s, [&] { return s.in_flight.empty(); }));

  EXPECT_TRUE(all_held());
  EXPECT_EQ(s.overview_json, overview);
  EXPECT_EQ(s.heatmap_rows, heatmap);
  EXPECT_EQ(s.rating_json, rating);
  EXPECT_EQ(s.preflop_stats_json, preflop);
  EXPECT_EQ(s.leak_trend_json, leak_trend);
  EXPECT_EQ(s.rating_history, history);
  EXPECT_EQ(s.weekly, weekly);
  EXPECT_EQ(s.config.last_rating_seen, last_rating);
  EXPECT_EQ(s.config.last_rating_user_id, before.user_id);
}

TEST_F(LoginE2e, RenewalWithoutAHostedAuthAddressReportsANetworkError) {
  api::testing::override_hosted_auth(api::HostedAuth{"", ""});
  const json session = standin.control("supabase_session");
  const TokenSave before{session["token"], "supabase", session["user_id"], session["refresh_token"]};
  ASSERT_TRUE(standin.control("tokens/expire", {{"token", before.token}}).is_object());
  app::AppState s = make_state(before);
  s.me = api::MeProfile{};
  app::shell::refresh_profile(s);
  ASSERT_TRUE(run_until(s, [&] { return !s.toasts.empty(); }));
  EXPECT_TRUE(toast_texts(s).front().starts_with("登录态失效且自动续期失败(网络错误:")) << toast_texts(s).front();
  EXPECT_EQ(s.config.token, before);
}

TEST_F(LoginE2e, BrowserLoginCompletesThroughThePoll) {
  testhttp::StderrCapture err;
  app::AppState s = make_state(std::nullopt);
  app::shell::start_browser_login(s);
  ASSERT_TRUE(s.login_nonce);
  const std::string nonce = *s.login_nonce;
  EXPECT_EQ(s.dialog, app::shell::OpenDialog::BrowserLoginWait);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::string(VELMOR_PROD_WEB_URL) + "/?desktop_login=" + nonce);

  // A few pending polls first.
  ASSERT_TRUE(run_until(s, [&] {
    int polls = 0;
    for (const auto& e : http_paths()) polls += e.value("path", "").starts_with("/api/v1/desktop_login/");
    return polls >= 2;
  }));
  EXPECT_TRUE(s.login_nonce);

  const json done = standin.control("desktop_login/" + nonce, {{"kind", "supabase"}});
  ASSERT_TRUE(done.is_object()) << done.dump();
  ASSERT_TRUE(run_until(s, [&] { return !s.login_nonce.has_value() && s.me.has_value(); }));
  err.restore();

  ASSERT_TRUE(s.config.token);
  EXPECT_EQ(s.config.token->kind, "supabase");
  EXPECT_TRUE(s.config.token->supa_refresh);
  EXPECT_EQ(saved().token, s.config.token);
  EXPECT_FALSE(s.dialog);
  EXPECT_EQ(toast_texts(s), std::vector<std::string>{"登录成功:已绑定 Google 账号 √"});

  const std::string text = err.text();
  EXPECT_NE(text.find(std::string("[dlogin] open browser:") + VELMOR_PROD_WEB_URL + "\n"), std::string::npos) << text;
  for (const std::string& secret : {nonce, s.config.token->token, *s.config.token->supa_refresh})
    EXPECT_EQ(text.find(secret), std::string::npos) << "secret on the standard error stream";
}

}  // namespace
