/*
 * Splits a web-socket address into scheme, host, port, request target and Host header value,
 * working on views of the input and returning owned strings. A failure sets `error` and returns
 * nothing, while success leaves `error` untouched. The scheme is settled first, because the
 * default port, and with it the need for a port in the Host header, depends on it.
 */
#include "session/ws_url.h"

#include <boost/asio/ip/address.hpp>

#include <cctype>

namespace session {

namespace {
// Only `s` is lowered, so `prefix` has to be written in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}
}  // namespace

std::optional<WsUrl> parse_ws_url(std::string_view url, std::string& error) {
  WsUrl u;
  std::string_view rest;
  if (starts_with_nocase(url, "wss://")) {
    u.tls = true;
    rest = url.substr(6);
  } else if (starts_with_nocase(url, "ws://")) {
    rest = url.substr(5);
  } else {
    error = "unsupported address scheme";
    return std::nullopt;
  }
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  // The fragment is not part of the request: "/a?b#c" leaves "/a?b".
  if (auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  if (authority.find('@') != std::string_view::npos) {
    error = "user information in address";
    return std::nullopt;
  }
  std::string_view host, port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      error = "bad IPv6 address";
      return std::nullopt;
    }
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        error = "bad address";
        return std::nullopt;
      }
      port = after.substr(1);
    }
  } else {
    // The last colon starts the port, so an IPv6 literal has to come in brackets.
    const size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (host.empty()) {
    error = "missing host";
    return std::nullopt;
  }
  for (char c : host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      error = "bad host";
      return std::nullopt;
    }
  }
  const std::string_view default_port = u.tls ? "443" : "80";
  if (!port.empty()) {
    // Five digits keep `n` at 99999 or below, so the sum cannot overflow.
    if (port.size() > 5) {
      error = "bad port";
      return std::nullopt;
    }
    unsigned long n = 0;
    for (char c : port) {
      if (c < '0' || c > '9') {
        error = "bad port";
        return std::nullopt;
      }
      n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (n == 0 || n > 65535) {
      error = "bad port";
      return std::nullopt;
    }
    // Writing the number back drops leading zeros: "0443" becomes "443", which then equals the
    // default port of a TLS address and stays out of the Host header.
    u.port = std::to_string(n);
  } else {
    u.port = std::string(default_port);
  }
  u.host = std::string(host);
  boost::system::error_code ec;
  boost::asio::ip::make_address(u.host, ec);
  u.host_is_ip = !ec;
  const bool v6 = u.host.find(':') != std::string::npos;
  u.host_header = v6 ? "[" + u.host + "]" : u.host;
  if (u.port != default_port) u.host_header += ":" + u.port;
  if (tail.empty() || tail.front() == '?') {
    u.target = "/" + std::string(tail);
  } else {
    u.target = std::string(tail);
  }
  for (char c : u.target) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      error = "bad path";
      return std::nullopt;
    }
  }
  return u;
}

}  // namespace session
