/*
 * Checks the streaming GET and the JSON send of the REST client against a loopback server whose
 * replies are written out by each test. The stream tests go through fetch, whose callbacks record
 * heads and chunks in a Seen; the test then compares that record and the returned outcome with the
 * reply. The last test reads the server's request list instead, to see what really went over the
 * wire.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/http_client.h"
#include "loopback_http.h"

using api::StreamOutcome;
using testhttp::reply;

namespace {

struct Seen {
  std::vector<api::StreamHead> heads;
  std::vector<size_t> chunk_sizes;
  std::string body;
};

// Both callbacks write through the reference, so seen has to outlive the call. With accept_head
// false the head is recorded first and then refused, so a test can still look at the head of a
// transfer it stopped.
StreamOutcome fetch(const std::string& url, Seen& seen, bool accept_head = true) {
  api::StreamCallbacks cb;
  cb.on_head = [&](const api::StreamHead& h) {
    seen.heads.push_back(h);
    return accept_head;
  };
  cb.on_chunk = [&](std::string_view c) {
    seen.chunk_sizes.push_back(c.size());
    seen.body.append(c);
    return true;
  };
  return api::http_stream_get(url, cb);
}

}  // namespace

TEST(HttpStream, BodyArrivesInPiecesOfAtMost64KiBAfterTheHead) {
  // With pieces of at most 65536 bytes this body needs at least four, since three hold 196608. The
  // differing first byte makes a lost or misplaced start show up in the comparison.
  std::string body(200000, 'b');
  body[0] = 'M';
  testhttp::Server s([&](const testhttp::Request&) { return reply(200, body, "", "Application/Octet-Stream"); });
  Seen seen;
  EXPECT_EQ(fetch(s.base() + "/f.exe", seen), StreamOutcome::Completed);
  ASSERT_EQ(seen.heads.size(), 1u);
  EXPECT_EQ(seen.heads[0].status, 200);
  EXPECT_EQ(seen.heads[0].content_type, "Application/Octet-Stream");
  EXPECT_EQ(seen.heads[0].content_length, std::to_string(body.size()));
  EXPECT_EQ(seen.body, body);
  for (size_t n : seen.chunk_sizes) EXPECT_LE(n, api::kStreamChunkBytes);
  // Neither a token nor compression is asked for.
  auto req = s.requests();
  ASSERT_EQ(req.size(), 1u);
  EXPECT_FALSE(req[0].has("authorization"));
  EXPECT_FALSE(req[0].has("accept-encoding"));
}

TEST(HttpStream, OutcomesByReply) {
  struct Case {
    const char* what;
    std::string raw;
    bool accept_head;
    StreamOutcome outcome;
    long status;  // of the head handed on; 0: none handed on
  };
  // Promises 100000 bytes and sends 10, so the connection closes before the promised end. The head
  // is valid, which is why status 200 is still expected beside ReadFailed.
  const std::string broken = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + std::string(10, 'x');
  const std::string headers_only = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n";
  const Case cases[] = {
      {"empty 404 still has a head", reply(404, ""), true, StreamOutcome::Completed, 404},
      {"refused head ends it", reply(404, "{\"code\":\"x\"}"), false, StreamOutcome::Stopped, 404},
      {"body broke off", broken, true, StreamOutcome::ReadFailed, 200},
      {"body broke off before its first byte", headers_only, true, StreamOutcome::ReadFailed, 200},
      {"no reply at all", "", true, StreamOutcome::NoResponse, 0},
  };
  for (const auto& c : cases) {
    testhttp::Server s([&](const testhttp::Request&) { return c.raw; });
    Seen seen;
    EXPECT_EQ(fetch(s.base() + "/f", seen, c.accept_head), c.outcome) << c.what;
    if (c.status == 0) {
      EXPECT_TRUE(seen.heads.empty()) << c.what;
    } else {
      ASSERT_EQ(seen.heads.size(), 1u) << c.what;
      EXPECT_EQ(seen.heads[0].status, c.status) << c.what;
    }
    // The refused reply does have a body, so an empty record shows that no chunk followed the
    // refusal.
    if (!c.accept_head) {
      EXPECT_TRUE(seen.body.empty()) << c.what;
    }
  }
}

TEST(HttpStream, OnlyTheFinalResponseOfARedirectCounts) {
  // The 302 carries its own type and the body "abc". Neither may reach the callbacks: one head,
  // and "file" without "abc" in front.
  testhttp::Server s([](const testhttp::Request& r) {
    if (r.target == "/a")
      return std::string("HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Type: text/html\r\nContent-Length: 3\r\n"
                         "Connection: close\r\n\r\nabc");
    return reply(200, "file", "", "application/octet-stream");
  });
  Seen seen;
  EXPECT_EQ(fetch(s.base() + "/a", seen), StreamOutcome::Completed);
  ASSERT_EQ(seen.heads.size(), 1u);
  EXPECT_EQ(seen.heads[0].content_type, "application/octet-stream");
  EXPECT_EQ(seen.body, "file");
}

TEST(HttpClient, ExtraHeadersAreSentAndCheckedFirst) {
  testhttp::Server s([](const testhttp::Request&) { return reply(200, "{}"); });
  ASSERT_TRUE(api::is_ok(api::http_send_json(s.base(), "/t", "POST", std::nullopt, util::Json::object(),
                                             {{"apikey", "k-1"}})));
  // A line break inside a header value would begin a new header line, so the call must fail. Its
  // error text must not repeat the value either.
  const api::ApiResult bad =
      api::http_send_json(s.base(), "/t", "POST", std::nullopt, util::Json::object(), {{"apikey", "k\r\nX-Evil: 1"}});
  ASSERT_FALSE(api::is_ok(bad));
  EXPECT_EQ(api::result_error(bad)->find("X-Evil"), std::string::npos);
  auto req = s.requests();
  // One request for two calls: the refused one ended before anything was sent.
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].header("apikey"), "k-1");
  EXPECT_EQ(req[0].header("content-type"), "application/json");
}
