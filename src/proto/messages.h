#pragma once
// Messages of the web-socket session: the payloads the client sends, the
// decoding of every server message into `SessionEvent` values, and the event
// record the frame loop receives.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "proto/drill_scene.h"
#include "proto/envelope.h"
#include "proto/game_event.h"
#include "proto/legal_set.h"
#include "proto/table_action.h"
#include "util/channel.h"
#include "util/json.h"

namespace proto {

// Connection state of a session, one byte.
enum class ConnState : uint8_t { Connecting = 0, Connected = 1, Reconnecting = 2, Resumed = 3, Closed = 4 };

// Where a session that gave up can be taken up again by a new one: the match
// the service named and how far the old session had come with it.
struct ResumePoint {
  std::string match_id;
  uint64_t last_seq = 0;    // highest event number read
  uint64_t action_seq = 0;  // last action number used; the service drops numbers at or below it
  bool deal_pending = false;  // a "start_hand" that no hand has answered yet
  uint64_t last_grade = 0;    // highest grade number read
  bool operator==(const ResumePoint&) const = default;
};

// The monotonic clock of receipt instants; tests inject their own.
using MonoTime = std::chrono::steady_clock::time_point;
using MonoClock = std::function<MonoTime()>;

// From the session thread to the frame loop.
struct SessionEvent {
  struct ActionTimeout {
    uint64_t action_timeout_ms = 0;
    bool operator==(const ActionTimeout&) const = default;
  };
  struct MatchStarted {
    std::string match_id;  // empty when the service named none
    bool drill = false;
    std::optional<std::string> street;
    std::optional<DrillScene> scene;
    bool operator==(const MatchStarted&) const = default;
  };
  struct Game {
    GameEvent event;
    uint64_t seq = 0;  // the frame's sequence number, 0 when absent
    bool operator==(const Game&) const = default;
  };
  struct YourTurn {
    LegalSet legal;
    // A turn the service offers again after a resume whose replay sent event
    // frames: how long it had already run on the service's own clock, the
    // frame's "ts" less that of the last replayed event frame. None when
    // either "ts" is 0 or missing, or the difference is negative.
    std::optional<uint64_t> already_run_ms{};
    bool operator==(const YourTurn&) const = default;
  };
  struct DecisionFeedback {
    std::string verdict;              // "yellow" when the service sent none
    std::optional<double> ev_loss_bb;
    std::optional<float> confidence;
    // Where the service made the grade, when it says: its number among the
    // match's grades ("grade_no", from 1), the hand and the street (the
    // service's name) of the decision, and whether its clock made the
    // decision ("auto"). Each is none when absent or mistyped.
    std::optional<uint64_t> number{};
    std::optional<uint32_t> hand_no{};
    std::optional<std::string> street{};
    std::optional<bool> is_auto{};
    bool operator==(const DecisionFeedback&) const = default;
  };
  struct TimeoutFired {
    std::string auto_action;  // "auto" on the wire; "Fold" when the service sent none
    bool operator==(const TimeoutFired&) const = default;
  };
  struct ActionRejected {
    std::string code;  // "unknown" when the service sent none
    std::optional<LegalSet> legal;
    bool operator==(const ActionRejected&) const = default;
  };
  struct ServerError {
    // What the error answered when it refused the session's first message on
    // a connection: the start, or a resume of the match.
    enum class Refused : uint8_t { None, Start, Resume };
    std::string code;  // "internal" when the service sent none
    std::optional<std::string> detail;
    Refused refused = Refused::None;
    bool operator==(const ServerError&) const = default;
  };
  struct SessionEnded {
    bool operator==(const SessionEnded&) const = default;
  };
  struct Status {
    ConnState state = ConnState::Connecting;
    bool operator==(const Status&) const = default;
  };
  // Actions of the player that never reached the service: written on a
  // connection that failed, or still waiting when a connection was made again
  // or the session gave up. Their turns were never answered by the player.
  struct ActionsVoided {
    uint64_t count = 0;
    bool operator==(const ActionsVoided&) const = default;
  };
  // The replay of the last resume is read: every event up to the number its
  // "resume_ok" named. What the service sent while the connection was down
  // has come by then.
  struct ResumeDone {
    bool operator==(const ResumeDone&) const = default;
  };
  struct Fatal {
    std::string message;  // why the session gave up
    std::optional<ResumePoint> resume{};  // none when no match was named, or its resume was refused
    bool operator==(const Fatal&) const = default;
  };

  std::variant<ActionTimeout, MatchStarted, Game, YourTurn, DecisionFeedback, TimeoutFired, ActionRejected,
               ServerError, SessionEnded, Status, ActionsVoided, ResumeDone, Fatal>
      data;
  // When the session thread read the frame it came from (made the event, for
  // its own reports); none for events made elsewhere. The service's clock of
  // a turn runs from its sending, so the program's must not wait for pacing.
  std::optional<MonoTime> received{};

  // What was said, not when it arrived.
  bool operator==(const SessionEvent& o) const { return data == o.data; }
};

// What the decoder reads and writes of the session's state.
struct WireState {
  util::Sender<SessionEvent> events;
  std::optional<std::string> match_id;  // named by the last "match_started"
  uint64_t last_seq = 0;                // highest "seq" of an "event" frame
  // Highest "grade_no" of a "decision_feedback" read: a grade at or below it
  // was taken and is dropped when the service sends it again.
  uint64_t last_grade = 0;
  // What answers a "start_hand": new "hand_started" events and "session_ended" messages.
  uint64_t deals_answered = 0;
  std::optional<uint64_t> resumed_to;   // "last_seq" of the last "resume_ok": where its replay ends
  // "ts" of the last event frame read when it is one of that replay's (sent
  // again as first sent); none after any other event frame and once a
  // "your_turn" has been read.
  std::optional<uint64_t> replayed_ts;
  bool started = false;                 // "match_started" read: an error before it refuses the start
  bool resume_pending = false;          // "resume" sent, not yet answered: an error now refuses it
  bool resume_refused = false;          // an error answered the last "resume"
  std::optional<MonoTime> received;     // receipt of the frame being decoded; stamps its events
};

// Handles one text frame of the service: updates the state and sends zero,
// one or two events. Text that is not JSON is dropped silently.
void decode_server_message(WireState& state, std::string_view text);

// A client message before it is stamped and written (see send_envelope).
struct ClientMessage {
  std::string t;
  std::optional<std::string> match_id;
  std::optional<uint64_t> seq;
  util::Json payload = util::Json::object();
  bool operator==(const ClientMessage&) const = default;
};

// The envelope of a client message, stamped with the current time.
Envelope make_envelope(const ClientMessage& m, std::chrono::system_clock::time_point now);

// Client messages. `token` is written only when given, even when empty.
ClientMessage start_match_message(uint8_t seats, const std::optional<std::string>& token);
ClientMessage start_drill_message(std::string_view street, const std::optional<std::string>& scenario,
                                  const std::optional<std::string>& token);
ClientMessage resume_message(const std::string& match_id, uint64_t last_seq, uint64_t last_grade,
                             const std::optional<std::string>& token);
ClientMessage action_message(const std::optional<std::string>& match_id, uint64_t seq, const TableAction& action);
ClientMessage start_hand_message(const std::optional<std::string>& match_id);
ClientMessage end_session_message(const std::optional<std::string>& match_id);
ClientMessage ping_message();  // match id always null

// Service text put into a diagnostic line: control characters escaped, so a
// line stays one line.
std::string one_line(std::string_view text);

}  // namespace proto
