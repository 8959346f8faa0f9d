/*
 * Greets a web-socket peer with a welcome carrying the action timeout, then replies only to JSON
 * pings; other messages are dropped, and control requests get a 404.
 */
#include "sessions.h"

#include "util.h"

namespace standin {

using nlohmann::json;

namespace {
std::string envelope(const std::string& t, const json& payload) {
  return json{{"v", 1}, {"t", t}, {"match_id", nullptr}, {"seq", nullptr}, {"ts", unix_ms()}, {"payload", payload}}.dump();
}
}  // namespace

void Sessions::opened(WsPeer& peer) {
  peer.send_text(envelope("welcome", {{"action_timeout_ms", app_.options().action_timeout_ms}}));
}
void Sessions::text(WsPeer& peer, const std::string& text) {
  // With exceptions off, malformed text gives a discarded value, which is_object() turns away, so
  // bad input is ignored.
  const json j = json::parse(text, nullptr, false);
  if (j.is_object() && j.value("t", "") == "ping") peer.send_text(envelope("pong", json::object()));
}
void Sessions::binary(WsPeer&, const std::string&) {}
void Sessions::closed(WsPeer&) {}
json Sessions::state_json() const { return json::array(); }
HttpResponse Sessions::control(const std::string&, const json&) { return error_response(404, "not_found"); }

}  // namespace standin
