// The REST client's operations against the training-service stand-in over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "api/http_client.h"
#include "api/workers.h"
#include "e2e/standin_process.h"
#include "support/worker_waits.h"

using api::ApiOp;
using api::ApiReply;
using nlohmann::json;

using testsupport::wait_reply;

namespace {

std::string err_of(const api::ApiResult& r) {
  const std::string* e = api::result_error(r);
  return e ? *e : "<ok>";
}

class RestOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin.ok()) << standin.error();
    base = standin.base_url();
    api::http_global_init();
  }
  // A failed login or a reply without a token gives an empty string. EXPECT is used because ASSERT
  // cannot stand in a function that returns a value, so the caller has to check for empty.
  std::string guest_token() {
    api::ApiResult r = api::http_send_json(base, "/api/v1/auth/guest", "POST", std::nullopt, json::object());
    EXPECT_TRUE(api::is_ok(r)) << err_of(r);
    return api::is_ok(r) ? api::result_json(r)->value("token", std::string()) : std::string();
  }
  // ASSERT leaves only this helper: a refused rule marks the test as failed, but the calling test
  // still runs on.
  void rule(json r) { ASSERT_EQ(standin.control("http/rules", r).value("ok", false), true) << r.dump(); }
  json http_entries() {
    json out = json::array();
    const json log = standin.log();
    for (const auto& e : log["entries"])
      if (e.value("kind", "") == "http") out.push_back(e);
    return out;
  }

  // A member, so each test has its own StandinProcess and may stop it or set rules without
  // disturbing the others.
  e2e::StandinProcess standin;
  std::string base;
};

}  // namespace

TEST_F(RestOps, EveryOperationSendsItsRequest) {
  const std::string token = guest_token();
  ASSERT_FALSE(token.empty());
  // Drops the guest login just made from the log; the loop below expects exactly i + 1 entries
  // after case i.
  standin.control("log/clear");
  auto [tx, rx] = util::make_channel<ApiReply>();
  struct Case {
    ApiOp op;
    std::function<bool()> start;
    const char* method;
    const char* target;
    bool bearer;
    const char* body;  // as sent; nullptr for none
  };
  std::vector<Case> cases = {
      {ApiOp::Guest, [&] { return api::request_guest_login(tx, base); }, "POST", "/api/v1/auth/guest", false, "{}"},
      {ApiOp::Me, [&] { return api::request_me(tx, base, token); }, "GET", "/api/v1/me", true, nullptr},
      {ApiOp::ProfilePut, [&] { return api::request_profile_put(tx, base, token, std::nullopt, std::string("reg")); },
       "PUT", "/api/v1/profile", true, R"({"level":"reg"})"},
      {ApiOp::ProfilePut, [&] { return api::request_profile_put(tx, base, token, std::nullopt, std::nullopt); }, "PUT",
       "/api/v1/profile", true, "{}"},
      {ApiOp::ProfilePut,
       [&] { return api::request_profile_put(tx, base, token, std::string("小明"), std::string("new")); }, "PUT",
       "/api/v1/profile", true, R"({"level":"new","nickname":"小明"})"},
      {ApiOp::Meta, [&] { return api::request_meta(tx, base); }, "GET", "/api/v1/meta", false, nullptr},
      {ApiOp::Baseline, [&] { return api::request_baseline(tx, base); }, "GET", "/api/v1/baseline", false, nullptr},
      {ApiOp::Courses, [&] { return api::request_courses(tx, base); }, "GET", "/api/v1/courses", false, nullptr},
      {ApiOp::DesktopPoll, [&] { return api::request_desktop_poll(tx, base, "0123456789abcdef0123456789abcdef"); },
       "GET", "/api/v1/desktop_login/0123456789abcdef0123456789abcdef", false, nullptr},
  };
  for (ApiOp op : {ApiOp::Overview, ApiOp::Heatmap, ApiOp::Rating, ApiOp::Diagnosis, ApiOp::PreflopStats,
                   ApiOp::LeakTrend, ApiOp::Today, ApiOp::RatingHistory, ApiOp::RatingBenchmark,
                   ApiOp::ProgressWeekly, ApiOp::LeakMap}) {
    const auto& spec = api::api_op_spec(op);
    // op is captured by value because the loop variable is gone when start runs. The target is
    // kept as a bare pointer, so spec.path must be null-terminated and stay alive until the last
    // case is checked.
    cases.push_back({op, [&, op] { return api::spawn_api_get(tx, op, base, token, std::string(api::api_op_spec(op).path)); },
                     "GET", spec.path.data(), true, nullptr});
  }
  // Each reply is awaited before the next case starts, so the last entry belongs to the current
  // case. After the third case the log must hold 3 entries; an operation that sent an extra
  // request would break the count.
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    ASSERT_TRUE(c.start());
    auto r = wait_reply(rx);
    ASSERT_TRUE(r) << api::api_op_name(c.op);
    EXPECT_EQ(r->op, c.op);
    EXPECT_TRUE(r->ok()) << api::api_op_name(c.op) << ": " << (r->error() ? *r->error() : "");
    json entries = http_entries();
    ASSERT_EQ(entries.size(), i + 1) << api::api_op_name(c.op);
    const json& e = entries.back();
    EXPECT_EQ(e["method"], c.method) << api::api_op_name(c.op);
    EXPECT_EQ(e["target"], c.target) << api::api_op_name(c.op);
    EXPECT_EQ(e["bearer"], c.bearer) << api::api_op_name(c.op);
    if (c.body) {
      // Compared as parsed JSON, so the order of keys such as level and nickname does not matter.
      EXPECT_EQ(json::parse(e["body"].get<std::string>()), json::parse(c.body)) << api::api_op_name(c.op);
      EXPECT_EQ(e.value("content_type", ""), "application/json");
    } else {
      EXPECT_EQ(e["body"], "") << api::api_op_name(c.op);
      EXPECT_FALSE(e.contains("content_type")) << api::api_op_name(c.op);
    }
    EXPECT_NE(e.value("accept_encoding", "").find("gzip"), std::string::npos);
  }
}

TEST_F(RestOps, UnknownTokenGivesInvalidTokenText) {
  auto [tx, rx] = util::make_channel<ApiReply>();
  ASSERT_TRUE(api::request_me(tx, base, "no-such-token"));
  auto r = wait_reply(rx);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->error());
  EXPECT_EQ(*r->error(), "invalid_token (http 401)");
}

// Pins what reaches the error text. A code counts only when it is a JSON string, so "code":401 and
// an HTML page both give the bare "http 401". An empty body with status 200 is a parse error,
// while "[]" is a success. Five redirects are followed; six end as a network error.
TEST_F(RestOps, ErrorTextsAndBodies) {
  struct Case {
    const char* name;
    json rule;
    std::string want;  // exact, or prefix when ending in '*'; "<ok>" for success
  } cases[] = {
      {"code string", {{"status", 401}, {"body", R"({"code":"invalid_token"})"}, {"content_type", "application/json"}},
       "invalid_token (http 401)"},
      {"code number", {{"status", 401}, {"body", R"({"code":401})"}, {"content_type", "application/json"}}, "http 401"},
      {"html", {{"status", 401}, {"body", "<html><body>no</body></html>"}, {"content_type", "text/html"}}, "http 401"},
      {"no body", {{"status", 502}}, "http 502"},
      {"empty 200", {{"status", 200}, {"body", ""}}, "解析失败:*"},
      {"empty array", {{"status", 200}, {"body", "[]"}, {"content_type", "application/json"}}, "<ok>"},
      {"gzip", {{"status", 200}, {"body", R"({"packed":[1,2,3]})"}, {"content_type", "application/json"}, {"gzip", true}},
       "<ok>"},
      {"five redirects", {{"redirects", 5}}, "<ok>"},
      {"six redirects", {{"redirects", 6}}, "网络错误:*"},
      {"closed", {{"close", true}}, "网络错误:*"},
  };
  for (const auto& c : cases) {
    json r = c.rule;
    r["path"] = "/api/v1/meta";
    r["times"] = 1;
    rule(r);
    api::ApiResult got = api::http_get_json(base, "/api/v1/meta", std::nullopt);
    std::string text = err_of(got);
    if (c.want.back() == '*') {
      // rfind from position 0 can match only at the start, so this is a prefix test: "网络错误:*"
      // loses its star and accepts any text that begins with "网络错误:".
      EXPECT_EQ(text.rfind(c.want.substr(0, c.want.size() - 1), 0), 0u) << c.name << ": " << text;
    } else {
      EXPECT_EQ(text, c.want) << c.name;
    }
    // Removes whatever is left of the rule, so that it cannot answer the next case.
    standin.control("http/rules/clear");
    // "<ok>" alone says only that some JSON was parsed; the comparison shows that the packed body
    // came out whole.
    if (std::string(c.name) == "gzip") {
      ASSERT_TRUE(api::is_ok(got));
      EXPECT_EQ(*api::result_json(got), json::parse(R"({"packed":[1,2,3]})"));
    }
    if (std::string(c.name) == "empty array") {
      ASSERT_TRUE(api::is_ok(got));
      EXPECT_EQ(*api::result_json(got), json::array());
    }
  }
}

TEST_F(RestOps, RefusedPortIsANetworkError) {
  const std::string dead = base;
  // The address was copied, so it can still be asked once nothing listens there.
  standin.stop();
  api::ApiResult r = api::http_get_json(dead, "/api/v1/meta", std::nullopt);
  EXPECT_EQ(err_of(r).rfind("网络错误:", 0), 0u) << err_of(r);
}

TEST_F(RestOps, StalledReplyEndsAfterTenSeconds) {
  rule({{"path", "/api/v1/baseline"}, {"stall", true}, {"times", 1}});
  auto [tx, rx] = util::make_channel<ApiReply>();
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(api::request_baseline(tx, base));
  // Waits longer than the ten seconds expected of the client, so a missing timeout shows up as no
  // reply at all.
  auto r = wait_reply(rx, std::chrono::seconds(14));
  auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_TRUE(r);
  EXPECT_EQ(r->op, ApiOp::Baseline);
  ASSERT_TRUE(r->error());
  EXPECT_EQ(r->error()->rfind("网络错误:", 0), 0u) << *r->error();
  // The lower bound catches a request that gives up early; the upper one leaves about two seconds
  // for thread start and polling.
  EXPECT_GE(took, std::chrono::milliseconds(9500));
  EXPECT_LT(took, std::chrono::milliseconds(12000));
}
