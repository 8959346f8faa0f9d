// After a drill or a match, each page that shows what play changes (training
// centre, insights, progress) holds what the service says now, by the time
// its requests have come back, and asks for nothing more over many frames.
// Real session threads against the stand-in; the application's clock moves
// by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/reply_records.h"
#include "app/app_state.h"
#include "app/practice/action_bar.h"
#include "app/practice/drills.h"
#include "app/practice/paced_queue.h"
#include "app/practice/session_control.h"
#include "app/practice/table_page.h"
#include "app/shell/nav.h"
#include "app/shell/page_rules.h"
#include "app/shell/reply_dispatch.h"
#include "e2e/standin_process.h"
#include "session/session.h"

using namespace std::chrono_literals;
using nlohmann::json;
using app::shell::Page;
using app::shell::PageKind;

namespace {

namespace fs = std::filesystem;

class FiguresAfterPlay : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin.ok()) << standin.error();
    // The process id and a random number keep the directories of test processes running side by
    // side apart.
    dir_ = fs::temp_directory_path() /
           ("vm-figures-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    ::setenv("VELMOR_CONFIG_DIR", dir_.c_str(), 1);
    // The spawner is a slot that outlives the fixture, so its old value is kept for TearDown to
    // put back; without that, later tests in this process would inherit the short retry delay.
    saved_spawner_ = app::practice::session_spawner();
    app::practice::session_spawner() = [](std::string url, session::SessionStart start, std::optional<std::string> token) {
      session::SessionOptions o;
      o.timing.retry_delay = 30ms;
      return session::spawn_session(std::move(url), std::move(start), std::move(token), std::move(o));
    };
    const json guest = json::parse(standin.request("POST", "/api/v1/auth/guest", "{}").body, nullptr, false);
    ASSERT_TRUE(guest.is_object() && guest.contains("token"));
    token_ = guest["token"];
    config::Config cfg = config::default_config();
    cfg.law_confirmed = true;
    cfg.server = "custom";
    cfg.custom_http = standin.base_url();
    cfg.token = config::TokenSave{token_, "guest", guest["user_id"], std::nullopt};
    // The clock function gets its own copy of the shared pointer: it sees every step frame() makes
    // through now_, and the instant stays alive as long as the clock does.
    auto now = now_;
    app = app::make_app_state(cfg, false, nullptr, [now] { return *now; });
  }
  void TearDown() override {
    app::practice::stop_session(app);
    app::practice::session_spawner() = saved_spawner_;
    ::unsetenv("VELMOR_CONFIG_DIR");
    // With an error code, a directory that cannot be removed does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static void page_requests(app::AppState& a, PageKind kind) {
    switch (kind) {
      case PageKind::Home:
        app::shell::home_page_requests(a);
        break;
      case PageKind::Insights:
        app::shell::insights_page_requests(a);
        break;
      case PageKind::Progress:
        app::shell::progress_page_requests(a);
        break;
      default:
        break;
    }
  }

  // One frame: replies and session events applied, the page's requests, 50 ms on.
  void frame() {
    while (auto r = app.reply_rx.try_recv()) app::shell::apply_api_reply(app, std::move(*r));
    if (app.session) {
      // All waiting events are taken out before the first is applied, because applying one can end
      // the match and reset app.session, which the reading loop dereferences.
      std::vector<proto::SessionEvent> batch;
      while (auto ev = app.session->events.try_recv()) batch.push_back(std::move(*ev));
      for (auto& ev : batch) app::practice::apply_session_event(app, std::move(ev));
    }
    // Applied events may wait in the paced queue until the application's clock reaches them, so a
    // turn or a result can show up several frames after it was received.
    app::practice::release_due_events(app, app.now());
    if (app.page.is(PageKind::Home) || app.page.is(PageKind::Insights) || app.page.is(PageKind::Progress))
      page_requests(app, app.page.kind);
    *now_ += 50ms;
    // Real time for the session and network threads: 50 ms pass on the application's clock for
    // about 1 ms here.
    std::this_thread::sleep_for(1ms);
  }
  bool frames_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = 20000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the first frame, so one that already holds runs none. The
    // limit counts real time, not the application's clock.
    while (!pred()) {
      if (std::chrono::steady_clock::now() > until) return false;
      frame();
    }
    return true;
  }
  // Opens the page from the navigation and draws it until nothing is pending.
  void open(PageKind kind) {
    // If nothing is in flight on arrival, the first wait returns without drawing. The five frames
    // then let the page send its requests, including those that depend on earlier replies, and the
    // second wait collects the answers.
    app::shell::choose_nav_target(app, Page::of(kind));
    ASSERT_TRUE(frames_until([&] { return app.in_flight.empty(); })) << "replies still pending";
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_TRUE(frames_until([&] { return app.in_flight.empty(); }));
  }

  json service(const std::string& path) const {
    const e2e::HttpResult r = standin.request("GET", path, {}, {{"Authorization", "Bearer " + token_}});
    // A body that is not JSON gives a discarded value instead of an exception.
    return json::parse(r.body, nullptr, false);
  }
  size_t requests_of(const json& log, const std::string& path) const {
    size_t n = 0;
    for (const auto& e : log["entries"]) n += e.value("kind", "") == "http" && e.value("target", "") == path;
    return n;
  }

  // What each page shows of what play changes, against the service's replies now.
  void expect_current(PageKind kind, const std::string& when) {
    SCOPED_TRACE(when);
    if (kind == PageKind::Home) {
      EXPECT_EQ(app.today, api::parse_today_reply(service("/api/v1/today")).value()) << "today's prescription";
      EXPECT_EQ(app.diagnosis_json, service("/api/v1/diagnosis")) << "diagnosis";
      EXPECT_EQ(app.overview_json, service("/api/v1/stats/overview")) << "overview";
      return;
    }
    const json rating = service("/api/v1/rating");
    // The held rating is optional, so a page that never received one fails here too.
    EXPECT_EQ(app.rating_json, rating) << "raw rating";
    EXPECT_EQ(app.rating_history, api::parse_rating_history(service("/api/v1/rating/history")).value()) << "history";
    EXPECT_EQ(app.weekly, api::parse_weekly_report(service("/api/v1/progress/weekly")).value()) << "weekly report";
    if (kind == PageKind::Insights) {
      EXPECT_EQ(app.leak_map, api::parse_leak_map(service("/api/v1/leak_map")).value()) << "leak map";
    } else {
      EXPECT_EQ(app.config.last_rating_seen, rating["rating"].get<double>()) << "the benchmark line's rating";
    }
  }

  // Each page, straight from the navigation: current figures, then no
  // request over 200 frames (10 s on the application's clock).
  void check_pages(const std::string& when) {
    const std::pair<PageKind, const char*> pages[] = {
        {PageKind::Home, "训练中心"}, {PageKind::Insights, "数据洞察"}, {PageKind::Progress, "段位·进步"}};
    for (const auto& [kind, name] : pages) {
      // Passing through another page makes each visit a fresh entry, even when the page to check
      // was already open.
      app::shell::choose_nav_target(app, Page::of(PageKind::Charts));
      open(kind);
      expect_current(kind, when + ", " + name);
      // Taken after expect_current, whose own calls to the service are logged as HTTP requests too
      // and would otherwise be counted against the page.
      const uint64_t from = standin.log()["next"].get<uint64_t>();
      for (int i = 0; i < 200; ++i) frame();
      size_t asked = 0;
      for (const auto& e : standin.log(from)["entries"]) asked += e.value("kind", "") == "http";
      EXPECT_EQ(asked, 0u) << when << ": requests while nothing changed";
    }
  }

  // One drill question answered (check, else call), graded, and the drill ended.
  void play_drill() {
    app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
    ASSERT_TRUE(frames_until([&] { return app.drill && app.drill->legal; })) << "no question";
    // The answer is recorded in this copy, which must be written back to app.drill before the next
    // frame applies the grade.
    app::practice::DrillState copy = *app.drill;
    const proto::LegalSet legal = *copy.legal;
    app::practice::submit_drill_answer(app, copy,
                                       legal.can_check ? proto::TableAction::check() : proto::TableAction::call());
    *app.drill = copy;
    ASSERT_TRUE(frames_until([&] { return app.drill && app.drill->graded; })) << "no grade";
    // The request is handled at once, without a frame between, so the drill must be gone on
    // return.
    app.drill->end_requested = true;
    app::practice::handle_drill_requests(app);
    ASSERT_FALSE(app.drill);
  }

  // A heads-up match played (check or call) until `decisions` are graded, then finished.
  void play_match(size_t decisions) {
    app::practice::start_table_game(app, 2);
    auto graded = [&] {
      size_t n = 0;
      for (const auto& d : app.table.decisions) n += d.verdict.has_value();
      return n;
    };
    ASSERT_TRUE(frames_until(
        [&] {
          // The condition also plays: it makes at most one move per frame. Once the match is over
          // neither branch acts, and without enough grades the wait fails at its limit.
          if (app.table.legal) {
            const proto::LegalSet legal = *app.table.legal;
            app::practice::take_table_decision(
                app, legal, legal.can_check ? game::DecisionKind::Check : game::DecisionKind::Call);
          } else if (app.table.hand_result && !app.table.hand_result->session_over) {
            app::practice::continue_after_hand(app);
          }
          // Not an equality, as several grades can arrive in one frame.
          return graded() >= decisions;
        },
        60000ms))
        << "the match did not reach " << decisions << " graded decisions";
    app::practice::finish_session(app);
  }

  e2e::StandinProcess standin{[] {
    e2e::StandinOptions o;
    // Ten minutes, far beyond the longest wait here (60 s), so the service's clock does not answer
    // a turn in the player's place.
    o.extra_args = {"--action-timeout-ms", "600000"};
    return o;
  }()};
  app::AppState app;

 private:
  fs::path dir_;
  std::string token_;
  app::practice::SessionSpawner saved_spawner_;
  std::shared_ptr<app::Instant> now_ = std::make_shared<app::Instant>(app::Instant{} + 1000s);
};

}  // namespace

// The stages build on one guest's history, so figures left over from an earlier stage show up as
// differences. A fatal assertion in a helper leaves only that helper; the later stages still run.
TEST_F(FiguresAfterPlay, EveryPageShowsWhatTheServiceSaysAfterDrillsAndAMatch) {
  check_pages("before play");
  for (int i = 0; i < 2; ++i) play_drill();
  check_pages("after two drills");
  play_match(3);
  check_pages("after a match");
  play_drill();
  check_pages("after a drill following the match");
}
