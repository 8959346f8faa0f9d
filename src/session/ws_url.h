#pragma once
// Web-socket addresses: "ws://host[:port][/path]" and "wss://...".
#include <optional>
#include <string>
#include <string_view>

namespace session {

struct WsUrl {
  bool tls = false;
  std::string host;         // without brackets for an IPv6 literal
  std::string port;         // "80" / "443" when not given
  std::string target;       // path and query, at least "/"
  std::string host_header;  // Host of the upgrade request
  bool host_is_ip = false;  // IP literals get no SNI name
};

// None, with `error` set, when the address cannot be used.
std::optional<WsUrl> parse_ws_url(std::string_view url, std::string& error);

}  // namespace session
