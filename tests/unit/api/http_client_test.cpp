/*
 * Runs the JSON HTTP client against loopback servers inside the test process, so every reply,
 * redirect and delay is chosen here. The error text is the contract: transport failures and
 * unreadable success bodies each have their own prefix, and other statuses read "http N", with the
 * body's code in front when it is usable. Tests of a single reply go through get_with_reply and
 * error_of; those that care about what was sent keep their own server and read its recorded
 * requests afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/http_client.h"
#include "loopback_http.h"

using api::ApiResult;
using testhttp::reply;

namespace {

// Gives success a text of its own, so a call that unexpectedly succeeds fails the comparison and
// shows up readably in the test output.
std::string error_of(const ApiResult& r) {
  const std::string* e = api::result_error(r);
  return e ? *e : std::string("<ok>");
}

// One server answering every request with the same bytes.
ApiResult get_with_reply(const std::string& raw, const std::string& path = "/x") {
  // The handler holds raw by reference; that works because the server ends with this call, while
  // raw belongs to the caller.
  testhttp::Server s([&](const testhttp::Request&) { return raw; });
  return api::http_get_json(s.base(), path, std::nullopt);
}

}  // namespace

// Only a string "code" in a top-level object is put before the status; a number, HTML, an empty
// body or an array leaves the bare status. Control characters are replaced one by one with U+FFFD,
// so the newline and the bell each become EF BF BD. A 200 still fails when its body is empty or
// not JSON.
TEST(HttpClient, ErrorTextsFromStatusAndBody) {
  api::http_global_init();
  struct Case {
    const char* name;
    std::string raw;
    std::string want;  // exact text, or a prefix when ending in '*'
  } cases[] = {
      {"code string", reply(401, R"({"code":"invalid_token"})"), "invalid_token (http 401)"},
      {"code number", reply(401, R"({"code":401})"), "http 401"},
      {"html body", reply(401, "<html>nope</html>", "", "text/html"), "http 401"},
      {"no body", reply(502, ""), "http 502"},
      {"code inside array", reply(400, R"([{"code":"x"}])"), "http 400"},
      {"control characters in code", reply(400, R"({"code":"bad\nline\u0007"})"), "bad\xEF\xBF\xBDline\xEF\xBF\xBD (http 400)"},
      {"empty 200", reply(200, ""), "解析失败:*"},
      {"not json 200", reply(200, "hello", "", "text/plain"), "解析失败:*"},
  };
  for (const auto& c : cases) {
    std::string got = error_of(get_with_reply(c.raw));
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of a
    // parse error is left open because its wording is the parser's. back() needs a non-empty want.
    if (c.want.back() == '*')
      EXPECT_EQ(got.rfind(c.want.substr(0, c.want.size() - 1), 0), 0u) << c.name << ": " << got;
    else
      EXPECT_EQ(got, c.want) << c.name;
  }
}

// Any valid JSON counts as success, even a bare null, and so does a 201. With a repeated key the
// last value wins, so {"a":1,"a":2} reads as a = 2. A gzip body is unpacked before it is parsed.
TEST(HttpClient, SuccessBodiesOfAnyShape) {
  struct Case {
    std::string raw;
    util::Json want;
  } cases[] = {
      {reply(200, "[]"), util::Json::array()},
      {reply(200, "null"), util::Json(nullptr)},
      {reply(201, R"({"a":1,"a":2})"), util::Json{{"a", 2}}},
      {reply(200, testhttp::gzip_stored(R"({"gz":true})"), "Content-Encoding: gzip\r\n"), util::Json{{"gz", true}}},
  };
  for (const auto& c : cases) {
    ApiResult r = get_with_reply(c.raw);
    // Must stop the test here on failure, since the next line dereferences the JSON.
    ASSERT_TRUE(api::is_ok(r)) << error_of(r);
    EXPECT_EQ(*api::result_json(r), c.want);
  }
}

// A parser's message can quote the text it last read. The body breaks off inside a string holding
// a token, and none of that may reach the error text.
TEST(HttpClient, ParseErrorDoesNotQuoteTheBody) {
  std::string got = error_of(get_with_reply(reply(200, R"({"token":"s3cr3t-tok)")));
  EXPECT_EQ(got.rfind("解析失败:", 0), 0u);
  EXPECT_EQ(got.find("s3cr3t"), std::string::npos) << got;
}

TEST(HttpClient, BodyOverCapIsANetworkError) {
  // Valid JSON, four bytes over the cap with its brackets and quotes, so only the size can make it
  // fail.
  std::string big = "[\"" + std::string(api::kMaxReplyBytes, 'a') + "\"]";
  std::string got = error_of(get_with_reply(reply(200, big)));
  EXPECT_EQ(got.rfind("网络错误:", 0), 0u) << got.substr(0, 80);
  // Compressed small, large after unpacking: the cap counts unpacked bytes.
  got = error_of(get_with_reply(reply(200, testhttp::gzip_stored(big), "Content-Encoding: gzip\r\n")));
  EXPECT_EQ(got.rfind("网络错误:", 0), 0u) << got.substr(0, 80);
}

TEST(HttpClient, TransportFailures) {
  // A port nobody listens on: bind, learn the port, close.
  uint16_t dead_port;
  {
    testhttp::Server s([](const testhttp::Request&) { return std::string(); });
    dead_port = s.port();
  }
  // A refused connection, a missing base and schemes other than HTTP must all end as network
  // errors, and the message must not reveal the requested path.
  struct Case {
    const char* name;
    std::string base;
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(dead_port)},
      {"empty base", ""},
      {"file scheme", "file:///etc"},
      {"unknown scheme", "gopher://127.0.0.1:1"},
  };
  for (const auto& c : cases) {
    std::string got = error_of(api::http_get_json(c.base, "/api/v1/me", std::nullopt));
    EXPECT_EQ(got.rfind("网络错误:", 0), 0u) << c.name << ": " << got;
    EXPECT_EQ(got.find("/api/v1/me"), std::string::npos) << c.name << ": " << got;
  }
}

// Closing without sending anything is a transport failure, unlike a 200 with an empty body, which
// is a parse failure.
TEST(HttpClient, ConnectionClosedWithoutReply) {
  std::string got = error_of(get_with_reply(""));
  EXPECT_EQ(got.rfind("网络错误:", 0), 0u) << got;
}

// The calls run one after another, so seen[0] to seen[3] follow their order. Together they cover a
// token, no token, an empty token, and the two spellings of the method.
TEST(HttpClient, RequestsCarryMethodHeadersAndBody) {
  testhttp::Server s([](const testhttp::Request&) { return reply(200, "{}"); });
  ASSERT_TRUE(api::is_ok(api::http_get_json(s.base(), "/api/v1/leak_trend?days=14", std::string("tk1"))));
  ASSERT_TRUE(api::is_ok(api::http_get_json(s.base(), "/api/v1/meta", std::nullopt)));
  ASSERT_TRUE(api::is_ok(api::http_send_json(s.base(), "/p", "PUT", std::string(""), util::Json{{"level", "reg"}})));
  ASSERT_TRUE(api::is_ok(api::http_send_json(s.base(), "/q", "put", std::nullopt, util::Json::object())));
  auto seen = s.requests();
  // Stops before the indexing below if a request is missing.
  ASSERT_EQ(seen.size(), 4u);

  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/api/v1/leak_trend?days=14");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tk1");
  EXPECT_FALSE(seen[0].has("content-type"));
  EXPECT_NE(seen[0].header("accept-encoding").find("gzip"), std::string::npos);

  EXPECT_FALSE(seen[1].has("authorization"));

  EXPECT_EQ(seen[2].method, "PUT");
  EXPECT_EQ(seen[2].header("authorization"), "Bearer ");  // an empty token is still sent
  EXPECT_EQ(seen[2].header("content-type"), "application/json");
  EXPECT_EQ(util::Json::parse(seen[2].body), (util::Json{{"level", "reg"}}));

  EXPECT_EQ(seen[3].method, "POST");  // only the exact text "PUT" puts
  EXPECT_EQ(seen[3].body, "{}");
}

// A line break in the token could start a header of its own. The call must fail before anything is
// sent, hence the request count of 0, and the error must not repeat the token.
TEST(HttpClient, TokenWithLineBreakIsNeverSent) {
  testhttp::Server s([](const testhttp::Request&) { return reply(200, "{}"); });
  std::string got = error_of(api::http_get_json(s.base(), "/api/v1/me", std::string("a\r\nX-Evil: 1")));
  EXPECT_EQ(got.rfind("网络错误:", 0), 0u) << got;
  EXPECT_EQ(got.find("X-Evil"), std::string::npos);
  EXPECT_EQ(s.request_count(), 0u);
}

// The number in the path is the count of redirects left. From /hop/5 the fifth redirect leads to
// /hop/0, which answers with JSON; from /hop/6 a sixth would be needed, and the client gives up
// with a network error.
TEST(HttpClient, FollowsFiveRedirectsButNotSix) {
  for (int hops : {5, 6}) {
    testhttp::Server s([](const testhttp::Request& r) {
      int left = std::stoi(r.target.substr(r.target.rfind('/') + 1));
      if (left == 0) return reply(200, R"({"arrived":true})");
      return reply(302, "", "Location: /hop/" + std::to_string(left - 1) + "\r\n");
    });
    ApiResult r = api::http_get_json(s.base(), "/hop/" + std::to_string(hops), std::nullopt);
    if (hops == 5) {
      ASSERT_TRUE(api::is_ok(r)) << error_of(r);
      EXPECT_EQ(*api::result_json(r), (util::Json{{"arrived", true}}));
    } else {
      EXPECT_EQ(error_of(r).rfind("网络错误:", 0), 0u) << error_of(r);
    }
  }
}

// A redirect may carry the bearer token only to the same host and port. The second server stands
// for a foreign destination, reached once by address and once by the name localhost. A redirect to
// ftp must fail as a network error.
TEST(HttpClient, AuthorizationStaysWithItsHost) {
  testhttp::Server other([](const testhttp::Request&) { return reply(200, "{}"); });
  testhttp::Server s([&](const testhttp::Request& r) {
    if (r.target == "/same") return reply(307, "", "Location: /final\r\n");
    if (r.target == "/away") return reply(302, "", "Location: " + other.base() + "/final\r\n");
    if (r.target == "/renamed")
      return reply(302, "", "Location: http://localhost:" + std::to_string(other.port()) + "/final\r\n");
    if (r.target == "/ftp") return reply(302, "", "Location: ftp://127.0.0.1/x\r\n");
    return reply(200, "{}");
  });
  ASSERT_TRUE(api::is_ok(api::http_get_json(s.base(), "/same", std::string("tk"))));
  ASSERT_TRUE(api::is_ok(api::http_get_json(s.base(), "/away", std::string("tk"))));
  ApiResult renamed = api::http_get_json(s.base(), "/renamed", std::string("tk"));
  ApiResult ftp = api::http_get_json(s.base(), "/ftp", std::string("tk"));
  EXPECT_EQ(error_of(ftp).rfind("网络错误:", 0), 0u) << error_of(ftp);

  auto seen = s.requests();
  // Four calls make five requests here: /same is followed by /final on this server, while /away,
  // /renamed and /ftp each arrive once.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[1].target, "/final");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer tk");  // same host and port keeps it
  for (const auto& r : other.requests()) EXPECT_FALSE(r.has("authorization")) << r.header("host");
  EXPECT_GE(other.request_count(), 1u);
  (void)renamed;  // "localhost" may resolve to ::1 first; only the header matters here
}

// Checks the formatting alone, with no server: a null code is treated like a missing one, and
// other fields in the body are ignored.
TEST(HttpClient, FormatHttpError) {
  using api::StatusFailure;
  using api::TransportFailure;
  EXPECT_EQ(api::format_http_error(TransportFailure{"Timeout was reached"}), "网络错误:Timeout was reached");
  EXPECT_EQ(api::format_http_error(StatusFailure{404, std::nullopt}), "http 404");
  EXPECT_EQ(api::format_http_error(StatusFailure{401, std::string(R"({"code":"invalid_token","x":1})")}),
            "invalid_token (http 401)");
  EXPECT_EQ(api::format_http_error(StatusFailure{500, std::string(R"({"code":null})")}), "http 500");
}

TEST(HttpClient, StalledReplyTimesOutAfterTenSeconds) {
  testhttp::Server s([&s](const testhttp::Request&) {
    // Holds the reply longer than the client's ten seconds, so the client has to give up first.
    s.hold_until_released(std::chrono::seconds(12));
    return reply(200, "{}");
  });
  auto t0 = std::chrono::steady_clock::now();
  ApiResult r = api::http_get_json(s.base(), "/stall", std::nullopt);
  auto took = std::chrono::steady_clock::now() - t0;
  // Lets the waiting handler go at once instead of sitting out the rest of its 12 seconds.
  s.release();
  EXPECT_EQ(error_of(r).rfind("网络错误:", 0), 0u) << error_of(r);
  // The window leaves room for timer slack around ten seconds but ends before 12, so the server's
  // own late reply cannot pass for the timeout.
  EXPECT_GE(took, std::chrono::milliseconds(9500));
  EXPECT_LT(took, std::chrono::milliseconds(11500));
}
