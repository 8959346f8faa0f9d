/*
 * Table tests for session::parse_ws_url. Accepted URLs are compared part by part, and refused ones
 * must yield no value together with a non-empty error text.
 */
#include <gtest/gtest.h>

#include "session/ws_url.h"

TEST(WsUrl, Parses) {
  struct Case {
    const char* url;
    bool tls;
    const char* host;
    const char* port;
    const char* target;
    const char* host_header;
    bool ip;
  };
  // A missing port becomes 80 or 443 by scheme, and "08080" is normalised to "8080". The host
  // header drops the scheme's default port but keeps the brackets of an IPv6 address that host
  // loses.
  const Case cases[] = {
      {"ws://127.0.0.1:9000/ws", false, "127.0.0.1", "9000", "/ws", "127.0.0.1:9000", true},
      {"wss://api.example.com/ws", true, "api.example.com", "443", "/ws", "api.example.com", false},
      {"WSS://api.example.com:443/ws?x=1#frag", true, "api.example.com", "443", "/ws?x=1", "api.example.com", false},
      {"ws://localhost", false, "localhost", "80", "/", "localhost", false},
      {"ws://[::1]:8080/ws", false, "::1", "8080", "/ws", "[::1]:8080", true},
      {"ws://host:08080?q", false, "host", "8080", "/?q", "host:8080", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string err;
    auto u = session::parse_ws_url(c.url, err);
    ASSERT_TRUE(u.has_value()) << err;
    EXPECT_EQ(u->tls, c.tls);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->target, c.target);
    EXPECT_EQ(u->host_header, c.host_header);
    EXPECT_EQ(u->host_is_ip, c.ip);
  }
}

TEST(WsUrl, Refuses) {
  // Ports 0 and 65536 lie just outside the valid range; user info and white space are refused, not
  // stripped.
  for (const char* url : {"http://h/ws", "ws://", "ws://:80/ws", "ws://h:0/", "ws://h:65536/", "ws://h:8a/",
                          "ws://user@h/", "ws://[::1/", "ws://h/a b", "ws://h\t/"}) {
    SCOPED_TRACE(url);
    std::string err;
    EXPECT_FALSE(session::parse_ws_url(url, err).has_value());
    EXPECT_FALSE(err.empty());
  }
}
