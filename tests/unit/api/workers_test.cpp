/*
 * Checks the table of API operations and the background workers that carry them out. A starter
 * returns whether its thread could be started; the worker then sends one HTTP request, writes one
 * line to standard error and posts one ApiReply, tagged with its operation, on the channel. The
 * tests run the workers against a loopback server, which can hold its answers until released. That
 * makes it possible to look at workers while they are still running, or to close the receiver
 * under them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "api/http_client.h"
#include "api/workers.h"
#include "loopback_http.h"
#include "stderr_capture.h"
#include "support/worker_waits.h"

using api::ApiOp;
using api::ApiReply;
using testhttp::reply;

using testsupport::wait_reply;
using testsupport::thread_names;

TEST(ApiOps, TableOrderAndMarks) {
  // In enumerator order, because the loop turns the index into an operation. A new operation needs
  // its name here at the matching place.
  const char* names[] = {"Guest",     "Me",          "ProfilePut",   "Overview",      "Heatmap",
                         "Rating",    "Meta",        "Baseline",     "DesktopPoll",   "Reissue",
                         "Courses",   "Diagnosis",   "PreflopStats", "LeakTrend",     "Today",
                         "RatingHistory", "RatingBenchmark", "ProgressWeekly", "LeakMap"};
  // The operations that take no pending mark; the loop expects a mark for the other thirteen.
  const std::set<std::string> unmarked{"Guest", "ProfilePut", "Meta", "Baseline", "DesktopPoll", "Reissue"};
  for (int i = 0; i < api::kApiOpCount; ++i) {
    auto op = static_cast<ApiOp>(i);
    EXPECT_EQ(api::api_op_name(op), names[i]);
    EXPECT_EQ(api::takes_pending_mark(op), unmarked.count(names[i]) == 0) << names[i];
  }
  EXPECT_EQ(api::worker_thread_name(ApiOp::Today), "api-Today");
  // Linux keeps at most 15 characters of a thread name. The prefix api- leaves 11, so
  // RatingBenchmark is cut to RatingBench.
  EXPECT_EQ(api::worker_thread_name(ApiOp::RatingBenchmark), "api-RatingBench");
}

TEST(ApiOps, InFlightSetReportsRepeats) {
  // insert returns true when the operation was already in the set, the opposite of what std::set
  // reports.
  api::InFlightSet s;
  EXPECT_FALSE(s.insert(ApiOp::Today));
  EXPECT_TRUE(s.insert(ApiOp::Today));
  s.remove(ApiOp::Today);
  EXPECT_FALSE(s.insert(ApiOp::Today));
  s.clear();
  EXPECT_TRUE(s.empty());
}

TEST(ApiOps, ProfilePutBody) {
  // A field that is not given is left out of the body rather than sent as null, and with neither
  // given the body is still an object. The nickname goes out with its spaces untouched.
  EXPECT_EQ(api::profile_put_body(std::nullopt, std::string("reg")).dump(), R"({"level":"reg"})");
  EXPECT_EQ(api::profile_put_body(std::nullopt, std::nullopt).dump(), "{}");
  EXPECT_EQ(api::profile_put_body(std::string(" 小明 "), std::string("new")),
            (util::Json{{"nickname", " 小明 "}, {"level", "new"}}));
}

// Every starter against a recording server: one request each with its method,
// path, bearer and body, one reply tagged with its operation.
TEST(Workers, EachStarterSendsItsRequest) {
  testhttp::Server s([](const testhttp::Request&) { return reply(200, R"({"ok":1})"); });
  auto [tx, rx] = util::make_channel<ApiReply>();
  const std::string b = s.base();
  // The starters are wrapped in closures because their parameters differ. The login stamp is 0
  // except for the two login requests, which must return the number they were given: 7 for the
  // guest login and 9 for the poll.
  struct Case {
    ApiOp op;
    std::function<bool()> start;
    const char* method;
    const char* target;
    const char* auth;  // nullptr: no header
    const char* body;  // nullptr: none
    uint64_t login_stamp = 0;  // handed back by the login requests
  } cases[] = {
      {ApiOp::Guest, [&] { return api::request_guest_login(tx, b, 7); }, "POST", "/api/v1/auth/guest", nullptr, "{}",
       7},
      {ApiOp::Me, [&] { return api::request_me(tx, b, "T"); }, "GET", "/api/v1/me", "Bearer T", nullptr},
      {ApiOp::ProfilePut, [&] { return api::request_profile_put(tx, b, "T", std::nullopt, std::string("reg")); },
       "PUT", "/api/v1/profile", "Bearer T", R"({"level":"reg"})"},
      {ApiOp::ProfilePut, [&] { return api::request_profile_put(tx, b, "T", std::nullopt, std::nullopt); }, "PUT",
       "/api/v1/profile", "Bearer T", "{}"},
      {ApiOp::Meta, [&] { return api::request_meta(tx, b); }, "GET", "/api/v1/meta", nullptr, nullptr},
      {ApiOp::Baseline, [&] { return api::request_baseline(tx, b); }, "GET", "/api/v1/baseline", nullptr, nullptr},
      {ApiOp::Courses, [&] { return api::request_courses(tx, b); }, "GET", "/api/v1/courses", nullptr, nullptr},
      {ApiOp::DesktopPoll, [&] { return api::request_desktop_poll(tx, b, "00ff", 9); }, "GET",
       "/api/v1/desktop_login/00ff", nullptr, nullptr, 9},
  };
  for (const auto& c : cases) {
    // The server keeps its requests over the whole loop, so the count before the start shows that
    // exactly one was added. Waiting for the reply before the next start makes the last recorded
    // request belong to this row.
    size_t before = s.request_count();
    ASSERT_TRUE(c.start());
    auto r = wait_reply(rx);
    ASSERT_TRUE(r) << api::api_op_name(c.op);
    EXPECT_EQ(r->op, c.op);
    EXPECT_EQ(r->login_stamp, c.login_stamp) << api::api_op_name(c.op);
    ASSERT_TRUE(r->ok()) << *r->error();
    auto seen = s.requests();
    ASSERT_EQ(seen.size(), before + 1);
    const auto& q = seen.back();
    EXPECT_EQ(q.method, c.method) << api::api_op_name(c.op);
    EXPECT_EQ(q.target, c.target);
    if (c.auth) {
      EXPECT_EQ(q.header("authorization"), c.auth);
    } else {
      // Requests that take no token must not send the header at all.
      EXPECT_FALSE(q.has("authorization")) << api::api_op_name(c.op);
    }
    if (c.body) {
      EXPECT_EQ(q.body, c.body);
      EXPECT_EQ(q.header("content-type"), "application/json");
    } else {
      EXPECT_TRUE(q.body.empty());
    }
  }
  // The bearer GETs, started by operation and path.
  for (ApiOp op : {ApiOp::Overview, ApiOp::Heatmap, ApiOp::Rating, ApiOp::Diagnosis, ApiOp::PreflopStats,
                   ApiOp::LeakTrend, ApiOp::Today, ApiOp::RatingHistory, ApiOp::RatingBenchmark,
                   ApiOp::ProgressWeekly, ApiOp::LeakMap}) {
    // The path comes from the operation's own table entry. The reply is tagged with the operation
    // passed in, so the caller has to hand over a matching pair.
    const auto& spec = api::api_op_spec(op);
    ASSERT_TRUE(api::spawn_api_get(tx, op, b, "T2", std::string(spec.path)));
    auto r = wait_reply(rx);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->op, op);
    const auto q = s.requests().back();
    EXPECT_EQ(q.method, "GET");
    EXPECT_EQ(q.target, spec.path);
    EXPECT_EQ(q.header("authorization"), "Bearer T2");
    EXPECT_TRUE(spec.bearer);
  }
}

TEST(Workers, ThreadNameAndOneLinePerRequest) {
  // Holding the answers keeps the three workers alive together, so that their thread names can be
  // read.
  testhttp::Server s([&s](const testhttp::Request& r) {
    s.hold_until_released();
    if (r.target == "/api/v1/me") return reply(401, R"({"code":"invalid_token"})");
    return reply(200, "{}");
  });
  auto [tx, rx] = util::make_channel<ApiReply>();
  // Set up before the first worker starts, so that no line is missed.
  testhttp::StderrCapture cap;
  ASSERT_TRUE(api::request_courses(tx, s.base()));
  ASSERT_TRUE(api::request_me(tx, s.base(), "sekret-token"));
  ASSERT_TRUE(api::spawn_api_get(tx, ApiOp::RatingBenchmark, s.base(), "sekret-token", "/api/v1/rating/benchmark"));
  // Once the server has three requests, the three threads are running and blocked on their
  // answers.
  ASSERT_TRUE(s.wait_for_requests(3));
  auto names = thread_names();
  EXPECT_TRUE(names.count("api-Courses"));
  EXPECT_TRUE(names.count("api-Me"));
  EXPECT_TRUE(names.count("api-RatingBench"));
  s.release();
  std::set<ApiOp> got;
  // The workers finish in no fixed order, so the operations are gathered in a set.
  for (int i = 0; i < 3; ++i) {
    auto r = wait_reply(rx);
    ASSERT_TRUE(r);
    got.insert(r->op);
    if (r->op == ApiOp::Me) {
      // The text joins the code from the response body with the HTTP status.
      EXPECT_EQ(*r->error(), "invalid_token (http 401)");
    }
  }
  EXPECT_EQ(got.size(), 3u);
  EXPECT_FALSE(wait_reply(rx, std::chrono::milliseconds(100)));  // exactly one each
  // Flushes and gives standard error back before the captured text is read.
  cap.restore();
  std::string text = cap.text();
  EXPECT_NE(text.find("[api] Courses -> ok\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[api] Me -> ERR invalid_token (http 401)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[api] RatingBenchmark -> ok\n"), std::string::npos) << text;
  // Looks for the start of the token, so that a shortened form of it would be found too.
  EXPECT_EQ(text.find("sekret"), std::string::npos);
  EXPECT_EQ(text.find("127.0.0.1"), std::string::npos);
}

TEST(Workers, FailureLinesNameNoAddressOrNonce) {
  // Opens a server to get a free port and closes it again, so that the connection is refused.
  uint16_t dead_port;
  {
    testhttp::Server s([](const testhttp::Request&) { return std::string(); });
    dead_port = s.port();
  }
  auto [tx, rx] = util::make_channel<ApiReply>();
  testhttp::StderrCapture cap;
  const std::string nonce = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(api::request_desktop_poll(tx, "http://127.0.0.1:" + std::to_string(dead_port), nonce));
  auto r = wait_reply(rx);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->op, ApiOp::DesktopPoll);
  ASSERT_TRUE(r->error());
  // rfind with position 0 tests for a prefix; what follows depends on the system.
  EXPECT_EQ(r->error()->rfind("网络错误:", 0), 0u);
  cap.restore();
  // The text is read right after the reply, so the worker must write its line before it posts.
  std::string text = cap.text();
  EXPECT_EQ(text.rfind("[api] DesktopPoll -> ERR 网络错误:", 0), 0u) << text;
  EXPECT_EQ(text.find(nonce), std::string::npos) << text;
  EXPECT_EQ(text.find(std::to_string(dead_port)), std::string::npos) << text;
}

TEST(Workers, ThreadThatCannotStartSendsNothing) {
  testhttp::Server s([](const testhttp::Request&) { return reply(200, "{}"); });
  auto [tx, rx] = util::make_channel<ApiReply>();
  // Makes just the next thread start fail. The first call reports false and leaves neither request
  // nor reply; the second works as usual, which accounts for the one request counted at the end.
  api::testing::fail_next_thread_starts(1);
  EXPECT_FALSE(api::request_meta(tx, s.base()));
  EXPECT_TRUE(api::request_meta(tx, s.base()));
  ASSERT_TRUE(wait_reply(rx));
  EXPECT_FALSE(wait_reply(rx, std::chrono::milliseconds(200)));
  EXPECT_EQ(s.request_count(), 1u);
}

TEST(Workers, ReplyAfterReceiverIsGoneIsDropped) {
  testhttp::Server s([&s](const testhttp::Request&) {
    s.hold_until_released();
    return reply(200, "{}");
  });
  auto [tx, rx] = util::make_channel<ApiReply>();
  ASSERT_TRUE(api::request_meta(tx, s.base()));
  // The request has to be under way before the receiver closes, and the answer is released after
  // that. The worker is then left with a reply it can't deliver.
  ASSERT_TRUE(s.wait_for_requests(1));
  rx.close();
  s.release();
  // The worker ends quietly; nothing to observe but that nothing crashes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(Workers, TwoMetaRequestsRunIndependently) {
  testhttp::Server s([&s](const testhttp::Request&) {
    s.hold_until_released();
    return reply(200, "{}");
  });
  auto [tx, rx] = util::make_channel<ApiReply>();
  ASSERT_TRUE(api::request_meta(tx, s.base()));
  ASSERT_TRUE(api::request_meta(tx, s.base()));
  // Both requests reach the server while neither is answered, so a second start does not wait for,
  // or merge with, the first.
  ASSERT_TRUE(s.wait_for_requests(2));
  s.release();
  ASSERT_TRUE(wait_reply(rx));
  ASSERT_TRUE(wait_reply(rx));
}
