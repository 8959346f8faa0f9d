// The stand-in's REST side, checked with raw HTTP over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "e2e/standin_process.h"
#include "standin/util.h"

using nlohmann::json;

namespace {

class StandinRest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.ok()) << s.error(); }

  // An empty token leaves the Authorization header out instead of sending an empty one. Parsing
  // runs without exceptions, so a body that is not JSON comes back as a discarded value and the
  // caller can still look at last_status.
  json get_json(const std::string& target, const std::string& token = {}) {
    std::vector<std::pair<std::string, std::string>> h;
    if (!token.empty()) h.emplace_back("Authorization", "Bearer " + token);
    auto r = s.request("GET", target, "", h);
    last_status = r.status;
    return json::parse(r.body, nullptr, false);
  }
  // Each call logs in one more guest. The status check is non-fatal because gtest's ASSERT macros
  // cannot be used in a function that returns a value; if the token is missing, get<std::string>()
  // throws and gtest fails the test.
  std::string guest_token() {
    auto r = s.request("POST", "/api/v1/auth/guest", "{}", {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, 200);
    return json::parse(r.body)["token"].get<std::string>();
  }

  e2e::StandinProcess s;
  int last_status = 0;
};

// One entry carries a query string, so the token check is also tried on a path with parameters.
const char* kBearerGets[] = {"/api/v1/me",           "/api/v1/stats/overview",  "/api/v1/heatmap",
                             "/api/v1/rating",       "/api/v1/diagnosis",       "/api/v1/preflop_stats",
                             "/api/v1/leak_trend?days=14", "/api/v1/today",     "/api/v1/rating/history",
                             "/api/v1/rating/benchmark",   "/api/v1/progress/weekly", "/api/v1/leak_map"};

TEST_F(StandinRest, BearerOperationsNeedAKnownToken) {
  const std::string token = guest_token();
  for (const char* path : kBearerGets) {
    SCOPED_TRACE(path);
    // The whole body is compared, so an extra field would fail too. No token and an unknown token
    // must give the same answer.
    EXPECT_EQ(get_json(path), json({{"code", "invalid_token"}}));
    EXPECT_EQ(last_status, 401);
    EXPECT_EQ(get_json(path, "g_unknown"), json({{"code", "invalid_token"}}));
    EXPECT_EQ(last_status, 401);
    const json ok = get_json(path, token);
    EXPECT_EQ(last_status, 200);
    // Catches a 200 whose body is not JSON, which the status alone would let through.
    EXPECT_FALSE(ok.is_discarded());
  }
  // The body is one the service accepts with a token, so the 401 can only come from the missing
  // login and not from a bad body, which gets 400.
  auto put = s.request("PUT", "/api/v1/profile", R"({"level":"new"})", {{"Content-Type", "application/json"}});
  EXPECT_EQ(put.status, 401);
}

TEST_F(StandinRest, OpenOperationsAnswerWithoutToken) {
  const json meta = get_json("/api/v1/meta");
  EXPECT_EQ(last_status, 200);
  EXPECT_EQ(meta["client"]["latest"], "0.3.3");
  const json base = get_json("/api/v1/baseline");
  EXPECT_TRUE(base["streets"].is_array());
  EXPECT_DOUBLE_EQ(base["verdict_gates_bb"]["a_max"].get<double>(), 0.5);
  const json courses = get_json("/api/v1/courses");
  // Fatal, so the loop below runs only over a real array.
  ASSERT_TRUE(courses["courses"].is_array());
  for (const auto& c : courses["courses"])
    for (const char* key : {"id", "title", "subtitle"}) EXPECT_TRUE(c[key].is_string()) << key;
}

TEST_F(StandinRest, GuestLoginAndProfile) {
  // Two guests, so that writes to the profile of `a` can be shown to leave `b` alone.
  const std::string a = guest_token(), b = guest_token();
  EXPECT_NE(a, b);
  json me = get_json("/api/v1/me", a);
  EXPECT_EQ(me["profile"], json::object());
  const std::string uid = me["user_id"].get<std::string>();
  // rfind with position 0 can match only at the start, so 0 means "begins with" and anything else
  // gives npos.
  EXPECT_EQ(uid.rfind("pseudo-", 0), 0u);

  // Order matters: the accepted bodies come first and set one field each, then the refused ones
  // follow, so the single read after the loop shows both merging and that refusals change nothing.
  // `[1,2]` is valid JSON but not an object, and `{}` is a permitted change of nothing.
  struct Case {
    std::string body;
    int status;
  } cases[] = {
      {R"({"nickname":"阿明"})", 200},
      {R"({"level":"reg"})", 200},
      {R"({})", 200},
      {R"({"nickname":5})", 400},
      {R"([1,2])", 400},
      {"not json", 400},
  };
  for (const auto& c : cases) {
    auto r = s.request("PUT", "/api/v1/profile", c.body,
                       {{"Authorization", "Bearer " + a}, {"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, c.status) << c.body;
  }
  me = get_json("/api/v1/me", a);
  // The nickname from the first case outlives the level set by the second, so a PUT merges fields
  // instead of replacing the profile. The refused `{"nickname":5}` left no trace.
  EXPECT_EQ(me["profile"], json({{"nickname", "阿明"}, {"level", "reg"}}));
  EXPECT_EQ(me["user_id"], uid);
  EXPECT_EQ(get_json("/api/v1/me", b)["profile"], json::object());
}

TEST(StandinGuestNickname, NewGuestsCarryTheGivenNicknameUntilTheyChangeIt) {
  e2e::StandinOptions o;
  // The nickname is a start option, so this test launches its own process instead of using the
  // fixture's.
  o.extra_args = {"--guest-nickname", "王晰犇鱻"};
  e2e::StandinProcess s(o);
  ASSERT_TRUE(s.ok()) << s.error();
  auto token_of = [&] {
    auto r = s.request("POST", "/api/v1/auth/guest", "{}", {{"Content-Type", "application/json"}});
    return json::parse(r.body)["token"].get<std::string>();
  };
  auto me = [&](const std::string& token) {
    return json::parse(s.request("GET", "/api/v1/me", "", {{"Authorization", "Bearer " + token}}).body);
  };
  // Both guests exist before the rename. If the PUT changed the shared default instead of one
  // profile, `b` would show the new name at the end.
  const std::string a = token_of(), b = token_of();
  EXPECT_EQ(me(a)["profile"], json({{"nickname", "王晰犇鱻"}}));
  auto put = s.request("PUT", "/api/v1/profile", R"({"nickname":"阿明"})",
                       {{"Authorization", "Bearer " + a}, {"Content-Type", "application/json"}});
  EXPECT_EQ(put.status, 200);
  EXPECT_EQ(me(a)["profile"]["nickname"], "阿明");
  EXPECT_EQ(me(b)["profile"]["nickname"], "王晰犇鱻");
}

TEST(StandinGuestNickname, RefusesAnEmptyOrOverlongNickname) {
  // Lengths 0 and 65: the refusal shows as a process that never reports ok, and the message prints
  // the length that got through.
  for (const std::string& bad : {std::string(), std::string(65, 'x')}) {
    e2e::StandinOptions o;
    o.extra_args = {"--guest-nickname", bad};
    e2e::StandinProcess s(o);
    EXPECT_FALSE(s.ok()) << bad.size();
  }
}

TEST_F(StandinRest, UnknownPathsAndMethods) {
  EXPECT_EQ(s.request("GET", "/api/v1/nothing").status, 404);
  // A known path with the wrong method is 405, tried in both directions, while only an unknown
  // path is 404.
  EXPECT_EQ(s.request("POST", "/api/v1/meta").status, 405);
  EXPECT_EQ(s.request("GET", "/api/v1/auth/guest").status, 405);
}

TEST_F(StandinRest, DesktopLoginIsPendingUntilCompletedAndHandedOutOnce) {
  // The client picks the nonce. One the service has not seen yet answers "pending", not an error,
  // so polling may start before the sign-in does.
  const std::string nonce = "0123456789abcdef0123456789abcdef";
  const std::string poll = "/api/v1/desktop_login/" + nonce;
  EXPECT_EQ(get_json(poll), json({{"status", "pending"}}));
  // Completes the login as the sign-in page would and returns the tokens it made, to compare with
  // those handed out by the poll.
  const json done = s.control("desktop_login/" + nonce, {{"kind", "supabase"}});
  ASSERT_TRUE(done.value("ok", false));
  const json reply = get_json(poll);
  ASSERT_EQ(reply["status"], "ok");
  // JSON is nested as text here: the blob is a string holding JSON, and each value under "keys"
  // used below is again a string holding JSON, so each level needs its own parse.
  const json blob = json::parse(reply["blob"].get<std::string>());
  const json guest = json::parse(blob["keys"]["kelst-guest-token"].get<std::string>());
  const json session = json::parse(blob["keys"]["kelst-supabase-session"].get<std::string>());
  EXPECT_EQ(guest["kind"], "supabase");
  EXPECT_EQ(guest["token"], done["token"]);
  EXPECT_EQ(session["refresh_token"], done["refresh_token"]);
  // Called only for last_status: the token handed out must work as a login.
  get_json("/api/v1/me", guest["token"].get<std::string>());
  EXPECT_EQ(last_status, 200);
  // The successful poll used the result up, so the same nonce is back to "pending".
  EXPECT_EQ(get_json(poll), json({{"status", "pending"}}));
  // %20 decodes to a space, which makes the nonce malformed: 400, not "pending".
  EXPECT_EQ(s.request("GET", "/api/v1/desktop_login/bad%20nonce").status, 400);
}

TEST_F(StandinRest, LocalSignInPageCompletesTheLogin) {
  const std::string nonce = "ffffffffffffffffffffffffffffffff";
  auto page = s.request("GET", "/?desktop_login=" + nonce);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(nonce), std::string::npos);
  // The page repeats the nonce in its body, as checked above, so a value that decodes to
  // `<script>` must be refused and not written into the page.
  EXPECT_EQ(s.request("GET", "/?desktop_login=%3Cscript%3E").status, 400);
  // Sent form-encoded, as a browser submits a form; the poll below must then find the login
  // completed.
  auto post = s.request("POST", "/web/desktop_login", "nonce=" + nonce + "&kind=guest",
                        {{"Content-Type", "application/x-www-form-urlencoded"}});
  EXPECT_EQ(post.status, 200);
  const json reply = get_json("/api/v1/desktop_login/" + nonce);
  ASSERT_EQ(reply["status"], "ok");
  // Unpacks the same nested text as the test above: reply, then blob, then the value under the
  // key.
  const json guest = json::parse(json::parse(reply["blob"].get<std::string>())["keys"]["kelst-guest-token"].get<std::string>());
  EXPECT_EQ(guest["kind"], "guest");
}

TEST_F(StandinRest, TokenRenewalThroughTheHostedAuthentication) {
  // Makes a hosted session directly. The test then follows the whole path: refresh token to access
  // token, access token to a login token, login token to /me.
  const json sess = s.control("supabase_session");
  const std::string refresh = sess["refresh_token"].get<std::string>();
  const std::string key = "standin_local_publishable_key-0123456789abcdef";
  const std::string path = "/auth/v1/token?grant_type=refresh_token";
  const std::string body = json{{"refresh_token", refresh}}.dump();
  // An empty apikey leaves the header out, so a missing key and a wrong key are separate cases.
  auto post = [&](const std::string& target, const std::string& b, const std::string& apikey) {
    std::vector<std::pair<std::string, std::string>> h = {{"Content-Type", "application/json"}};
    if (!apikey.empty()) h.emplace_back("apikey", apikey);
    return s.request("POST", target, b, h);
  };
  // The three refusals use the same refresh token as the grant that follows. That grant's success
  // shows that a refused request does not use the token up.
  EXPECT_EQ(post(path, body, "").status, 401);
  EXPECT_EQ(post(path, body, "wrong").status, 401);
  EXPECT_EQ(post("/auth/v1/token?grant_type=password", body, key).status, 400);
  auto ok = post(path, body, key);
  ASSERT_EQ(ok.status, 200);
  const json tokens = json::parse(ok.body);
  EXPECT_NE(tokens["refresh_token"], refresh);
  // A refresh token is used up by its grant.
  EXPECT_EQ(post(path, body, key).status, 400);

  // This exchange goes to the service's own path and needs no apikey, hence the empty last
  // argument.
  auto exchange = post("/api/v1/auth/supabase", json{{"access_token", tokens["access_token"]}}.dump(), "");
  ASSERT_EQ(exchange.status, 200);
  const json login = json::parse(exchange.body);
  EXPECT_EQ(login["kind"], "supabase");
  // Login through the exchange must lead to the same user as the session it started from.
  EXPECT_EQ(login["user_id"], sess["user_id"]);
  get_json("/api/v1/me", login["token"].get<std::string>());
  EXPECT_EQ(last_status, 200);
  EXPECT_EQ(post("/api/v1/auth/supabase", R"({"access_token":"at_nope"})", "").status, 401);

  // The reply may leave out the refresh token or the access token.
  s.control("faults", {{"auth_omit_refresh_token", true}});
  // Uses the refresh token returned by the first grant, since the original one is already spent.
  auto no_refresh = post(path, json{{"refresh_token", tokens["refresh_token"]}}.dump(), key);
  EXPECT_FALSE(json::parse(no_refresh.body).contains("refresh_token"));
  EXPECT_TRUE(json::parse(no_refresh.body).contains("access_token"));
}

TEST_F(StandinRest, ExpiredTokensGetInvalidToken) {
  const std::string t = guest_token();
  // A good answer first, so that the later refusal can only come from the expiry.
  get_json("/api/v1/rating", t);
  EXPECT_EQ(last_status, 200);
  EXPECT_TRUE(s.control("tokens/expire", {{"token", t}})["ok"].get<bool>());
  EXPECT_EQ(get_json("/api/v1/rating", t), json({{"code", "invalid_token"}}));
}

TEST_F(StandinRest, GzipWhenTheClientAcceptsIt) {
  auto plain = s.request("GET", "/api/v1/meta");
  EXPECT_EQ(plain.headers.count("content-encoding"), 0u);
  // gzip stands second in the list, so the service has to search the header and not just look at
  // its start.
  auto zipped = s.request("GET", "/api/v1/meta", "", {{"Accept-Encoding", "deflate, gzip"}});
  EXPECT_EQ(zipped.headers["content-encoding"], "gzip");
  // Unpacking gives an optional; an empty one never equals a string, so a damaged body fails here.
  EXPECT_EQ(standin::gzip_decompress(zipped.body), plain.body);
}

TEST_F(StandinRest, ScriptedHttpAnswers) {
  // Each rule is paired with the status and exact body text it must produce. A "code" becomes a
  // small JSON object, "json" is sent as given, and "body" goes out as raw text, even when empty.
  struct Case {
    json rule;
    int status;
    std::string body;
    bool gzip;
  } cases[] = {
      {{{"path", "/api/v1/meta"}, {"status", 401}, {"code", "invalid_token"}}, 401, R"({"code":"invalid_token"})", false},
      {{{"path", "/api/v1/meta"}, {"status", 401}, {"json", {{"code", 401}}}}, 401, R"({"code":401})", false},
      {{{"path", "/api/v1/meta"}, {"status", 502}, {"body", "<html>bad gateway</html>"}, {"content_type", "text/html"}},
       502, "<html>bad gateway</html>", false},
      {{{"path", "/api/v1/meta"}, {"status", 200}, {"body", ""}}, 200, "", false},
      {{{"path", "/api/v1/meta"}, {"status", 200}, {"body", "[]"}, {"gzip", true}}, 200, "[]", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.rule.dump());
    c.rule["times"] = 1;
    ASSERT_TRUE(s.control("http/rules", c.rule)["ok"].get<bool>());
    auto r = s.request("GET", "/api/v1/meta");
    EXPECT_EQ(r.status, c.status);
    // value_or("?") turns a failed unpack into a mismatch with the expected body.
    EXPECT_EQ(c.gzip ? standin::gzip_decompress(r.body).value_or("?") : r.body, c.body);
    // One use only: the next request gets the normal answer.
    EXPECT_EQ(s.request("GET", "/api/v1/meta").status, 200);
  }
}

TEST_F(StandinRest, RedirectChainLeadsBackToThePath) {
  s.control("http/rules", {{"path", "/api/v1/meta"}, {"redirects", 3}, {"times", 1}});
  std::string target = "/api/v1/meta";
  int hops = 0;
  e2e::HttpResult r;
  // The loop follows each redirect by hand and counts it, ending at the first answer that is not a
  // 302.
  for (;;) {
    r = s.request("GET", target);
    if (r.status != 302) break;
    target = r.headers["location"];
    // The target must be a path on this server, because it is passed straight back to s.request.
    ASSERT_EQ(target.front(), '/');
    ++hops;
    // Ends the loop if the service keeps redirecting.
    ASSERT_LT(hops, 10);
  }
  EXPECT_EQ(hops, 3);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body)["client"]["latest"], "0.3.3");
}

TEST_F(StandinRest, DelayedAndStalledAnswers) {
  s.control("http/rules", {{"path", "/api/v1/meta"}, {"delay_ms", 300}, {"times", 1}});
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(s.request("GET", "/api/v1/meta").status, 200);
  // Only a lower bound, so a slow machine cannot fail it.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));

  // A stalled answer never comes: a reader with a short limit gives up.
  s.control("http/rules", {{"path", "/api/v1/baseline"}, {"stall", true}, {"times", 1}});
  t0 = std::chrono::steady_clock::now();
  // Runs on its own thread because the request blocks; this one can then see that nothing has come
  // after 700 ms.
  auto stalled = std::async(std::launch::async, [&] { return s.request("GET", "/api/v1/baseline"); });
  EXPECT_EQ(stalled.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout);
  const auto r = stalled.get();  // the harness gives up after 10 s
  // Status 0 is how the harness reports that no answer came.
  EXPECT_EQ(r.status, 0);
  // Nine seconds against a limit of ten leaves some slack while still showing that the reader
  // waited.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(9));
}

TEST_F(StandinRest, LogRecordsWhatArrived) {
  const std::string t = guest_token();
  get_json("/api/v1/today", t);
  get_json("/api/v1/meta");
  const json entries = s.log()["entries"];
  // Exactly the three requests above, in order; reading the log adds no entry of its own to what
  // it returns.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["method"], "POST");
  EXPECT_EQ(entries[0]["path"], "/api/v1/auth/guest");
  EXPECT_EQ(entries[0]["body"], "{}");
  EXPECT_EQ(entries[1]["path"], "/api/v1/today");
  EXPECT_TRUE(entries[1]["bearer"].get<bool>());
  EXPECT_FALSE(entries[2]["bearer"].get<bool>());
  // Not strictly less, as two requests can fall in the same millisecond.
  EXPECT_LE(entries[1]["t_ms"].get<int64_t>(), entries[2]["t_ms"].get<int64_t>());
}

TEST_F(StandinRest, ControlPathsNeedTheTestSwitch) {
  e2e::StandinOptions o;
  o.test_control = false;
  // A second process, since the fixture's has the test switch on. With it off, control paths
  // answer 404 like any unknown path.
  e2e::StandinProcess plain(o);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain.request("POST", "/__test/faults", R"({"mute":true})").status, 404);
  EXPECT_EQ(plain.request("GET", "/__test/log").status, 404);
}

TEST_F(StandinRest, AlsoListensOnIpv6Loopback) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket sock(io);
  boost::system::error_code ec;
  sock.connect(asio::ip::tcp::endpoint(asio::ip::make_address("::1"), s.port()), ec);
  // These three errors mean the machine has no usable IPv6, so the test is skipped. Any other,
  // such as a refused connection, means nothing listens on ::1 and fails the check below.
  if (ec == asio::error::address_family_not_supported || ec == asio::error::network_unreachable ||
      ec == boost::system::errc::address_not_available)
    GTEST_SKIP() << "no IPv6 loopback here";
  EXPECT_FALSE(ec) << ec.message();
}

}  // namespace
