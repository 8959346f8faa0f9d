#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "api/workers.h"
#include "app/app_state.h"
#include "app/colour.h"
#include "app/shell/api_triggers.h"
#include "app/shell/page_rules.h"
#include "config/config.h"
#include "util/file.h"

using api::ApiOp;

namespace {

// Records every worker start instead of running it; settings go to a scratch folder.
class Triggers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vm-triggers-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    ::setenv("VELMOR_CONFIG_DIR", dir_.c_str(), 1);
    api::testing::set_start_hook([this](ApiOp op) {
      started.push_back(op);
      return true;
    });
  }
  void TearDown() override {
    api::testing::set_start_hook(nullptr);
    api::testing::fail_next_thread_starts(0);
    ::unsetenv("VELMOR_CONFIG_DIR");
    std::filesystem::remove_all(dir_);
  }
  static config::Config with_login(bool login) {
    config::Config c = config::default_config();
    if (login) c.token = config::TokenSave{"tok", "guest", "pseudo-1", std::nullopt};
    return c;
  }
  app::AppState make(bool login) { return app::make_app_state(with_login(login), false, nullptr); }
  std::string saved_settings() const {
    auto text = util::read_file(dir_ / "config.json");
    return text ? *text : std::string();
  }

  std::vector<ApiOp> started;
  std::filesystem::path dir_;
};

using Ops = std::vector<ApiOp>;

}  // namespace

TEST_F(Triggers, NothingWithoutALogin) {
  app::AppState s = make(false);
  std::vector<std::function<void(app::AppState&)>> all = {
      app::shell::refresh_profile, app::shell::refresh_overview, app::shell::refresh_heatmap, app::shell::refresh_rating,
      app::shell::refresh_preflop_and_leak_trend, app::shell::refresh_rating_progress};
  for (auto& t : all) t(s);
  EXPECT_FALSE(app::shell::request_marked_op(s, ApiOp::Today));
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(s.in_flight.empty());
  EXPECT_FALSE(app::shell::clone_credentials(s));
  // Once a login is stored the next call sends at once; an empty token still counts.
  s.config.token = config::TokenSave{"", "guest", "", std::nullopt};
  app::shell::refresh_rating(s);
  EXPECT_EQ(started, Ops{ApiOp::Rating});
}

TEST_F(Triggers, EachTriggerStartsItsOperationsInOrder) {
  struct Case {
    std::function<void(app::AppState&)> trigger;
    Ops want;
  } cases[] = {
      {app::shell::refresh_profile, {ApiOp::Me}},
      {app::shell::refresh_overview, {ApiOp::Overview}},
      {app::shell::refresh_heatmap, {ApiOp::Heatmap}},
      {app::shell::refresh_rating, {ApiOp::Rating}},
      {app::shell::refresh_preflop_and_leak_trend, {ApiOp::PreflopStats, ApiOp::LeakTrend}},
      {app::shell::refresh_rating_progress, {ApiOp::RatingHistory, ApiOp::RatingBenchmark, ApiOp::ProgressWeekly}},
  };
  for (const auto& c : cases) {
    app::AppState s = make(true);
    started.clear();
    c.trigger(s);
    EXPECT_EQ(started, c.want);
    for (ApiOp op : c.want) EXPECT_TRUE(s.in_flight.contains(op)) << api::api_op_name(op);
    // Called again while pending: nothing more.
    c.trigger(s);
    EXPECT_EQ(started, c.want);
  }
}

TEST_F(Triggers, PendingMarkSkipsOnlyThatOperation) {
  app::AppState s = make(true);
  app::shell::refresh_rating(s);
  app::shell::refresh_rating(s);
  EXPECT_EQ(started, Ops{ApiOp::Rating});
  s.in_flight.remove(ApiOp::Rating);  // the reply has been applied
  app::shell::refresh_rating(s);
  EXPECT_EQ(started, (Ops{ApiOp::Rating, ApiOp::Rating}));

  started.clear();
  s.in_flight.insert(ApiOp::PreflopStats);
  app::shell::refresh_preflop_and_leak_trend(s);
  EXPECT_EQ(started, Ops{ApiOp::LeakTrend});
}

TEST_F(Triggers, RatingProgressSkipsHeldData) {
  app::AppState s = make(true);
  s.rating_history.emplace();
  app::shell::refresh_rating_progress(s);
  EXPECT_EQ(started, (Ops{ApiOp::RatingBenchmark, ApiOp::ProgressWeekly}));
  EXPECT_FALSE(s.in_flight.contains(ApiOp::RatingHistory));

  app::AppState t = make(true);
  started.clear();
  t.rating_history.emplace();
  t.benchmark.emplace();  // an empty list of bands counts as held
  t.weekly.emplace();
  app::shell::refresh_rating_progress(t);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(t.in_flight.empty());
}

TEST_F(Triggers, ThreadThatCannotStartLeavesNoMark) {
  app::AppState s = make(true);
  api::testing::fail_next_thread_starts(1);
  app::shell::refresh_preflop_and_leak_trend(s);
  EXPECT_FALSE(s.in_flight.contains(ApiOp::PreflopStats));
  EXPECT_TRUE(s.in_flight.contains(ApiOp::LeakTrend));
  EXPECT_EQ(started, Ops{ApiOp::LeakTrend});
  app::shell::refresh_preflop_and_leak_trend(s);  // the failed one is sent again
  EXPECT_EQ(started, (Ops{ApiOp::LeakTrend, ApiOp::PreflopStats}));
}

TEST_F(Triggers, MarkedOperationsByName) {
  app::AppState s = make(false);
  EXPECT_TRUE(app::shell::request_marked_op(s, ApiOp::Courses));  // needs no login
  EXPECT_FALSE(app::shell::request_marked_op(s, ApiOp::Courses));
  EXPECT_FALSE(app::shell::request_marked_op(s, ApiOp::Meta));  // never marked
  s.config.token = config::TokenSave{"tok", "guest", "", std::nullopt};
  EXPECT_TRUE(app::shell::request_marked_op(s, ApiOp::Today));
  EXPECT_FALSE(app::shell::request_marked_op(s, ApiOp::Today));
  EXPECT_EQ(started, (Ops{ApiOp::Courses, ApiOp::Today}));
}

// Each marked pending while under way: the frame step sends again only
// what failed, one at a time.
TEST_F(Triggers, StartupRequestsInOrder) {
  for (bool login : {false, true}) {
    started.clear();
    app::AppState s = make(login);
    app::shell::send_startup_requests(s);
    const Ops want = {login ? ApiOp::Me : ApiOp::Guest, ApiOp::Meta, ApiOp::Baseline};
    EXPECT_EQ(started, want);
    EXPECT_EQ(s.in_flight.size(), want.size());
    for (ApiOp op : want) EXPECT_TRUE(s.in_flight.contains(op)) << api::api_op_name(op);
    app::shell::send_startup_requests(s);
    EXPECT_EQ(started, want) << "nothing twice while under way";
  }
}

TEST_F(Triggers, SwitchServerForgetsTheOldServiceAndStartsAfresh) {
  for (bool login : {false, true}) {
    started.clear();
    app::AppState s = make(login);
    s.me.emplace();
    s.overview_json = util::Json::object();
    s.heatmap_rows.emplace();
    s.rating_json = util::Json::object();
    s.notice = "维护";
    s.today.emplace();
    s.rating_history.emplace();
    s.benchmark.emplace();
    s.weekly.emplace();
    s.leak_map.emplace();
    s.diagnosis_json = util::Json::object();
    s.preflop_stats_json = util::Json::object();
    s.leak_trend_json = util::Json::object();
    s.courses.emplace();
    s.selected_course = "c1";
    s.client_versions.emplace();
    s.baseline.emplace();
    s.in_flight.insert(ApiOp::Today);
    s.in_flight.insert(ApiOp::Me);

    app::shell::switch_server(s, "local");

    EXPECT_EQ(s.config.server, "local");
    EXPECT_FALSE(s.me || s.overview_json || s.heatmap_rows || s.rating_json || s.notice || s.today ||
                 s.rating_history || s.benchmark || s.weekly || s.leak_map || s.diagnosis_json ||
                 s.preflop_stats_json || s.leak_trend_json);
    EXPECT_TRUE(s.courses && s.selected_course && s.client_versions && s.baseline);
    EXPECT_EQ(s.config.token.has_value(), login);  // the login is kept
    // Emptied, then the login or profile request and the metadata marked.
    const Ops want = {login ? ApiOp::Me : ApiOp::Guest, ApiOp::Meta};
    EXPECT_EQ(started, want);
    EXPECT_EQ(s.in_flight.size(), want.size());
    for (ApiOp op : want) EXPECT_TRUE(s.in_flight.contains(op)) << api::api_op_name(op);
    ASSERT_EQ(s.toasts.size(), 1u);
    EXPECT_EQ(s.toasts[0].text, "已切换环境:http://localhost:8080");
    EXPECT_EQ(s.toasts[0].colour, app::toast_colour::kSuccess);
    config::ConfigParse saved = config::parse_config(saved_settings());
    EXPECT_FALSE(saved.error);
    EXPECT_EQ(saved.config.server, "local");
  }
}

TEST_F(Triggers, SwitchToTheSameServerStillDoesEverything) {
  app::AppState s = make(true);
  s.config.server = "custom";
  s.config.custom_http = " http://127.0.0.1:9/ ";
  s.today.emplace();
  app::shell::switch_server(s, "custom");
  EXPECT_FALSE(s.today);
  EXPECT_EQ(started, (Ops{ApiOp::Me, ApiOp::Meta}));
  ASSERT_EQ(s.toasts.size(), 1u);
  EXPECT_EQ(s.toasts[0].text, "已切换环境:http://127.0.0.1:9");
  EXPECT_NE(saved_settings().find("\"custom_http\": \" http://127.0.0.1:9/ \""), std::string::npos) << saved_settings();
}

TEST_F(Triggers, RatingHistoryBehindTheRatingIsAskedForOncePerNewRating) {
  app::AppState s = make(true);
  s.benchmark.emplace();
  s.weekly.emplace();
  auto history_at = [](std::optional<double> rating) {
    api::RatingHistoryJson h;
    h.current = api::RatingCurrent{rating, 80.0, "黄金"};
    return h;
  };
  // The progress page calls the trigger on every frame.
  auto frames = [&s](int n) {
    for (int i = 0; i < n; ++i) app::shell::refresh_rating_progress(s);
  };
  s.rating_history = history_at(1500.0);
  s.rating_json = util::Json::parse(R"({"rating":1500.2,"rd":80})");
  frames(50);
  EXPECT_TRUE(started.empty()) << "1500.2 shows as 1500, the history's own point";

  s.rating_json = util::Json::parse(R"({"rating":1503,"rd":80})");
  frames(50);
  EXPECT_EQ(started, Ops{ApiOp::RatingHistory});
  // The reply brings a history still at 1500 (the service is behind): no
  // request on every frame while the two differ.
  s.in_flight.remove(ApiOp::RatingHistory);
  frames(50);
  EXPECT_EQ(started, Ops{ApiOp::RatingHistory});
  // A new rating: once more.
  s.rating_json = util::Json::parse(R"({"rating":1507.6,"rd":80})");
  frames(50);
  EXPECT_EQ(started, (Ops{ApiOp::RatingHistory, ApiOp::RatingHistory}));
  // The reply agrees: medallion, card and insights read 1508.
  s.rating_history = history_at(1507.5);
  s.in_flight.remove(ApiOp::RatingHistory);
  frames(50);
  EXPECT_EQ(started.size(), 2u);

  // A rating that moves while the history is already on its way waits for
  // that reply, then asks once if it is still behind.
  started.clear();
  s.in_flight.insert(ApiOp::RatingHistory);
  s.rating_json = util::Json::parse(R"({"rating":1520,"rd":80})");
  frames(50);
  EXPECT_TRUE(started.empty());
  s.in_flight.remove(ApiOp::RatingHistory);
  frames(50);
  EXPECT_EQ(started, Ops{ApiOp::RatingHistory});

  // A history dropped (a failed decode, a server switch) is asked for as
  // before; the one that comes answers the 1520 held when it was asked for:
  // still behind, it is not asked for again until another reply comes.
  started.clear();
  s.in_flight.remove(ApiOp::RatingHistory);
  s.rating_history.reset();
  frames(1);
  EXPECT_EQ(started, Ops{ApiOp::RatingHistory});
  s.in_flight.remove(ApiOp::RatingHistory);
  s.rating_history = history_at(1507.5);
  frames(50);
  EXPECT_EQ(started, Ops{ApiOp::RatingHistory});
  s.rating_json = util::Json::parse(R"({"rating":1521,"rd":80})");
  frames(50);
  EXPECT_EQ(started, (Ops{ApiOp::RatingHistory, ApiOp::RatingHistory}));
}

// A reply that moves only the RD or only the tier word (a tier's edge
// crossed within one rounded point) leaves the history behind too: asked
// for once per distinct reply, by every page that reads it, never on every
// frame; a reply the same as shown as the one asked for asks nothing, and
// neither does a history asked for because play made it old that comes
// back still behind the reply it was asked under.
TEST_F(Triggers, AHistoryBehindInRdOrTierIsAskedForOncePerDistinctReply) {
  using Refresh = void (*)(app::AppState&);
  struct Case {
    const char* what;
    Refresh page;
  };
  const Case cases[] = {
      {"段位·进步 and 数据洞察", app::shell::refresh_rating_progress},
      {"训练中心", app::shell::home_page_requests},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::Instant now = app::Instant{} + std::chrono::hours(1);
    app::AppState s = app::make_app_state(with_login(true), false, nullptr, [&now] { return now; });
    s.me = api::MeProfile{"pseudo-1", std::nullopt, std::nullopt};
    s.today.emplace();
    s.diagnosis_json = util::Json::object();
    s.overview_json = util::Json::object();
    s.benchmark.emplace();
    s.weekly.emplace();
    started.clear();
    auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) c.page(s);
    };
    auto histories = [&] { return std::count(started.begin(), started.end(), ApiOp::RatingHistory); };
    auto reply = [&](const char* json) {
      s.rating_json = util::Json::parse(json);
      s.in_flight.remove(ApiOp::RatingHistory);
      frames(50);
    };
    // The service keeps this history whatever the reply says.
    s.rating_history.emplace().current = api::RatingCurrent{1450.2, 100.0, std::string("黄金")};
    reply(R"({"rating":1450.4,"rd":99.6,"status":{"kind":"active","dan":"黄金"}})");
    EXPECT_EQ(histories(), 0) << "agreeing as shown";
    reply(R"({"rating":1449.7,"rd":100,"status":{"kind":"active","dan":"白银"}})");
    EXPECT_EQ(histories(), 1) << "the tier word moved";
    reply(R"({"rating":1449.6,"rd":100.2,"status":{"kind":"active","dan":" 白银"}})");
    EXPECT_EQ(histories(), 1) << "the same reply as shown";
    reply(R"({"rating":1449.6,"rd":96,"status":{"kind":"active","dan":"白银"}})");
    EXPECT_EQ(histories(), 2) << "the RD moved";
    reply(R"({"rating":1450.2,"rd":100})");
    EXPECT_EQ(histories(), 2) << "a reply without tier word, agreeing on the rest";
    reply(R"({"rating":1450.2,"rd":100,"status":{"kind":"active","dan":"黄金"}})");
    EXPECT_EQ(histories(), 2) << "agreeing again";
    reply(R"({"rating":1450.2,"rd":120,"status":{"kind":"active","dan":"黄金"}})");
    EXPECT_EQ(histories(), 3) << "the RD moved for good";
    // A request that failed goes again for the same reply, after its wait only.
    s.in_flight.remove(ApiOp::RatingHistory);
    app::shell::note_failure(s.pacing, ApiOp::RatingHistory, s.now());
    frames(50);
    EXPECT_EQ(histories(), 3) << "asked again before the failure's wait";
    now += app::shell::retry_wait(1);
    frames(50);
    EXPECT_EQ(histories(), 4) << "a failed request for the reply held";
    s.in_flight.remove(ApiOp::RatingHistory);
    app::shell::note_success(s.pacing, ApiOp::RatingHistory);
    frames(50);
    EXPECT_EQ(histories(), 4) << "answered, still behind the same reply";
    // Play makes the history old: 段位·进步 asks for it once; still behind
    // the reply it was asked under, it is not asked again.
    app::shell::note_play(s.pacing);
    s.in_flight.remove(ApiOp::RatingHistory);
    frames(50);
    const long after_play = c.page == app::shell::home_page_requests ? 4 : 5;
    EXPECT_EQ(histories(), after_play);
    s.in_flight.remove(ApiOp::RatingHistory);
    app::shell::note_success(s.pacing, ApiOp::RatingHistory);
    frames(50);
    EXPECT_EQ(histories(), after_play);
  }
}

// 训练中心 reads the held history for its badge too: once the rating reply
// it asks for after play moves past that history, it asks for the history
// again, once per new rating, as 段位·进步 does. It never asks for a first one.
TEST_F(Triggers, TheTrainingCentreAsksAgainForAHistoryBehindTheRating) {
  app::AppState s = make(true);
  s.me = api::MeProfile{"pseudo-1", std::nullopt, std::nullopt};
  s.today.emplace();
  s.diagnosis_json = util::Json::object();
  s.overview_json = util::Json::object();
  s.rating_json = util::Json::parse(R"({"rating":1440.5,"status":{"kind":"active","dan":"白银"}})");
  auto frames = [&s](int n) {
    for (int i = 0; i < n; ++i) app::shell::home_page_requests(s);
  };
  frames(50);
  EXPECT_TRUE(started.empty()) << "no history held: none asked for";

  s.rating_history.emplace().current = api::RatingCurrent{1500.0, 350.0, std::string("黄金")};
  frames(50);
  EXPECT_EQ(started, Ops{ApiOp::RatingHistory});
  // The history that comes is still behind: not again until a new rating.
  s.in_flight.remove(ApiOp::RatingHistory);
  frames(50);
  EXPECT_EQ(started, Ops{ApiOp::RatingHistory});
  s.rating_json = util::Json::parse(R"({"rating":1436,"status":{"kind":"active","dan":"白银"}})");
  frames(50);
  EXPECT_EQ(started, (Ops{ApiOp::RatingHistory, ApiOp::RatingHistory}));
  // One that agrees: nothing more.
  s.in_flight.remove(ApiOp::RatingHistory);
  s.rating_history->current = api::RatingCurrent{1436.0, 120.0, std::string("白银")};
  frames(50);
  EXPECT_EQ(started.size(), 2u);
}

TEST_F(Triggers, RatingHistoryIsNotAskedAgainWithoutTwoRatingsToCompare) {
  struct Case {
    const char* what;
    std::optional<api::RatingHistoryJson> history;
    const char* reply;  // nullptr: none held
  };
  api::RatingHistoryJson no_current;
  no_current.events.push_back(api::RatingEvent{});
  api::RatingHistoryJson at_1500;
  at_1500.current = api::RatingCurrent{1500.0, std::nullopt, std::nullopt};
  const Case cases[] = {
      {"no rating reply", at_1500, nullptr},
      {"a reply without a rating", at_1500, R"({"rd":80})"},
      {"a reply whose rating is text", at_1500, R"({"rating":"1503"})"},
      {"a history without current: the medallion shows the reply", no_current, R"({"rating":1503})"},
      {"both at 1500", at_1500, R"({"rating":1500})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::AppState s = make(true);
    s.benchmark.emplace();
    s.weekly.emplace();
    s.rating_history = c.history;
    if (c.reply) s.rating_json = util::Json::parse(c.reply);
    started.clear();
    for (int i = 0; i < 10; ++i) app::shell::refresh_rating_progress(s);
    EXPECT_TRUE(started.empty());
  }
  // A history whose current has no rating shows "—" beside a reply's 1503.
  app::AppState s = make(true);
  s.benchmark.emplace();
  s.weekly.emplace();
  s.rating_history.emplace().current = api::RatingCurrent{};
  s.rating_json = util::Json::parse(R"({"rating":1503})");
  started.clear();
  for (int i = 0; i < 10; ++i) app::shell::refresh_rating_progress(s);
  EXPECT_EQ(started, Ops{ApiOp::RatingHistory});
}
