/*
 * Handles both directions of the session's messages. Incoming text goes through
 * decode_server_message, which updates WireState and sends typed events stamped with its receipt
 * time; outgoing messages are built as a ClientMessage and stamped by make_envelope. WireState
 * carries what one frame means for the next, so frames must be decoded in order of arrival, with
 * `received` set beforehand.
 */
#include "proto/messages.h"

#include <cstdio>
#include <utility>

#include "util/log.h"
#include "util/text.h"
#include "util/unicode.h"

namespace proto {

namespace {

// Accepts integers however the JSON value stores them, signed or unsigned. A negative number, a
// fraction or a text gives none, the same as a missing key, so callers choose the fallback.
std::optional<uint64_t> non_negative_at(const util::Json& obj, std::string_view key) {
  const util::Json* v = util::get_member(obj, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer() && v->get<int64_t>() >= 0) return static_cast<uint64_t>(v->get<int64_t>());
  return std::nullopt;
}

template <class E>
void emit(WireState& s, E e) {
  s.events.send(SessionEvent{std::move(e), s.received});
}

void add_token(util::Json& payload, const std::optional<std::string>& token) {
  if (token) payload["token"] = *token;
}

}  // namespace

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const char32_t c = util::decode_utf8(text, i);
    // Besides the ASCII controls this covers U+0080 to U+009F and the Unicode line and paragraph
    // separators, which can also break a line.
    const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    if (!control) {
      // The decoder's U+FFFD can stand for a broken byte or be a real character in the text. The
      // real one takes exactly the three bytes EF BF BD and is copied through.
      if (c == 0xFFFD && !(i - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) {
        out += "\\ufffd";  // a broken byte
      } else {
        out.append(text.substr(start, i - start));
      }
      continue;
    }
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char buf[12];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
        out += buf;
      }
    }
  }
  return out;
}

void decode_server_message(WireState& state, std::string_view text) {
  std::optional<Envelope> frame = read_envelope(text);
  if (!frame) return;
  const std::string& t = frame->t;
  const util::Json& payload = frame->payload;
  const uint64_t seq = frame->seq.value_or(0);

  if (t == "welcome") {
    emit(state, SessionEvent::ActionTimeout{non_negative_at(payload, "action_timeout_ms").value_or(30000)});
  } else if (t == "match_started") {
    state.match_id = frame->match_id;
    state.started = true;
    // Sent ahead of the match start itself. Without the field nothing is sent, whereas "welcome"
    // falls back to 30000 ms.
    if (auto ms = non_negative_at(payload, "action_timeout_ms")) emit(state, SessionEvent::ActionTimeout{*ms});
    SessionEvent::MatchStarted m;
    m.match_id = state.match_id.value_or(std::string());
    m.drill = util::get_string(payload, "mode") == std::optional<std::string>("drill");
    m.street = util::get_string(payload, "street");
    // A scene that cannot be read is left out and the match still starts.
    if (const util::Json* scene = util::get_member(payload, "scene"); scene && scene->is_object()) {
      auto r = read_drill_scene(*scene);
      if (r.ok()) m.scene = std::move(r).value();
    }
    emit(state, std::move(m));
  } else if (t == "event") {
    // Must be worked out before the next line raises last_seq. With last_seq at 7, frame 7 is a
    // repeat and frame 8 is new; a frame numbered 0 counts as new.
    const bool fresh = seq == 0 || seq > state.last_seq;  // not one seen before
    if (seq > state.last_seq) state.last_seq = seq;
    // With resumed_to at 12, frame 12 belongs to the replay and keeps its "ts"; frame 13 is live
    // and clears it.
    const bool replayed = state.resumed_to && seq != 0 && seq <= *state.resumed_to;
    state.replayed_ts = replayed ? std::optional<uint64_t>(frame->ts) : std::nullopt;
    auto r = read_game_event(payload);
    if (r.ok()) {
      // A repeated "hand_started" is still sent on, but must not count as a second answer to
      // "start_hand".
      if (fresh && r.value().type() == "hand_started") ++state.deals_answered;
      emit(state, SessionEvent::Game{std::move(r).value(), seq});
    } else {
      util::log_line(util::fill("[ws] 事件解析失败:{}", one_line(r.error())));
    }
  } else if (t == "your_turn") {
    // The replay's frames keep the time they were first sent: the last one
    // before the turn is when the service offered it.
    const std::optional<uint64_t> offered_ts = std::exchange(state.replayed_ts, std::nullopt);
    auto r = read_legal_set(payload);
    if (r.ok()) {
      SessionEvent::YourTurn turn{std::move(r).value()};
      // For example, an offer at 1000 sent again at 4500 had run 3500 ms. The comparison keeps the
      // unsigned subtraction from wrapping to a huge time.
      if (offered_ts && *offered_ts != 0 && frame->ts >= *offered_ts) turn.already_run_ms = frame->ts - *offered_ts;
      emit(state, std::move(turn));
    } else {
      util::log_line(util::fill("[ws] your_turn 解析失败:{}", one_line(r.error())));
    }
  } else if (t == "decision_feedback") {
    SessionEvent::DecisionFeedback f;
    f.number = non_negative_at(payload, "grade_no");
    // A numbered grade is taken once: the service sends again, after a
    // resume, those above the number the resume named.
    if (f.number) {
      // Unnumbered grades skip this test. As last_grade starts at 0, a grade numbered 0 is
      // dropped.
      if (*f.number <= state.last_grade) return;
      state.last_grade = *f.number;
    }
    f.verdict = util::get_string(payload, "verdict").value_or("yellow");
    f.ev_loss_bb = util::get_f64(payload, "ev_loss_bb");
    if (auto c = util::get_f64(payload, "confidence")) f.confidence = static_cast<float>(*c);
    // A number too large for 32 bits is left as none, since the cast would turn it into some other
    // hand.
    if (auto h = non_negative_at(payload, "hand_no"); h && *h <= UINT32_MAX) f.hand_no = static_cast<uint32_t>(*h);
    f.street = util::get_string(payload, "street");
    f.is_auto = util::get_bool(payload, "auto");
    emit(state, std::move(f));
  } else if (t == "timeout_fired") {
    emit(state, SessionEvent::TimeoutFired{util::get_string(payload, "auto").value_or("Fold")});
  } else if (t == "action_rejected") {
    SessionEvent::ActionRejected a;
    a.code = util::get_string(payload, "code").value_or("unknown");
    // The rejection is reported even when its legal set is missing or unreadable.
    if (const util::Json* legal = util::get_member(payload, "legal")) {
      auto r = read_legal_set(*legal);
      if (r.ok()) a.legal = std::move(r).value();
    }
    emit(state, std::move(a));
  } else if (t == "error") {
    // The service answers in order: the first error after "resume" is its answer.
    using Refused = SessionEvent::ServerError::Refused;
    Refused refused = Refused::None;
    // Tested before `started`, because a resume can be pending whether or not a match has started.
    // Clearing the flag makes sure a later error is not taken for another refusal of the same
    // resume.
    if (state.resume_pending) {
      refused = Refused::Resume;
      state.resume_pending = false;
      state.resume_refused = true;
    } else if (!state.started) {
      refused = Refused::Start;
    }
    emit(state, SessionEvent::ServerError{util::get_string(payload, "code").value_or("internal"),
                                          util::get_string(payload, "detail"), refused});
  } else if (t == "session_ended") {
    ++state.deals_answered;
    emit(state, SessionEvent::SessionEnded{});
  } else if (t == "resume_ok") {
    // The replay that follows ends at this number.
    state.resumed_to = non_negative_at(payload, "last_seq").value_or(0);
    // Drops a time kept from an earlier replay, so it cannot be charged to a turn after this one.
    // If "last_seq" was missing, resumed_to is 0 and no event counts as replayed.
    state.replayed_ts.reset();
    state.resume_pending = false;
    emit(state, SessionEvent::Status{ConnState::Resumed});
  } else if (t == "pong" || t == "session_started") {
    // nothing to do
  } else {
    util::log_line(util::fill("[ws] 未知消息类型:{}", one_line(t)));
  }
}

// `v` is not set here and keeps the default, kProtocolVersion.
Envelope make_envelope(const ClientMessage& m, std::chrono::system_clock::time_point now) {
  Envelope e;
  e.t = m.t;
  e.match_id = m.match_id;
  e.seq = m.seq;
  e.ts = unix_millis(now);
  e.payload = m.payload;
  return e;
}

// No match exists yet, so match id and sequence number stay none. The stack of 2000 is 100 times
// the "bb" of 20.
ClientMessage start_match_message(uint8_t seats, const std::optional<std::string>& token) {
  ClientMessage m{"start_match", std::nullopt, std::nullopt, util::Json::object()};
  m.payload["mode"] = "free_play";
  m.payload["user_seat"] = 0;
  m.payload["table"] = util::Json{{"seats", seats}, {"sb", 10}, {"bb", 20}, {"ante", 0}, {"starting_stack", 2000}};
  add_token(m.payload, token);
  return m;
}

ClientMessage start_drill_message(std::string_view street, const std::optional<std::string>& scenario,
                                  const std::optional<std::string>& token) {
  ClientMessage m{"start_drill", std::nullopt, std::nullopt, util::Json::object()};
  m.payload["street"] = std::string(street);
  m.payload["user_seat"] = 0;
  if (scenario) m.payload["scenario"] = *scenario;
  add_token(m.payload, token);
  return m;
}

// The match id goes into both the envelope and the payload. The two numbers are the highest event
// and grade already read.
ClientMessage resume_message(const std::string& match_id, uint64_t last_seq, uint64_t last_grade,
                             const std::optional<std::string>& token) {
  ClientMessage m{"resume", match_id, std::nullopt, util::Json::object()};
  m.payload["match_id"] = match_id;
  m.payload["last_seq"] = last_seq;
  m.payload["last_grade"] = last_grade;
  add_token(m.payload, token);
  return m;
}

// `seq` numbers the client's own actions, a separate count from the event numbers in
// WireState::last_seq.
ClientMessage action_message(const std::optional<std::string>& match_id, uint64_t seq, const TableAction& action) {
  ClientMessage m{"action", match_id, seq, util::Json::object()};
  m.payload["action"] = encode_action(action);
  return m;
}

ClientMessage start_hand_message(const std::optional<std::string>& match_id) {
  return ClientMessage{"start_hand", match_id, std::nullopt, util::Json::object()};
}

ClientMessage end_session_message(const std::optional<std::string>& match_id) {
  return ClientMessage{"end_session", match_id, std::nullopt, util::Json::object()};
}

ClientMessage ping_message() { return ClientMessage{"ping", std::nullopt, std::nullopt, util::Json::object()}; }

}  // namespace proto
