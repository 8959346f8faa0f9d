// How often each page asks a failing or absent service, counted by the
// stand-in, and how the pages recover once it answers again. The
// application's clock moves 50 ms a frame; every reply is applied before the
// next frame, so a simulated minute takes a few real seconds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_op.h"
#include "app/app_state.h"
#include "app/practice/drills.h"
#include "app/shell/api_triggers.h"
#include "app/shell/frame_logic.h"
#include "app/shell/nav.h"
#include "app/shell/page_rules.h"
#include "app/shell/reply_dispatch.h"
#include "e2e/guest_settings.h"
#include "e2e/standin_process.h"

using api::ApiOp;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using app::shell::Page;
using app::shell::PageKind;

struct PageCase {
  const char* name;
  PageKind kind;
  std::function<void(app::AppState&)> frame;  // what the page asks for while drawn
  std::vector<ApiOp> ops;
};

const std::vector<PageCase>& pages() {
  static const std::vector<PageCase> kPages = {
      // Without a profile the training centre asks for no overview.
      {"训练中心", PageKind::Home, app::shell::home_page_requests, {ApiOp::Me, ApiOp::Today, ApiOp::Diagnosis}},
      {"专项训练", PageKind::Drills, app::practice::request_course_catalogue, {ApiOp::Courses}},
      {"数据洞察", PageKind::Insights, app::shell::insights_page_requests,
       {ApiOp::Overview, ApiOp::Heatmap, ApiOp::Rating, ApiOp::PreflopStats, ApiOp::LeakTrend, ApiOp::LeakMap,
        ApiOp::RatingHistory, ApiOp::RatingBenchmark, ApiOp::ProgressWeekly}},
      {"段位·进步", PageKind::Progress, app::shell::progress_page_requests,
       {ApiOp::RatingHistory, ApiOp::RatingBenchmark, ApiOp::ProgressWeekly, ApiOp::Rating}},
  };
  return kPages;
}

bool held(const app::AppState& a, ApiOp op) {
  switch (op) {
    case ApiOp::Me: return a.me.has_value();
    case ApiOp::Overview: return a.overview_json.has_value();
    case ApiOp::Heatmap: return a.heatmap_rows.has_value();
    case ApiOp::Rating: return a.rating_json.has_value();
    case ApiOp::Diagnosis: return a.diagnosis_json.has_value();
    case ApiOp::PreflopStats: return a.preflop_stats_json.has_value();
    case ApiOp::LeakTrend: return a.leak_trend_json.has_value();
    case ApiOp::Today: return a.today.has_value();
    case ApiOp::RatingHistory: return a.rating_history.has_value();
    case ApiOp::RatingBenchmark: return a.benchmark.has_value();
    case ApiOp::ProgressWeekly: return a.weekly.has_value();
    case ApiOp::LeakMap: return a.leak_map.has_value();
    case ApiOp::Courses: return a.courses.has_value();
    default: return false;
  }
}

std::string path_of(ApiOp op) { return std::string(api::api_op_spec(op).path); }

class Pacing : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vm-pacing-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    ::setenv("VELMOR_CONFIG_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VELMOR_CONFIG_DIR");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A fresh program with a guest login of `standin`, whose address it keeps
  // after the stand-in has gone; `with_profile` as if the profile had come.
  void start_program(const e2e::StandinProcess& standin, bool with_profile) {
    const std::optional<config::Config> cfg = e2e::guest_settings(standin);
    ASSERT_TRUE(cfg) << "no guest login";
    auto now = now_;
    app = std::make_unique<app::AppState>(app::make_app_state(*cfg, false, nullptr, [now] { return *now; }));
    if (with_profile) app->me = api::MeProfile{cfg->token->user_id, std::nullopt, std::nullopt};
    replies.clear();
  }

  // One frame: the frame step (with what it asks for whatever the page), the
  // page's requests, then every reply applied (waiting in real time for
  // those under way), then 50 ms on the application's clock.
  void frame(const PageCase& page) {
    app::shell::run_frame_prelude(*app, app::shell::FrameKeys{}, false);
    page.frame(*app);
    const auto until = std::chrono::steady_clock::now() + 15s;
    for (;;) {
      while (auto r = app->reply_rx.try_recv()) {
        ++replies[r->op];
        app::shell::apply_api_reply(*app, std::move(*r));
      }
      if (app->in_flight.empty() || std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(1ms);
    }
    *now_ += 50ms;
  }
  void frames_for(const PageCase& page, app::Duration d) {
    for (app::Duration t{}; t < d; t += 50ms) frame(page);
  }
  bool holds_all(const PageCase& page) const { return missing(page).empty(); }
  std::string missing(const PageCase& page) const {
    std::string out;
    for (ApiOp op : page.ops)
      if (!held(*app, op)) out += " " + std::string(api::api_op_name(op));
    return out;
  }
  std::string_view footer() const { return app::shell::connection_line(*app).text; }

  std::unique_ptr<app::AppState> app;
  std::map<ApiOp, size_t> replies;  // applied replies by operation: one per request sent

 private:
  fs::path dir_;
  std::shared_ptr<app::Instant> now_ = std::make_shared<app::Instant>(app::Instant{} + 1000s);
};

size_t count_requests(const json& log, const std::string& path) {
  size_t n = 0;
  for (const auto& e : log["entries"])
    if (e.value("kind", "") == "http" && (e.value("path", "") == path || e.value("target", "") == path)) ++n;
  return n;
}

}  // namespace

// HTTP 500 on every data endpoint for a minute: each page asks each of its
// operations a handful of times (at 0, 1, 3, 7, 15 and 31 s), not on every
// frame; once the service answers again every page holds its replies within
// the wait's current step.
TEST_F(Pacing, AFailingServiceIsAskedAFewTimesAMinuteAndPagesRecover) {
  for (const PageCase& page : pages()) {
    e2e::StandinProcess standin;
    ASSERT_TRUE(standin.ok()) << standin.error();
    start_program(standin, page.kind != PageKind::Home);
    for (ApiOp op : page.ops)
      standin.control("http/rules", {{"path", path_of(op)}, {"status", 500}, {"body", R"({"code":"internal"})"}});
    app::shell::choose_nav_target(*app, Page::of(page.kind));
    frames_for(page, 60s);
    const json log = standin.log();
    for (ApiOp op : page.ops) {
      const size_t n = count_requests(log, path_of(op));
      EXPECT_GE(n, 5u) << page.name << " " << path_of(op);
      EXPECT_LE(n, 7u) << page.name << " " << path_of(op) << ": a failing service asked on every frame";
    }
    for (ApiOp op : page.ops) EXPECT_FALSE(held(*app, op)) << page.name << " " << path_of(op);
    // It answers, though with errors: reached.
    if (app->me) {
      EXPECT_EQ(footer(), "服务端已连接") << page.name;
    }

    standin.control("http/rules/clear");
    app::Duration waited{};
    while (!holds_all(page) && waited < 31s) {
      frame(page);
      waited += 50ms;
    }
    EXPECT_TRUE(holds_all(page)) << page.name << ": not recovered 31 s after the service answered again:" << missing(page);
    const json after = standin.log(log["next"].get<uint64_t>());
    frames_for(page, 10s);
    for (ApiOp op : page.ops)
      EXPECT_EQ(count_requests(standin.log(log["next"].get<uint64_t>()), path_of(op)), count_requests(after, path_of(op)))
          << page.name << " " << path_of(op) << ": asked again although held";
  }
}

// The service gone (connection refused) for a minute, then back on the same
// port: the same few attempts, counted as the replies the program applied.
TEST_F(Pacing, AGoneServiceIsAskedAFewTimesAMinuteAndPagesRecoverWhenItIsBack) {
  for (const PageCase& page : pages()) {
    uint16_t port = 0;
    {
      e2e::StandinProcess first;
      ASSERT_TRUE(first.ok()) << first.error();
      start_program(first, page.kind != PageKind::Home);
      port = first.port();
    }  // gone: its port refuses connections now
    app::shell::choose_nav_target(*app, Page::of(page.kind));
    frames_for(page, 60s);
    for (ApiOp op : page.ops) {
      EXPECT_GE(replies[op], 5u) << page.name << " " << path_of(op);
      EXPECT_LE(replies[op], 7u) << page.name << " " << path_of(op) << ": a gone service asked on every frame";
    }

    e2e::StandinOptions again;
    again.extra_args = {"--port", std::to_string(port)};
    e2e::StandinProcess back(again);
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back.port(), port);
    // The stand-in has no record of the old login: a renewal may come first.
    app::Duration waited{};
    while (!holds_all(page) && waited < 31s) {
      frame(page);
      waited += 50ms;
    }
    EXPECT_TRUE(holds_all(page)) << page.name << ": not recovered 31 s after the service came back:" << missing(page);
  }
}

// Started with a stored login while the service is gone, a page opened at
// once: whatever the page, the profile (and after it the page's replies), the
// metadata and the baseline are asked for again with the backoff, so all come
// within the backoff's step once the service is back. Meanwhile the footer
// says the service cannot be reached, also beside a profile still held.
TEST_F(Pacing, StartedWithoutTheServiceEveryPageRecoversByItself) {
  const auto nothing = [](app::AppState&) {};
  const struct {
    PageCase page;
    bool with_profile;
  } cases[] = {
      {pages()[2], false},  // 数据洞察
      {{"我的", PageKind::Account, nothing, {ApiOp::Me}}, false},
      {{"范围表", PageKind::Charts, nothing, {ApiOp::Me}}, false},
      {pages()[3], true},  // 段位·进步
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page.name) + (c.with_profile ? " with a profile" : ""));
    uint16_t port = 0;
    {
      e2e::StandinProcess first;
      ASSERT_TRUE(first.ok()) << first.error();
      start_program(first, c.with_profile);
      port = first.port();
    }  // gone
    app::shell::send_startup_requests(*app);
    app::shell::choose_nav_target(*app, Page::of(c.page.kind));
    frames_for(c.page, 60s);
    EXPECT_EQ(footer(), "无法连接服务端");
    EXPECT_FALSE(app->baseline);

    e2e::StandinOptions again;
    again.extra_args = {"--port", std::to_string(port)};
    e2e::StandinProcess back(again);
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back.port(), port);
    // The stand-in has no record of the old login: a renewal comes first.
    const auto recovered = [&] { return holds_all(c.page) && app->me && app->client_versions && app->baseline; };
    app::Duration waited{};
    while (!recovered() && waited < 31s) {
      frame(c.page);
      waited += 50ms;
    }
    EXPECT_TRUE(recovered()) << "not recovered 31 s after the service came back:" << missing(c.page)
                             << (app->me ? "" : " Me") << (app->client_versions ? "" : " Meta")
                             << (app->baseline ? "" : " Baseline");
    EXPECT_EQ(footer(), "服务端已连接");
  }
}

// The profile held and answering while three of the training centre's
// requests fail to connect (closed unanswered): their failures send no
// profile request of their own; it goes only as the probe of a service not
// reached, with its own doubling waits (at 1, 3, 7, 15 and 31 s), though each
// probe reaches the service. Failing to connect itself, it is asked with the
// wait of any request.
TEST_F(Pacing, TheProfileIsAProbeOnlyForItsOwnFailures) {
  const PageCase& home = pages()[0];
  const struct {
    const char* name;
    std::vector<std::string> closed;
    size_t fewest, most;  // profile requests in the minute
    bool footer_red;      // the footer at the end says the service cannot be reached
  } cases[] = {
      {"others fail", {"/api/v1/today", "/api/v1/diagnosis", "/api/v1/stats/overview"}, 4, 5, false},
      {"the profile fails", {"/api/v1/me"}, 5, 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::StandinProcess standin;
    ASSERT_TRUE(standin.ok()) << standin.error();
    start_program(standin, true);
    for (const std::string& path : c.closed) standin.control("http/rules", {{"path", path}, {"close", true}});
    app::shell::choose_nav_target(*app, Page::of(PageKind::Home));
    app::shell::refresh_profile(*app);  // as the account page would
    frames_for(home, 60s);
    const json log = standin.log();
    const size_t profiles = count_requests(log, "/api/v1/me");
    // The one asked above, then the probes.
    EXPECT_GE(profiles, 1 + c.fewest);
    EXPECT_LE(profiles, 1 + c.most) << "the profile asked beyond the wait";
    for (const std::string& path : c.closed) EXPECT_LE(count_requests(log, path), 7u) << path;
    // Others' failures and the probes that reach the service take turns.
    if (c.footer_red) {
      EXPECT_EQ(footer(), "无法连接服务端");
    }
  }
}

// 数据洞察 opened while some of its routes (or all, the profile's too) close
// unanswered turns the footer to "无法连接服务端"; on 范围表, which asks
// nothing, the profile goes as the probe with its doubling waits, and once a
// probe reaches the service the footer says so. No request goes but the
// probe and the overview the profile brings, and none once it has come.
TEST_F(Pacing, TheFooterRecoversOnAPageThatAsksNothing) {
  const std::vector<std::string> insights_closed = {"/api/v1/heatmap", "/api/v1/preflop_stats", "/api/v1/leak_trend",
                                                     "/api/v1/leak_map"};
  const PageCase charts{"范围表", PageKind::Charts, [](app::AppState&) {}, {}};
  const struct {
    const char* name;
    bool profile_closed;
    size_t most_probes;  // while the rules hold, over 40 s on 范围表
  } cases[] = {
      {"the insights' routes closed", false, 1},
      {"the profile's route closed too", true, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::StandinProcess standin;
    ASSERT_TRUE(standin.ok()) << standin.error();
    start_program(standin, true);
    std::vector<std::string> closed = insights_closed;
    if (c.profile_closed) closed.push_back("/api/v1/me");
    for (const std::string& path : closed) standin.control("http/rules", {{"path", path}, {"close", true}});
    app::shell::choose_nav_target(*app, Page::of(PageKind::Insights));
    app::Duration waited{};
    while (footer() != "无法连接服务端" && waited < 5s) {
      frame(pages()[2]);
      waited += 50ms;
    }
    ASSERT_EQ(footer(), "无法连接服务端");

    app::shell::choose_nav_target(*app, Page::of(PageKind::Charts));
    const uint64_t entered = standin.log()["next"].get<uint64_t>();
    frames_for(charts, 40s);
    const json closed_log = standin.log(entered);
    const size_t probes = count_requests(closed_log, "/api/v1/me");
    EXPECT_GE(probes, 1u);
    EXPECT_LE(probes, c.most_probes) << "probes beyond their waits";
    if (c.profile_closed) {
      EXPECT_EQ(footer(), "无法连接服务端");
    }

    standin.control("http/rules/clear");
    const uint64_t lifted = standin.log()["next"].get<uint64_t>();
    waited = {};
    while (footer() != "服务端已连接" && waited < 31s) {
      frame(charts);
      waited += 50ms;
    }
    EXPECT_EQ(footer(), "服务端已连接") << "not recovered 31 s after the service answered again";
    frames_for(charts, 60s);
    EXPECT_EQ(footer(), "服务端已连接");

    // Only the probes and the overview each profile reply asks for went.
    size_t overviews = 0, profiles = 0;
    const json on_charts = standin.log(entered);
    for (const auto& e : on_charts["entries"]) {
      if (e.value("kind", "") != "http") continue;
      const std::string path = e.value("path", "");
      profiles += path == "/api/v1/me";
      overviews += path == "/api/v1/stats/overview";
      EXPECT_TRUE(path == "/api/v1/me" || path == "/api/v1/stats/overview") << path;
    }
    EXPECT_LE(overviews, profiles);
    EXPECT_LE(count_requests(standin.log(lifted), "/api/v1/me"), 1u) << "asked again once reached";
  }
}
