/*
 * Checks the wire protocol between client and service in both directions. Outgoing messages are
 * wrapped in an envelope with a fixed time and compared byte for byte. Incoming text goes through
 * decode_server_message, which sends session events into a channel, updates the WireState and
 * writes a diagnostic line to stderr for some messages it can't use. The decode helper gathers
 * those events and that text in one Decoded. Tests about sequences pass one WireState through all
 * their steps, so the order of the steps is part of the test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "proto/envelope.h"
#include "proto/messages.h"

using proto::ClientMessage;
using proto::SessionEvent;

namespace {

std::chrono::system_clock::time_point at_ms(int64_t ms) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

// The default time is the "ts" in the expected strings below, which makes the output repeatable.
std::string wire(const ClientMessage& m, int64_t ms = 1700000000123) {
  return proto::encode_envelope(proto::make_envelope(m, at_ms(ms)));
}

struct Decoded {
  std::vector<SessionEvent> events;
  std::string stderr_text;
};

// Gives the state a fresh channel on each call, so the result holds the events of this one
// message, while the other fields of st carry over to the next call. That is what lets a test feed
// several messages in a row.
Decoded decode(proto::WireState& st, const std::string& text) {
  auto [tx, rx] = util::make_channel<SessionEvent>();
  st.events = tx;
  testing::internal::CaptureStderr();
  proto::decode_server_message(st, text);
  Decoded d;
  // The capture ends before the events are drained. Decoding has run to its end on this thread by
  // then, so try_recv finds everything already queued and there is nothing to wait for.
  d.stderr_text = testing::internal::GetCapturedStderr();
  while (auto e = rx.try_recv()) d.events.push_back(std::move(*e));
  return d;
}

// Decodes against a new state, as if this were the first message of a connection.
Decoded decode(const std::string& text) {
  proto::WireState st;
  return decode(st, text);
}

SessionEvent ev(auto v) { return SessionEvent{std::move(v)}; }

}  // namespace

TEST(Envelope, TimeIsWholeMillisecondsAndZeroBefore1970) {
  using namespace std::chrono;
  // The 999 microseconds past the millisecond are dropped, not rounded up: ...123.999 gives
  // ...123.
  EXPECT_EQ(proto::unix_millis(system_clock::time_point(microseconds(1700000000123999))), 1700000000123u);
  // The result is unsigned, so a time before 1970 is held at 0 instead of wrapping to a huge
  // number.
  EXPECT_EQ(proto::unix_millis(system_clock::time_point(milliseconds(-5))), 0u);
  EXPECT_EQ(wire(proto::ping_message(), -86400000),
            R"({"match_id":null,"payload":{},"seq":null,"t":"ping","ts":0,"v":1})");
}

TEST(Envelope, ReadTakesDefaultsForMissingOrMistypedFields) {
  struct Case {
    const char* text;
    std::string t;
    std::optional<std::string> match_id;
    uint64_t seq;
    util::Json payload;
  };
  // A field of the wrong type reads like a missing one: "t" becomes empty, match_id none, seq 0.
  // 18446744073709551615 is the largest seq; one more no longer fits and also gives 0. The payload
  // keeps whatever value is there, null included, and becomes {} when the key is absent. Valid
  // JSON that is not an object gives an envelope of defaults.
  const std::vector<Case> cases = {
      {R"({"t":"event","match_id":"m1","seq":18446744073709551615,"payload":{"a":1}})", "event", "m1",
       18446744073709551615ull, util::Json{{"a", 1}}},
      {R"({"t":5,"match_id":7,"seq":-3})", "", std::nullopt, 0, util::Json::object()},
      {R"({"seq":2.5,"payload":null})", "", std::nullopt, 0, nullptr},
      {R"({"seq":"4","payload":[1]})", "", std::nullopt, 0, util::Json::array({1})},
      {R"({"seq":18446744073709551616})", "", std::nullopt, 0, util::Json::object()},
      {R"([1,2])", "", std::nullopt, 0, util::Json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto e = proto::read_envelope(c.text);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->t, c.t);
    EXPECT_EQ(e->match_id, c.match_id);
    EXPECT_EQ(e->seq, c.seq);
    EXPECT_EQ(e->payload, c.payload);
  }
  // Nothing is returned when the text is not JSON at all.
  EXPECT_FALSE(proto::read_envelope("{not json").has_value());
  EXPECT_FALSE(proto::read_envelope("").has_value());
}

TEST(ClientMessages, ExactBytes) {
  const std::optional<std::string> none;
  struct Case {
    ClientMessage m;
    const char* expected;
  };
  // Keys come out in alphabetical order at each level. An absent token or scenario leaves its key
  // out, while an empty string is still sent as "". A resume names its match in the envelope and
  // again in the payload, and of these messages just the action fills in "seq".
  const std::vector<Case> cases = {
      {proto::start_match_message(6, none),
       R"({"match_id":null,"payload":{"mode":"free_play","table":{"ante":0,"bb":20,"sb":10,"seats":6,"starting_stack":2000},"user_seat":0},"seq":null,"t":"start_match","ts":1700000000123,"v":1})"},
      {proto::start_match_message(9, std::string("tok-1")),
       R"({"match_id":null,"payload":{"mode":"free_play","table":{"ante":0,"bb":20,"sb":10,"seats":9,"starting_stack":2000},"token":"tok-1","user_seat":0},"seq":null,"t":"start_match","ts":1700000000123,"v":1})"},
      {proto::start_match_message(2, std::string("")),
       R"({"match_id":null,"payload":{"mode":"free_play","table":{"ante":0,"bb":20,"sb":10,"seats":2,"starting_stack":2000},"token":"","user_seat":0},"seq":null,"t":"start_match","ts":1700000000123,"v":1})"},
      {proto::start_drill_message("flop", none, none),
       R"({"match_id":null,"payload":{"street":"flop","user_seat":0},"seq":null,"t":"start_drill","ts":1700000000123,"v":1})"},
      {proto::start_drill_message("river", std::string(""), std::string("t")),
       R"({"match_id":null,"payload":{"scenario":"","street":"river","token":"t","user_seat":0},"seq":null,"t":"start_drill","ts":1700000000123,"v":1})"},
      {proto::start_drill_message("全部", std::string("srp_btn_bb"), none),
       R"({"match_id":null,"payload":{"scenario":"srp_btn_bb","street":"全部","user_seat":0},"seq":null,"t":"start_drill","ts":1700000000123,"v":1})"},
      {proto::resume_message("m-7", 42, 5, std::string("tok")),
       R"({"match_id":"m-7","payload":{"last_grade":5,"last_seq":42,"match_id":"m-7","token":"tok"},"seq":null,"t":"resume","ts":1700000000123,"v":1})"},
      {proto::resume_message("m-7", 0, 0, none),
       R"({"match_id":"m-7","payload":{"last_grade":0,"last_seq":0,"match_id":"m-7"},"seq":null,"t":"resume","ts":1700000000123,"v":1})"},
      {proto::action_message(std::string("m-7"), 3, proto::TableAction::raise_to(120)),
       R"({"match_id":"m-7","payload":{"action":{"t":"RaiseTo","to":120}},"seq":3,"t":"action","ts":1700000000123,"v":1})"},
      {proto::action_message(none, 1, proto::TableAction::fold()),
       R"({"match_id":null,"payload":{"action":{"t":"Fold"}},"seq":1,"t":"action","ts":1700000000123,"v":1})"},
      {proto::action_message(none, 2, proto::TableAction::bet_to(0)),
       R"({"match_id":null,"payload":{"action":{"t":"BetTo","to":0}},"seq":2,"t":"action","ts":1700000000123,"v":1})"},
      {proto::start_hand_message(std::string("m-7")),
       R"({"match_id":"m-7","payload":{},"seq":null,"t":"start_hand","ts":1700000000123,"v":1})"},
      {proto::end_session_message(none),
       R"({"match_id":null,"payload":{},"seq":null,"t":"end_session","ts":1700000000123,"v":1})"},
      {proto::ping_message(), R"({"match_id":null,"payload":{},"seq":null,"t":"ping","ts":1700000000123,"v":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(wire(c.m), c.expected);
}

TEST(ServerMessages, EachTypeWithItsDefaults) {
  using E = SessionEvent;
  // One expected set shared by the rows for "your_turn" and "action_rejected", which carry the
  // same JSON.
  proto::LegalSet legal;
  legal.can_fold = true;
  legal.call_amt = 40;
  legal.range = proto::BetRange{80, 2000};
  struct Case {
    const char* text;
    std::vector<SessionEvent> events;
  };
  // An unusable time in "welcome" gives the default of 30000, but in "match_started" it gives no
  // ActionTimeout at all. When there is one, it comes before MatchStarted. The mode must be
  // exactly "drill", so "Drill" counts as an ordinary match. A rejected action whose legal set
  // can't be read is still reported, just without the set.
  const std::vector<Case> cases = {
      {R"({"t":"welcome","payload":{"action_timeout_ms":45000}})", {ev(E::ActionTimeout{45000})}},
      {R"({"t":"welcome","payload":{"action_timeout_ms":-1}})", {ev(E::ActionTimeout{30000})}},
      {R"({"t":"welcome","payload":{"action_timeout_ms":2.5}})", {ev(E::ActionTimeout{30000})}},
      {R"({"t":"welcome","payload":{"action_timeout_ms":"45000"}})", {ev(E::ActionTimeout{30000})}},
      {R"({"t":"welcome"})", {ev(E::ActionTimeout{30000})}},
      {R"({"t":"match_started","match_id":"m1","payload":{"action_timeout_ms":20000,"mode":"drill","street":"flop"}})",
       {ev(E::ActionTimeout{20000}), ev(E::MatchStarted{"m1", true, "flop", std::nullopt})}},
      {R"({"t":"match_started","match_id":"m1","payload":{"action_timeout_ms":2.5,"mode":"Drill","street":3}})",
       {ev(E::MatchStarted{"m1", false, std::nullopt, std::nullopt})}},
      {R"({"t":"match_started","payload":{"mode":"free_play","scene":{"street":"flop"}}})",
       {ev(E::MatchStarted{"", false, std::nullopt, std::nullopt})}},
      {R"({"t":"your_turn","payload":{"can_fold":true,"call_amt":40,"range":{"min_to":80,"max_to":2000}}})",
       {ev(E::YourTurn{legal})}},
      {R"({"t":"decision_feedback","payload":{"verdict":"green","ev_loss_bb":3,"confidence":0.85}})",
       {ev(E::DecisionFeedback{"green", 3.0, 0.85f})}},
      {R"({"t":"decision_feedback","payload":{"ev_loss_bb":"3","confidence":null}})",
       {ev(E::DecisionFeedback{"yellow", std::nullopt, std::nullopt})}},
      {R"({"t":"timeout_fired","payload":{"auto":"Check"}})", {ev(E::TimeoutFired{"Check"})}},
      {R"({"t":"timeout_fired","payload":{}})", {ev(E::TimeoutFired{"Fold"})}},
      {R"({"t":"action_rejected","payload":{"code":"not_your_turn","legal":{"can_fold":true,"call_amt":40,"range":{"min_to":80,"max_to":2000}}}})",
       {ev(E::ActionRejected{"not_your_turn", legal})}},
      {R"({"t":"action_rejected","payload":{"legal":null}})", {ev(E::ActionRejected{"unknown", std::nullopt})}},
      {R"({"t":"action_rejected","payload":{"code":"bad","legal":{"can_fold":null}}})",
       {ev(E::ActionRejected{"bad", std::nullopt})}},
      // Before "match_started" an error refuses the start.
      {R"({"t":"error","payload":{"code":"match_not_found","detail":"gone"}})",
       {ev(E::ServerError{"match_not_found", "gone", E::ServerError::Refused::Start})}},
      {R"({"t":"error","payload":[1]})", {ev(E::ServerError{"internal", std::nullopt, E::ServerError::Refused::Start})}},
      {R"({"t":"session_ended"})", {ev(E::SessionEnded{})}},
      {R"({"t":"pong"})", {}},
      {R"({"t":"resume_ok","payload":{}})", {ev(E::Status{proto::ConnState::Resumed})}},  // the resume is answered
      {R"({"t":"session_started"})", {}},
      {R"(not json at all)", {}},
      {R"({"t":"welcome",)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each row gets a new state, which is why the error rows find no started match.
    Decoded d = decode(c.text);
    EXPECT_EQ(d.events, c.events);
    // None of these rows may log anything, and that includes the texts that are not valid JSON.
    EXPECT_EQ(d.stderr_text, "");
  }
}

TEST(ServerMessages, MatchStartedReadsSceneAndSetsOrClearsMatchId) {
  proto::WireState st;
  Decoded d = decode(
      st, R"({"t":"match_started","match_id":"d-1","payload":{"mode":"drill","scene":{"hole":[0,51],"seats":6}}})");
  ASSERT_EQ(d.events.size(), 1u);
  // Points into d, so d must not be reassigned while m is in use.
  const auto& m = std::get<SessionEvent::MatchStarted>(d.events[0].data);
  ASSERT_TRUE(m.scene.has_value());
  EXPECT_EQ(m.scene->hole, (std::array<proto::CardCode, 2>{0, 51}));
  EXPECT_EQ(m.scene->seats, 6);
  EXPECT_EQ(st.match_id, std::optional<std::string>("d-1"));

  // A null match_id clears the one stored by the message before; it doesn't leave the old one
  // standing.
  decode(st, R"({"t":"match_started","match_id":null,"payload":{}})");
  EXPECT_EQ(st.match_id, std::nullopt);
}

TEST(ServerMessages, AnErrorSaysWhichFirstMessageItRefused) {
  using Refused = SessionEvent::ServerError::Refused;
  // Uses EXPECT because ASSERT returns without a value and so can't be used in a lambda that
  // returns one. The check for an empty list keeps events[0] from being read when there is none.
  auto refused = [](const Decoded& d) {
    EXPECT_EQ(d.events.size(), 1u);
    return d.events.empty() ? Refused::None : std::get<SessionEvent::ServerError>(d.events[0].data).refused;
  };
  const std::string error = R"({"t":"error","payload":{"code":"internal"}})";
  proto::WireState st;
  // No match has started yet, so the error must be the answer to the start message.
  EXPECT_EQ(refused(decode(st, error)), Refused::Start);
  decode(st, R"({"t":"match_started","match_id":"m-1","payload":{}})");
  EXPECT_TRUE(st.started);
  EXPECT_EQ(refused(decode(st, error)), Refused::None);
  // The first error after "resume" is its answer, and the only one.
  st.resume_pending = true;
  // Once a resume is pending, the next error belongs to it even though the match is marked as
  // started. The flag is cleared along with it, so the same error a second time refuses nothing.
  EXPECT_EQ(refused(decode(st, error)), Refused::Resume);
  EXPECT_TRUE(st.resume_refused);
  EXPECT_FALSE(st.resume_pending);
  EXPECT_EQ(refused(decode(st, error)), Refused::None);
  // An accepted resume: later errors refuse nothing.
  proto::WireState ok;
  // Set by hand to the state of a session that had a match and has just asked to resume it.
  ok.started = true;
  ok.resume_pending = true;
  decode(ok, R"({"t":"resume_ok","payload":{"last_seq":3}})");
  EXPECT_FALSE(ok.resume_pending);
  EXPECT_EQ(refused(decode(ok, error)), Refused::None);
  EXPECT_FALSE(ok.resume_refused);
}

// A grade says where the service made it; a numbered grade is taken once,
// whatever order or how often the service sends it.
TEST(ServerMessages, AGradeNamesWhereItWasMadeAndANumberedOneIsTakenOnce) {
  using Feedback = SessionEvent::DecisionFeedback;
  // Loss and confidence are the same in all steps, so the steps differ in verdict, number and
  // place.
  auto graded = [](const char* verdict, std::optional<uint64_t> number, std::optional<uint32_t> hand,
                   std::optional<std::string> street, std::optional<bool> is_auto) {
    Feedback f{verdict, 1.5, 0.9f};
    f.number = number;
    f.hand_no = hand;
    f.street = std::move(street);
    f.is_auto = is_auto;
    return ev(f);
  };
  // last_grade is the value expected in the state after the step.
  struct Step {
    const char* text;
    std::vector<SessionEvent> events;
    uint64_t last_grade;
  };
  // A number is compared with the highest one taken so far. Over the first four steps last_grade
  // goes 1, 1, 3, 3: the repeated 1 and the late 2 give no event. A grade without a usable number
  // leaves last_grade alone. The hand number 4294967296 is one above 32 bits, so it reads as none.
  const Step steps[] = {
      {R"({"t":"decision_feedback","payload":{"verdict":"red","ev_loss_bb":1.5,"confidence":0.9,"grade_no":1,"hand_no":3,"street":"flop","auto":true}})",
       {graded("red", 1, 3, "flop", true)}, 1},
      // Sent again: already taken.
      {R"({"t":"decision_feedback","payload":{"verdict":"red","ev_loss_bb":1.5,"confidence":0.9,"grade_no":1,"hand_no":3,"street":"flop","auto":true}})",
       {}, 1},
      {R"({"t":"decision_feedback","payload":{"verdict":"green","ev_loss_bb":1.5,"confidence":0.9,"grade_no":3,"hand_no":4,"street":"river","auto":false}})",
       {graded("green", 3, 4, "river", false)}, 3},
      // Below the highest taken: taken before.
      {R"({"t":"decision_feedback","payload":{"verdict":"green","ev_loss_bb":1.5,"confidence":0.9,"grade_no":2}})", {}, 3},
      // Without a number: taken as it comes, every time.
      {R"({"t":"decision_feedback","payload":{"verdict":"yellow","ev_loss_bb":1.5,"confidence":0.9}})",
       {graded("yellow", std::nullopt, std::nullopt, std::nullopt, std::nullopt)}, 3},
      {R"({"t":"decision_feedback","payload":{"verdict":"yellow","ev_loss_bb":1.5,"confidence":0.9}})",
       {graded("yellow", std::nullopt, std::nullopt, std::nullopt, std::nullopt)}, 3},
      // Mistyped places read as none; a mistyped number as no number.
      {R"({"t":"decision_feedback","payload":{"verdict":"yellow","ev_loss_bb":1.5,"confidence":0.9,"grade_no":-4,"hand_no":4294967296,"street":2,"auto":"yes"}})",
       {graded("yellow", std::nullopt, std::nullopt, std::nullopt, std::nullopt)}, 3},
      {R"({"t":"decision_feedback","payload":{"verdict":"yellow","ev_loss_bb":1.5,"confidence":0.9,"grade_no":4.5,"hand_no":-1}})",
       {graded("yellow", std::nullopt, std::nullopt, std::nullopt, std::nullopt)}, 3},
  };
  // One state for all steps, since each step depends on the numbers taken before it.
  proto::WireState st;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(decode(st, s.text).events, s.events);
    EXPECT_EQ(st.last_grade, s.last_grade);
  }
}

TEST(ServerMessages, EventRaisesLastSeqEvenWhenThePayloadFails) {
  proto::WireState st;
  Decoded d = decode(st, R"({"t":"event","seq":9,"payload":{"type":"hand_started","hand_no":1}})");
  ASSERT_EQ(d.events.size(), 1u);
  EXPECT_EQ(std::get<SessionEvent::Game>(d.events[0].data).seq, 9u);
  EXPECT_EQ(st.last_seq, 9u);

  // last_seq is a maximum, not the latest value: after 9 and then 7 it is still 9.
  d = decode(st, R"({"t":"event","seq":7,"payload":{"type":"street_dealt","card":5}})");
  ASSERT_EQ(d.events.size(), 1u);  // a lower seq is still delivered
  EXPECT_EQ(std::get<SessionEvent::Game>(d.events[0].data).seq, 7u);
  EXPECT_EQ(st.last_seq, 9u);

  // The type is unknown, so no event comes out, yet last_seq moves from 9 to 12. The number is
  // taken from the envelope whether or not the payload can be read.
  d = decode(st, R"({"t":"event","seq":12,"payload":{"type":"nope"}})");
  EXPECT_TRUE(d.events.empty());
  EXPECT_EQ(st.last_seq, 12u);
  // rfind with position 0 tests for a prefix. The next check finds the first line break at the
  // very end, so exactly one line was written.
  EXPECT_EQ(d.stderr_text.rfind("[ws] 事件解析失败:", 0), 0u) << d.stderr_text;
  EXPECT_EQ(d.stderr_text.find('\n'), d.stderr_text.size() - 1);

  // Without "seq" the event is still delivered, with 0 as its number.
  d = decode(st, R"({"t":"event","payload":{"type":"hand_started"}})");
  ASSERT_EQ(d.events.size(), 1u);
  EXPECT_EQ(std::get<SessionEvent::Game>(d.events[0].data).seq, 0u);
}

// What the session thread reads for itself: the end of a resume's replay and
// the answers to "start_hand" (a new hand, or the end of the session).
TEST(ServerMessages, ResumeReplayEndAndDealAnswers) {
  // deals_answered and resumed_to are expected values after the step; events is how many come out
  // of it.
  struct Step {
    const char* text;
    uint64_t deals_answered;
    std::optional<uint64_t> resumed_to;
    size_t events;
  };
  // A "hand_started" counts as an answer when its seq is above those seen, or when it has none. So
  // seq 3 gives 1, its repeat and the older 2 add nothing, 5 gives 2, the unnumbered one 3. The
  // unreadable one is not counted, and the end of the session makes it 4. Repeats still give their
  // event. A "resume_ok" with a negative or missing last_seq sets resumed_to to 0, not to none.
  const Step steps[] = {
      {R"({"t":"event","seq":3,"payload":{"type":"hand_started","hand_no":1}})", 1, std::nullopt, 1},
      {R"({"t":"event","seq":3,"payload":{"type":"hand_started","hand_no":1}})", 1, std::nullopt, 1},  // seen before
      {R"({"t":"event","seq":2,"payload":{"type":"hand_started","hand_no":1}})", 1, std::nullopt, 1},  // older still
      {R"({"t":"event","seq":4,"payload":{"type":"cards_dealt","hand_no":1}})", 1, std::nullopt, 1},
      {R"({"t":"resume_ok","payload":{"match_id":"m-1","last_seq":9}})", 1, 9, 1},
      {R"({"t":"event","seq":5,"payload":{"type":"hand_started","hand_no":2}})", 2, 9, 1},
      {R"({"t":"event","payload":{"type":"hand_started","hand_no":3}})", 3, 9, 1},  // unnumbered: counted
      {R"({"t":"event","seq":6,"payload":{"type":"hand_started","hand_no":"x"}})", 3, 9, 0},  // unreadable
      {R"({"t":"session_ended","payload":{"reason":"no_opponents"}})", 4, 9, 1},
      {R"({"t":"resume_ok","payload":{"last_seq":-1}})", 4, 0, 1},
      {R"({"t":"resume_ok"})", 4, 0, 1},
  };
  proto::WireState st;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.text);
    Decoded d = decode(st, s.text);
    EXPECT_EQ(d.events.size(), s.events);
    EXPECT_EQ(st.deals_answered, s.deals_answered);
    EXPECT_EQ(st.resumed_to, s.resumed_to);
  }
}

// A turn the service offers again after a resume: the replay sends the event
// frames again as first sent, "ts" included, so the re-sent turn's "ts" less
// the last replayed frame's is how long the turn had run on the service's
// clock. Only the first turn after such a replay carries it.
TEST(ServerMessages, ATurnOfferedAgainAfterAReplayCarriesHowLongItHadRun) {
  // already_run_ms is looked at in the "your_turn" steps alone; the other rows leave it empty.
  struct Step {
    std::string text;
    std::optional<uint64_t> already_run_ms;  // for a "your_turn"
  };
  // ts is passed as raw text with its leading comma, so a step can leave the key out altogether.
  auto event = [](int seq, const char* ts) {
    return std::string(R"({"t":"event","seq":)") + std::to_string(seq) + ts +
           R"(,"payload":{"type":"hand_started","hand_no":1}})";
  };
  auto turn = [](const char* ts) { return std::string(R"({"t":"your_turn")") + ts + R"(,"payload":{"can_fold":true}})"; };
  auto resume_ok = [](int last) { return R"({"t":"resume_ok","payload":{"last_seq":)" + std::to_string(last) + "}}"; };
  // After resume_ok(6), the last replayed frame has ts 2200 and the turn 5700, so the turn had run
  // 5700 - 2200 = 3500 ms. There is no value when either time is missing, when the turn's ts is
  // below the frame's, or when nothing was replayed. Frame 12 after resume_ok(11) lies past the
  // end of the replay, so the turn that follows is a new one.
  const Step steps[] = {
      {event(3, R"(,"ts":1000)"), {}},
      {turn(R"(,"ts":1500)"), std::nullopt},  // no resume: offered as it came
      {resume_ok(6), {}},
      {event(4, R"(,"ts":2000)"), {}},
      {event(6, R"(,"ts":2200)"), {}},
      {turn(R"(,"ts":5700)"), 3500},
      {turn(R"(,"ts":6000)"), std::nullopt},  // only the first turn after the replay
      {resume_ok(8), {}},
      {event(7, R"(,"ts":7000)"), {}},
      {event(8, ""), {}},  // the last replayed frame has no "ts"
      {turn(R"(,"ts":9000)"), std::nullopt},
      {resume_ok(9), {}},
      {event(9, R"(,"ts":9500)"), {}},
      {turn(""), std::nullopt},  // the turn has none
      {resume_ok(10), {}},
      {event(10, R"(,"ts":12000)"), {}},
      {turn(R"(,"ts":11000)"), std::nullopt},  // sent before the frame it follows
      {resume_ok(11), {}},
      {event(11, R"(,"ts":13000)"), {}},
      {event(12, R"(,"ts":13100)"), {}},  // sent after the resume, not replayed
      {turn(R"(,"ts":13100)"), std::nullopt},
      {resume_ok(12), {}},
      {turn(R"(,"ts":20000)"), std::nullopt},  // nothing replayed
  };
  proto::WireState st;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.text);
    Decoded d = decode(st, s.text);
    ASSERT_FALSE(d.events.empty());
    // Steps that give another kind of event just move the state on and have nothing to compare.
    if (const auto* t = std::get_if<SessionEvent::YourTurn>(&d.events.back().data)) {
      EXPECT_EQ(t->already_run_ms, s.already_run_ms);
    }
  }
}

TEST(ServerMessages, DiagnosticLines) {
  struct Case {
    const char* text;
    std::string line;  // whole stderr output; a prefix when it ends with '*'
  };
  // Text from the service is escaped before it is logged, so a line break inside a type name shows
  // up as \n and can't start a second line. Type names are matched by exact case, which makes
  // "Welcome" unknown.
  const std::vector<Case> cases = {
      {R"({"payload":{}})", "[ws] 未知消息类型:\n"},
      {R"({"t":"Welcome"})", "[ws] 未知消息类型:Welcome\n"},
      {R"({"t":"bad\ntype\u0007"})", "[ws] 未知消息类型:bad\\ntype\\u0007\n"},
      {R"({"t":"your_turn","payload":{"range":{"max_to":3}}})", "[ws] your_turn 解析失败:*"},
      {R"({"t":"event","payload":{"type":"action_taken","action":{"t":"x\ny"}}})", "[ws] 事件解析失败:*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded d = decode(c.text);
    EXPECT_TRUE(d.events.empty());
    // The tail of these messages is left open and just the prefix is compared, but the output must
    // still be a single line. In the last row the action type itself contains a line break.
    if (c.line.back() == '*') {
      EXPECT_EQ(d.stderr_text.rfind(c.line.substr(0, c.line.size() - 1), 0), 0u) << d.stderr_text;
      EXPECT_EQ(d.stderr_text.find('\n'), d.stderr_text.size() - 1) << d.stderr_text;
    } else {
      EXPECT_EQ(d.stderr_text, c.line);
    }
  }
}

TEST(ServerMessages, ClosedEventChannelIsIgnored) {
  proto::WireState st;
  {
    // The receiver goes away at the end of this block while st.events still holds a sender, as
    // when the consumer has shut down first.
    auto [tx, rx] = util::make_channel<SessionEvent>();
    st.events = tx;
  }
  proto::decode_server_message(st, R"({"t":"match_started","match_id":"m2","payload":{}})");
  proto::decode_server_message(st, R"({"t":"event","seq":4,"payload":{"type":"hand_started"}})");
  // Failing to deliver events must not stop the state from being updated: both the match and the
  // sequence number are taken over.
  EXPECT_EQ(st.match_id, std::optional<std::string>("m2"));
  EXPECT_EQ(st.last_seq, 4u);
}

TEST(OneLine, EscapesControlCharactersOnly) {
  // Tab, carriage return and line feed get their short escapes, while the Chinese text passes
  // through untouched.
  EXPECT_EQ(proto::one_line("未知\tx\r\n"), "未知\\tx\\r\\n");
  EXPECT_EQ(proto::one_line("a\x1b[31m"), "a\\u001b[31m");
  // Control characters and line separators beyond ASCII are covered too: these bytes are U+0085
  // and U+2028 in UTF-8, and each becomes one escape.
  EXPECT_EQ(proto::one_line("\xC2\x85|\xE2\x80\xA8"), "\\u0085|\\u2028");
  // The replacement character U+FFFD is ordinary printable text and stays as it is.
  EXPECT_EQ(proto::one_line("ok \xEF\xBF\xBD"), "ok \xEF\xBF\xBD");
}
