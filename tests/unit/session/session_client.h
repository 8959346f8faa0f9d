#pragma once
// The main thread's side of a session in tests: spawns it, drains its events.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session/session.h"

namespace sessiontest {

using namespace std::chrono_literals;
using session::SessionEvent;

inline constexpr int64_t kTs = 1700000000123;

// Short delays so that retries and reconnections run fast; a fixed "ts". The
// connection limit stays long: on a loaded machine an attempt that would
// succeed (or be refused) may take a while, and a time-out there would change
// the events a test expects. Tests of the limit itself set their own.
inline session::SessionOptions fast_options() {
  session::SessionOptions o;
  o.timing.connect_timeout = 5000ms;
  o.timing.retry_delay = 30ms;
  o.timing.ping_period = 60s;
  o.clock = [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(kTs)); };
  return o;
}

inline SessionEvent status(proto::ConnState s) { return SessionEvent{SessionEvent::Status{s}}; }
inline SessionEvent fatal(std::string m) { return SessionEvent{SessionEvent::Fatal{std::move(m)}}; }
inline bool is_status(const SessionEvent& e, proto::ConnState s) { return e == status(s); }

struct Client {
  session::CommandSender tx;
  session::EventReceiver rx;
  std::vector<SessionEvent> events;
  std::vector<std::chrono::steady_clock::time_point> times;

  Client(const std::string& url, session::SessionStart start, std::optional<std::string> token,
         session::SessionOptions o = fast_options()) {
    auto [t, r] = session::spawn_session(url, std::move(start), std::move(token), std::move(o));
    tx = std::move(t);
    rx = std::move(r);
  }

  void drain() {
    while (auto e = rx.try_recv()) {
      events.push_back(std::move(*e));
      times.push_back(std::chrono::steady_clock::now());
    }
  }
  // Polls until `pred` holds; false on time-out.
  bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5000ms) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      drain();
      if (pred()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(2ms);
    }
  }
  bool wait_event(const SessionEvent& e, std::chrono::milliseconds timeout = 5000ms) {
    return wait_for([&] { return std::find(events.begin(), events.end(), e) != events.end(); }, timeout);
  }
  // Until the session thread has dropped its event sender.
  bool wait_end(std::chrono::milliseconds timeout = 10000ms) {
    return wait_for([&] { return rx.disconnected(); }, timeout);
  }
  template <class T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (const auto& e : events)
      if (auto* p = std::get_if<T>(&e.data)) out.push_back(*p);
    return out;
  }
  std::vector<SessionEvent> statuses() const {
    std::vector<SessionEvent> out;
    for (const auto& e : events)
      if (std::holds_alternative<SessionEvent::Status>(e.data)) out.push_back(e);
    return out;
  }
};

}  // namespace sessiontest
