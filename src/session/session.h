#pragma once
// The web-socket session with the training service: one detached thread
// "ws-session" per match or drill, talking to the main thread only through
// two channels.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "proto/envelope.h"
#include "proto/messages.h"
#include "proto/table_action.h"
#include "util/channel.h"

namespace session {

using proto::ConnState;
using proto::SessionEvent;

// How the session begins.
struct SessionStart {
  struct Match {
    uint8_t seats = 6;
    bool operator==(const Match&) const = default;
  };
  struct Drill {
    std::string street;                   // street scope, sent unchanged
    std::optional<std::string> scenario;  // scenario id
    bool operator==(const Drill&) const = default;
  };
  std::variant<Match, Drill> data;
  // Set: the session takes this match up again with "resume" instead of
  // starting one (a new attempt after an earlier session gave up).
  std::optional<proto::ResumePoint> resume{};

  static SessionStart match(uint8_t seats) { return {Match{seats}}; }
  static SessionStart drill(std::string street, std::optional<std::string> scenario) {
    return {Drill{std::move(street), std::move(scenario)}};
  }
  bool operator==(const SessionStart&) const = default;
};

// From the main thread to the session thread.
struct SessionCommand {
  struct StartHand {
    bool operator==(const StartHand&) const = default;
  };
  struct Action {
    proto::TableAction action;
    bool operator==(const Action&) const = default;
  };
  struct EndSession {
    bool operator==(const EndSession&) const = default;
  };
  struct Disconnect {
    bool operator==(const Disconnect&) const = default;
  };
  // The match ends once its resume is done: no hand is asked for again,
  // neither one lost with the old connection nor one still waiting here.
  struct EndComing {
    bool operator==(const EndComing&) const = default;
  };
  std::variant<StartHand, Action, EndSession, Disconnect, EndComing> data;

  static SessionCommand start_hand() { return {StartHand{}}; }
  static SessionCommand action(proto::TableAction a) { return {Action{a}}; }
  static SessionCommand end_session() { return {EndSession{}}; }
  static SessionCommand disconnect() { return {Disconnect{}}; }
  static SessionCommand end_coming() { return {EndComing{}}; }
  bool operator==(const SessionCommand&) const = default;
};

// Timing of the connection life cycle. Tests shorten it; the program uses the defaults.
struct SessionTiming {
  std::chrono::milliseconds connect_timeout{5000};  // lookup, TCP, TLS and upgrade together
  std::chrono::milliseconds retry_delay{900};       // before a retry and before a reconnection
  std::chrono::milliseconds ping_period{20000};
  // Silence limit of an open connection, three ping periods: after half of it
  // without a frame the web-socket layer pings, and when nothing at all (no
  // frame, no pong) arrives in the other half the connection counts as
  // dropped. So only 30 s or more of complete silence cuts it, while a live
  // service answers each control ping within its round trip and our own
  // "ping" every 20 s, even when it is slow or ignores control pings.
  std::chrono::milliseconds idle_limit{60000};
  std::chrono::milliseconds end_wait{300};          // after "end_session"
  uint32_t max_retries = 5;                         // failures in a row before giving up: this + 1 attempts
};

struct SessionOptions {
  SessionTiming timing;
  proto::WallClock clock;       // "ts" of every frame; the system clock when empty
  proto::MonoClock monotonic;   // receipt instant of every event; the steady clock when empty
  std::string extra_ca_file;    // trusted besides the default store (tests with their own authority)
  size_t max_message_bytes = 1 << 20;  // a larger incoming message counts as a read error
};

using CommandSender = util::Sender<SessionCommand>;
using EventReceiver = util::Receiver<SessionEvent>;

// Creates both channels, starts the detached thread "ws-session" and returns at
// once; connection results arrive later as Status and Fatal events. A thread
// that cannot be started stops the program.
std::pair<CommandSender, EventReceiver> spawn_session(std::string url, SessionStart start,
                                                      std::optional<std::string> token);
std::pair<CommandSender, EventReceiver> spawn_session(std::string url, SessionStart start,
                                                      std::optional<std::string> token, SessionOptions options);

// The thread body: runs the session on its own single-threaded runtime until
// it ends. Never throws.
void run_session_thread(std::string url, SessionStart start, std::optional<std::string> token,
                        util::Sender<SessionEvent> events, util::Receiver<SessionCommand> commands,
                        SessionOptions options) noexcept;

}  // namespace session
