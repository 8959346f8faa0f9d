// How often the pages ask the service: after failures, after play, frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/api_reply.h"
#include "app/practice/home.h"
#include "app/practice/paced_queue.h"
#include "app/shell/api_triggers.h"
#include "app/shell/nav.h"
#include "app/shell/page_rules.h"
#include "app/shell/reply_dispatch.h"
#include "app/shell/request_pacing.h"
#include "shell_pages_support.h"

using api::ApiOp;
using api::ApiReply;
using namespace std::chrono_literals;
using namespace app::shell;

namespace {

using Ops = std::vector<ApiOp>;

class Pacing : public app::testing::ShellState {
 public:
  void SetUp() override {
    ShellState::SetUp();
    reset(true);
  }
  // Replies to requests sent under the login now stored (a login reply: to
  // the login request sent last).
  void ok(ApiOp op, const std::string& body) {
    apply_api_reply(app, ApiReply{op, util::Json::parse(body), app.login_generation, app.login_order.last_stamp});
  }
  void err(ApiOp op, const std::string& text) {
    apply_api_reply(app, ApiReply{op, api::ApiError{text}, app.login_generation, app.login_order.last_stamp});
  }
  size_t count(ApiOp op) const { return static_cast<size_t>(std::count(started.begin(), started.end(), op)); }
  void hold_profile() { app.me = api::MeProfile{"u", std::nullopt, std::nullopt}; }
};

// A frame on the training centre: the frame step's reconnection, then the page's requests.
void home_frame(app::AppState& a) {
  reconnect_when_due(a);
  home_page_requests(a);
}

// Bodies that decode for each operation a page holds.
const std::map<ApiOp, std::string> kGoodBody = {
    {ApiOp::Me, R"({"user_id":"u"})"},
    {ApiOp::Overview, R"({"total":3})"},
    {ApiOp::Heatmap, R"({"cells":[]})"},
    {ApiOp::Rating, R"({"rating":1500})"},
    {ApiOp::Diagnosis, R"({"top3":[]})"},
    {ApiOp::PreflopStats, R"({})"},
    {ApiOp::LeakTrend, R"({})"},
    {ApiOp::Today, R"({"fallback":true})"},
    {ApiOp::RatingHistory, R"({"events":[]})"},
    {ApiOp::RatingBenchmark, R"([])"},
    {ApiOp::ProgressWeekly, R"({"start":"2026-12-07","hands":5,"bb100":-1.5,"rating_delta":3})"},
    {ApiOp::LeakMap, R"({"cells":[]})"},
    {ApiOp::Courses, R"({"courses":[]})"},
};

}  // namespace

TEST(RequestPacingWaits, DoubleFromOneSecondToThirty) {
  const std::pair<uint32_t, app::Duration> cases[] = {{1, 1s}, {2, 2s}, {3, 4s}, {4, 8s},
                                                      {5, 16s}, {6, 30s}, {7, 30s}, {4000000000u, 30s}};
  for (const auto& [failures, wait] : cases) EXPECT_EQ(retry_wait(failures), wait) << failures;
}

// An error reply, a refused connection and a body that does not decode all
// make the operation wait; the wait doubles and a success ends it.
TEST_F(Pacing, AFailedOperationWaitsItsTurn) {
  struct Case {
    ApiOp op;
    std::function<void(Pacing&)> fail;
  };
  const Case cases[] = {
      {ApiOp::Today, [](Pacing& t) { t.err(ApiOp::Today, "http 500"); }},
      {ApiOp::Rating, [](Pacing& t) { t.err(ApiOp::Rating, "网络错误:Couldn't connect to server"); }},
      {ApiOp::ProgressWeekly, [](Pacing& t) { t.ok(ApiOp::ProgressWeekly, R"({"hands":-1})"); }},
      {ApiOp::Courses, [](Pacing& t) { t.ok(ApiOp::Courses, R"({"courses":7})"); }},
  };
  for (const auto& c : cases) {
    reset(true);
    const char* name = api::api_op_name(c.op).data();
    ASSERT_TRUE(request_marked_op(app, c.op)) << name;
    c.fail(*this);
    EXPECT_FALSE(request_marked_op(app, c.op)) << name << ": sent again in the same frame";
    advance(999ms);
    EXPECT_FALSE(request_marked_op(app, c.op)) << name;
    advance(1ms);
    ASSERT_TRUE(request_marked_op(app, c.op)) << name << ": 1 s after the first failure";
    c.fail(*this);
    advance(1999ms);
    EXPECT_FALSE(request_marked_op(app, c.op)) << name;
    advance(1ms);
    ASSERT_TRUE(request_marked_op(app, c.op)) << name << ": 2 s after the second";
    ok(c.op, kGoodBody.at(c.op));
    EXPECT_TRUE(request_marked_op(app, c.op)) << name << ": a success ends the wait";
  }
}

// Each page's requests, made every 50 ms for a minute while every reply
// fails at once, send each operation a handful of times, not every frame.
TEST_F(Pacing, AFailingServiceIsNotAskedOnEveryFrame) {
  struct Case {
    const char* page;
    std::function<void(app::AppState&)> frame;
    Ops ops;
  };
  const Case cases[] = {
      {"home", home_frame, {ApiOp::Me, ApiOp::Today, ApiOp::Diagnosis}},
      {"home with a profile", home_frame, {ApiOp::Overview, ApiOp::Today, ApiOp::Diagnosis}},
      {"insights", insights_page_requests,
       {ApiOp::Overview, ApiOp::Heatmap, ApiOp::Rating, ApiOp::PreflopStats, ApiOp::LeakTrend, ApiOp::LeakMap,
        ApiOp::RatingHistory, ApiOp::RatingBenchmark, ApiOp::ProgressWeekly}},
      {"progress", progress_page_requests,
       {ApiOp::RatingHistory, ApiOp::RatingBenchmark, ApiOp::ProgressWeekly, ApiOp::Rating}},
  };
  for (const auto& c : cases) {
    reset(true);
    if (std::string(c.page) != "home") hold_profile();
    for (int frame = 0; frame < 1200; ++frame) {
      c.frame(app);
      // Every request fails as soon as it is sent.
      for (ApiOp op : c.ops)
        if (app.in_flight.contains(op)) err(op, "http 500");
      advance(50ms);
    }
    for (ApiOp op : c.ops) {
      // At 0, 1, 3, 7, 15, 31 s: six in a minute.
      EXPECT_GE(count(op), 5u) << c.page << " " << api::api_op_name(op);
      EXPECT_LE(count(op), 7u) << c.page << " " << api::api_op_name(op);
    }
  }
}

TEST_F(Pacing, EnteringThePageAgainOrItsRetryButtonSendsAtOnce) {
  hold_profile();
  app.page = Page::of(PageKind::Insights);
  for (int i = 0; i < 4; ++i) {
    insights_page_requests(app);
    for (ApiOp op : page_operations(PageKind::Insights)) err(op, "http 503");
    advance(100ms);
  }
  started.clear();
  insights_page_requests(app);
  EXPECT_TRUE(started.empty());
  choose_nav_target(app, Page::of(PageKind::Progress));
  EXPECT_EQ(started, (Ops{ApiOp::RatingHistory, ApiOp::RatingBenchmark, ApiOp::ProgressWeekly, ApiOp::Rating}));
  started.clear();
  refresh_insights_rating_card(app);
  EXPECT_EQ(started, (Ops{ApiOp::Heatmap, ApiOp::Overview}));  // the rating is pending from the progress page

  // The home page's retry button sends the failed profile request at once.
  reset(true);
  reconnect_when_due(app);
  err(ApiOp::Me, "http 502");
  started.clear();
  home_frame(app);
  EXPECT_EQ(count(ApiOp::Me), 0u);
  app::practice::retry_connect(app);
  EXPECT_EQ(count(ApiOp::Me), 1u);
}

// Whatever page is shown, the frame step repeats a failed profile request,
// or without a login a failed guest login, once its wait is over, one at a
// time.
TEST_F(Pacing, TheFrameStepReconnectsByItself) {
  reconnect_when_due(app);
  EXPECT_EQ(count(ApiOp::Me), 1u);
  reconnect_when_due(app);
  EXPECT_EQ(count(ApiOp::Me), 1u) << "pending";
  err(ApiOp::Me, "网络错误:Couldn't connect to server");
  advance(1s);
  reconnect_when_due(app);
  EXPECT_EQ(count(ApiOp::Me), 2u);

  reset(false);
  send_startup_requests(app);
  started.clear();
  reconnect_when_due(app);
  EXPECT_TRUE(started.empty()) << "the start-up guest login is the only one until it fails";
  err(ApiOp::Guest, "网络错误:Couldn't connect to server");
  reconnect_when_due(app);
  EXPECT_TRUE(started.empty());
  advance(1s);
  reconnect_when_due(app);
  reconnect_when_due(app);
  EXPECT_EQ(started, Ops{ApiOp::Guest});
  ok(ApiOp::Guest, R"({"token":"t2","kind":"guest","user_id":"pseudo-2"})");
  ASSERT_TRUE(app.config.token);
  EXPECT_EQ(app.config.token->token, "t2");
  EXPECT_EQ(started, (Ops{ApiOp::Guest, ApiOp::Me}));
}

// A renewal whose guest login fails, while the old profile is still held:
// the guest login is sent again with the backoff until a login is stored,
// however many logins came before.
TEST_F(Pacing, AFailedRenewalIsSentAgainUntilALoginIsStored) {
  hold_profile();
  ok(ApiOp::Guest, R"({"token":"t1","kind":"guest","user_id":"pseudo-1"})");  // a login stored this run
  started.clear();
  err(ApiOp::Rating, "invalid_token (http 401)");
  ASSERT_EQ(started, Ops{ApiOp::Guest});
  app::Duration waited{};
  for (const char* failure : {"http 500", "网络错误:Operation timed out", "网络错误:Empty reply from server"}) {
    err(ApiOp::Guest, failure);
    const size_t before = count(ApiOp::Guest);
    app::Duration wait{};
    while (count(ApiOp::Guest) == before && wait < 31s) {
      reconnect_when_due(app);
      advance(50ms);
      wait += 50ms;
    }
    EXPECT_EQ(count(ApiOp::Guest), before + 1) << failure << ": not sent again";
    EXPECT_GT(wait, waited) << failure << ": the wait doubles";
    waited = wait;
  }
  ok(ApiOp::Guest, R"({"token":"t2","kind":"guest","user_id":"pseudo-2"})");
  EXPECT_EQ(app.config.token->token, "t2");
  for (int frame = 0; frame < 100; ++frame) {
    reconnect_when_due(app);
    advance(50ms);
  }
  EXPECT_EQ(count(ApiOp::Guest), 4u) << "not again once a login is stored";
}

// Without a login (cleared with the local data) a guest login is sent
// whenever none is under way, not only after one failed.
TEST_F(Pacing, WithoutALoginAGuestLoginIsSentWheneverNoneIsUnderWay) {
  app.config.token.reset();
  reconnect_when_due(app);
  EXPECT_EQ(started, Ops{ApiOp::Guest});
  reconnect_when_due(app);
  EXPECT_EQ(count(ApiOp::Guest), 1u) << "one at a time";
}

// While no request reaches the service the profile goes as a probe, the
// first 1 s after, then with doubling waits; a probe that reaches the service
// while others keep failing to connect does not send the next one sooner.
// Once a request that had failed to connect goes through, the waits start
// again; once the probe reaches the service and nothing fails, none goes.
TEST_F(Pacing, WhileNoRequestReachesTheServiceTheProfileGoesAsAProbe) {
  hold_profile();
  const std::string refused = "网络错误:Couldn't connect to server";
  err(ApiOp::Diagnosis, refused);
  ASSERT_TRUE(app.service_unreachable);
  std::vector<app::Duration> sent_at;
  app::Duration t{};
  for (; t < 60s; t += 50ms) {
    reconnect_when_due(app);
    if (app.in_flight.contains(ApiOp::Me)) {
      sent_at.push_back(t);
      ok(ApiOp::Me, kGoodBody.at(ApiOp::Me));
      EXPECT_FALSE(app.service_unreachable);
      err(ApiOp::Diagnosis, refused);  // still failing
    }
    advance(50ms);
  }
  EXPECT_EQ(sent_at, (std::vector<app::Duration>{1s, 3s, 7s, 15s, 31s}));

  // The failing one goes through: the waits start again.
  ok(ApiOp::Diagnosis, kGoodBody.at(ApiOp::Diagnosis));
  err(ApiOp::Today, refused);
  started.clear();
  reconnect_when_due(app);
  advance(1s);
  reconnect_when_due(app);
  EXPECT_EQ(started, Ops{ApiOp::Me});
  ok(ApiOp::Me, kGoodBody.at(ApiOp::Me));
  for (int frame = 0; frame < 1200; ++frame) {
    reconnect_when_due(app);
    advance(50ms);
  }
  EXPECT_EQ(started, Ops{ApiOp::Me}) << "reached: no probe";
}

// Each outage is probed from the first wait again: one that comes after the
// service was back, however long the outage before it ran, hears of the
// service's return within a second, not at the old outage's 30 s pace.
TEST_F(Pacing, EveryOutageIsProbedFromTheFirstWait) {
  hold_profile();
  const std::string refused = "网络错误:Couldn't connect to server";
  // Another request fails to connect throughout, the probe reaches the
  // service; when each probe went, counted from the outage's start.
  const auto outage = [&](app::Duration length) {
    std::vector<app::Duration> probes;
    err(ApiOp::Diagnosis, refused);
    for (app::Duration t{}; t < length; t += 50ms) {
      reconnect_when_due(app);
      if (app.in_flight.contains(ApiOp::Me)) {
        probes.push_back(t);
        ok(ApiOp::Me, kGoodBody.at(ApiOp::Me));
        err(ApiOp::Diagnosis, refused);
      }
      advance(50ms);
    }
    return probes;
  };
  ASSERT_EQ(outage(100s), (std::vector<app::Duration>{1s, 3s, 7s, 15s, 31s, 61s, 91s}));
  // Back: the failing request goes through, and nothing fails for a while.
  ok(ApiOp::Diagnosis, kGoodBody.at(ApiOp::Diagnosis));
  started.clear();
  for (int frame = 0; frame < 250; ++frame) {
    reconnect_when_due(app);
    advance(50ms);
  }
  EXPECT_TRUE(started.empty()) << "reached: no probe";
  EXPECT_EQ(outage(40s), (std::vector<app::Duration>{1s, 3s, 7s, 15s, 31s}));
}

// A profile held: other requests failing to connect do not ask for it at
// once (only as the probe above); it is asked after its wait as any request
// when it failed to connect itself, and once at once after a new login.
TEST_F(Pacing, TheProfileIsAProbeOnlyForItsOwnFailures) {
  hold_profile();
  reconnect_when_due(app);
  EXPECT_TRUE(started.empty());
  err(ApiOp::Today, "http 500");  // reached, though failing
  err(ApiOp::Diagnosis, "网络错误:Couldn't connect to server");
  reconnect_when_due(app);
  EXPECT_TRUE(started.empty()) << "another request's failure";
  refresh_profile(app);
  err(ApiOp::Me, "网络错误:Couldn't connect to server");
  reconnect_when_due(app);
  EXPECT_EQ(count(ApiOp::Me), 1u) << "after its wait";
  advance(1s);
  reconnect_when_due(app);
  EXPECT_EQ(count(ApiOp::Me), 2u);
  ok(ApiOp::Me, kGoodBody.at(ApiOp::Me));
  started.clear();
  advance(60s);
  reconnect_when_due(app);
  EXPECT_TRUE(started.empty()) << "reached again: no more profile requests";
  note_new_login(app.pacing);
  reconnect_when_due(app);
  EXPECT_EQ(started, Ops{ApiOp::Me}) << "the new login's profile at once";
}

// The metadata and the baseline, asked for once at start, are asked again
// with the backoff when they failed, until each has come.
TEST_F(Pacing, FailedMetadataAndBaselineAreAskedAgain) {
  send_startup_requests(app);
  ASSERT_EQ(started, (Ops{ApiOp::Me, ApiOp::Meta, ApiOp::Baseline}));
  ok(ApiOp::Me, kGoodBody.at(ApiOp::Me));
  started.clear();
  err(ApiOp::Meta, "http 503");
  err(ApiOp::Baseline, "网络错误:Couldn't connect to server");
  for (int frame = 0; frame < 1200; ++frame) {  // a minute
    reconnect_when_due(app);
    if (app.in_flight.contains(ApiOp::Meta)) err(ApiOp::Meta, "http 503");
    if (app.in_flight.contains(ApiOp::Baseline)) err(ApiOp::Baseline, "网络错误:Couldn't connect to server");
    advance(50ms);
  }
  for (ApiOp op : {ApiOp::Meta, ApiOp::Baseline}) {
    EXPECT_GE(count(op), 5u) << api::api_op_name(op);
    EXPECT_LE(count(op), 7u) << api::api_op_name(op);
  }
  advance(30s);
  reconnect_when_due(app);
  ok(ApiOp::Meta, R"({"client":{"latest":"0.4.0"}})");
  ok(ApiOp::Baseline, R"({"streets":[]})");
  EXPECT_TRUE(app.client_versions && app.baseline);
  const Ops before = started;
  for (int frame = 0; frame < 1200; ++frame) {
    reconnect_when_due(app);
    advance(50ms);
  }
  EXPECT_EQ(started.size(), before.size()) << "not again once they came";
}

// Play makes the held overview, heat rows, leak trend, preflop statistics,
// rating, history, weekly report, prescription, diagnosis and leak map old;
// each page asks for its old ones once.
TEST_F(Pacing, PlayMakesHeldRepliesOldAndEachIsAskedForOnce) {
  struct Case {
    const char* page;
    std::function<void(app::AppState&)> frame;
    Ops asked_after_play;
  };
  const Case cases[] = {
      {"home", home_page_requests, {ApiOp::Overview, ApiOp::Rating, ApiOp::Today, ApiOp::Diagnosis}},
      {"insights", insights_page_requests,
       {ApiOp::Overview, ApiOp::Heatmap, ApiOp::Rating, ApiOp::PreflopStats, ApiOp::LeakTrend, ApiOp::LeakMap,
        ApiOp::RatingHistory, ApiOp::ProgressWeekly}},
      {"progress", progress_page_requests, {ApiOp::RatingHistory, ApiOp::ProgressWeekly, ApiOp::Rating}},
      {"charts", charts_page_requests, {ApiOp::PreflopStats}},
  };
  const Ops held = {ApiOp::Me,           ApiOp::Overview,  ApiOp::Heatmap,       ApiOp::Rating,
                    ApiOp::Diagnosis,    ApiOp::PreflopStats, ApiOp::LeakTrend,  ApiOp::Today,
                    ApiOp::RatingHistory, ApiOp::RatingBenchmark, ApiOp::ProgressWeekly, ApiOp::LeakMap};
  for (const auto& c : cases) {
    reset(true);
    for (ApiOp op : held) ok(op, kGoodBody.at(op));
    started.clear();
    c.frame(app);
    EXPECT_TRUE(started.empty()) << c.page << ": everything held and new";

    app::practice::apply_session_event(app, proto::SessionEvent{proto::SessionEvent::DecisionFeedback{"green", 0.1, 0.9f}});
    for (int frame = 0; frame < 40; ++frame) {
      c.frame(app);
      advance(50ms);
    }
    EXPECT_EQ(started, c.asked_after_play) << c.page << ": once each while pending";
    for (ApiOp op : c.asked_after_play) ok(op, kGoodBody.at(op));
    for (int frame = 0; frame < 40; ++frame) {
      c.frame(app);
      advance(50ms);
    }
    EXPECT_EQ(started, c.asked_after_play) << c.page << ": not again until play makes them old";
    EXPECT_TRUE(app.today && app.diagnosis_json && app.leak_map && app.weekly && app.overview_json &&
                app.heatmap_rows && app.leak_trend_json && app.preflop_stats_json)
        << "nothing dropped meanwhile";
  }
}

// The charts ask for no statistics of their own: none held, none asked for.
TEST_F(Pacing, TheChartsAskOnlyForStatisticsPlayMadeOld) {
  hold_profile();
  note_play(app.pacing);
  for (int frame = 0; frame < 40; ++frame) {
    charts_page_requests(app);
    advance(50ms);
  }
  EXPECT_TRUE(started.empty());
}

// The preflop statistics and the leak trend are asked for together on
// entering the insights page, but one that keeps failing does not send the
// other, held and new, again.
TEST_F(Pacing, AFailingLeakTrendDoesNotSendThePreflopStatisticsAgain) {
  struct Case {
    ApiOp failing, partner;
  } cases[] = {{ApiOp::LeakTrend, ApiOp::PreflopStats}, {ApiOp::PreflopStats, ApiOp::LeakTrend}};
  for (const Case& c : cases) {
    reset(true);
    hold_profile();
    for (const auto& [op, body] : kGoodBody)
      if (op != c.failing) ok(op, body);
    started.clear();
    for (int frame = 0; frame < 1200; ++frame) {
      insights_page_requests(app);
      if (app.in_flight.contains(c.failing)) err(c.failing, "http 500");
      if (app.in_flight.contains(c.partner)) ok(c.partner, kGoodBody.at(c.partner));
      advance(50ms);
    }
    EXPECT_EQ(count(c.partner), 0u) << api::api_op_name(c.failing) << " failing";
    EXPECT_GE(count(c.failing), 5u);
    EXPECT_LE(count(c.failing), 7u);
  }
}

// A reply to a request sent before the latest play is still old.
TEST_F(Pacing, AReplyAskedForBeforeAPlayStaysOld) {
  ok(ApiOp::Today, kGoodBody.at(ApiOp::Today));
  note_play(app.pacing);
  ASSERT_TRUE(request_missing_or_old(app, ApiOp::Today, app.today.has_value()));
  note_play(app.pacing);  // a grade comes while the request is under way
  ok(ApiOp::Today, kGoodBody.at(ApiOp::Today));
  EXPECT_TRUE(held_is_old(app.pacing, ApiOp::Today));
  EXPECT_TRUE(request_missing_or_old(app, ApiOp::Today, app.today.has_value()));
  ok(ApiOp::Today, kGoodBody.at(ApiOp::Today));
  EXPECT_FALSE(held_is_old(app.pacing, ApiOp::Today));
  EXPECT_FALSE(held_is_old(app.pacing, ApiOp::RatingBenchmark)) << "play does not make every reply old";
}

// A refused token on any request renews the login, at most once a minute.
TEST_F(Pacing, AnInvalidTokenOnAnyRequestRenewsTheLogin) {
  hold_profile();
  err(ApiOp::RatingHistory, "invalid_token (http 401)");
  EXPECT_EQ(started, Ops{ApiOp::Guest});
  EXPECT_FALSE(app.config.token);
  EXPECT_TRUE(app.toasts.size() == 1 && app.toasts[0].text == "登录状态已过期,正在以游客身份重新登录…");
  ok(ApiOp::Guest, R"({"token":"t2","kind":"guest","user_id":"pseudo-2"})");
  started.clear();
  advance(10s);
  err(ApiOp::ProgressWeekly, "invalid_token (http 401)");
  EXPECT_EQ(count(ApiOp::Guest), 0u) << "once a minute";
  advance(51s);
  err(ApiOp::LeakMap, "invalid_token (http 401)");
  EXPECT_EQ(count(ApiOp::Guest), 1u);
  started.clear();
  advance(61s);
  app.config.token = config::TokenSave{"t3", "guest", "pseudo-3", std::nullopt};
  err(ApiOp::Overview, "http 401");
  EXPECT_TRUE(started.empty()) << "only the invalid_token code renews";
}
