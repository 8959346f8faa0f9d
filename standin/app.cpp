// Web-socket entry points of App: log what arrives, then hand it to the protocol.
#include "app.h"
#include "sessions.h"
#include "util.h"

namespace standin {

// Logged before the hand-over, so the entry precedes whatever the protocol logs in response.
void App::ws_opened(WsPeer& peer) {
  log_.add({{"kind", "ws_open"}, {"conn", peer.id()}});
  sessions_->opened(peer);
}

void App::ws_text(WsPeer& peer, const std::string& text) {
  nlohmann::json entry = {{"kind", "ws_frame"}, {"conn", peer.id()}, {"text", text}};
  // With exceptions off, malformed text gives a discarded value that is no object: the frame is
  // logged without a type and still passed on.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_object() && j.contains("t") && j["t"].is_string()) entry["type"] = j["t"];
  log_.add(std::move(entry));
  sessions_->text(peer, text);
}

void App::ws_binary(WsPeer& peer, const std::string& bytes) {
  // Logged as hex because a JSON string cannot carry arbitrary bytes.
  log_.add({{"kind", "ws_frame"}, {"conn", peer.id()}, {"binary_hex", to_hex(bytes)}});
  sessions_->binary(peer, bytes);
}

void App::ws_closed(WsPeer& peer) {
  log_.add({{"kind", "ws_close"}, {"conn", peer.id()}});
  sessions_->closed(peer);
}

}  // namespace standin
