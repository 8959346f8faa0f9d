// The session thread against a scripted loopback peer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/session.h"
#include "unit/session/session_client.h"
#include "unit/session/test_certs.h"
#include "unit/session/ws_test_server.h"
#include "util/json.h"

using namespace std::chrono_literals;
using proto::ConnState;
using session::SessionCommand;
using session::SessionEvent;
using session::SessionStart;
using wstest::Frame;
using wstest::Peer;
using wstest::ReadEnd;

namespace {

using namespace sessiontest;

// Passes on the parsed value alone, without saying whether the parse succeeded. Callers that may
// meet odd text, such as type_of, test the shape before they index into it.
util::Json parse(const std::string& text) { return util::parse_json(text).value; }
// Gives an empty string for anything that is not an object with a string "t", so it can be called
// on any frame that was recorded, including the one that marks the end of a connection.
std::string type_of(const Frame& f) {
  auto j = parse(f.text);
  return j.is_object() && j.contains("t") && j["t"].is_string() ? j["t"].get<std::string>() : "";
}

// Reads frames until the connection ends or `timeout` passes with nothing.
std::vector<Frame> record(Peer& p, std::chrono::milliseconds timeout = 3000ms) {
  // The frame that stopped the reading is kept as the last element, so the result is never empty
  // and back().end tells how the connection finished. The timeout is counted afresh for each read:
  // a peer that keeps sending keeps this going.
  std::vector<Frame> out;
  for (;;) {
    Frame f = p.read(timeout);
    out.push_back(f);
    if (f.end != ReadEnd::Text && f.end != ReadEnd::Binary) return out;
  }
}

// Pings go out by the clock, so their place among the other frames is not fixed; leaving them out
// lets a test compare the rest in exact order. Binary and end frames go too. A text frame without
// a usable type stays as an empty string and so fails such a comparison.
std::vector<std::string> types_without_pings(const std::vector<Frame>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames)
    if (f.end == ReadEnd::Text && type_of(f) != "ping") out.push_back(type_of(f));
  return out;
}

// An empty match_id becomes JSON null, and payload is pasted in as it is, so it must be valid JSON
// itself. For example ("welcome", "", 0, "{}") gives
// {"v":1,"t":"welcome","match_id":null,"seq":0,"ts":0,"payload":{}}. Nothing is escaped in the
// type or the match id.
std::string server_frame(const std::string& t, const std::string& match_id, uint64_t seq, const std::string& payload) {
  return R"({"v":1,"t":")" + t + R"(","match_id":)" + (match_id.empty() ? "null" : "\"" + match_id + "\"") +
         R"(,"seq":)" + std::to_string(seq) + R"(,"ts":0,"payload":)" + payload + "}";
}

// A peer's first steps of a match: the start read, the match "m-1" named,
// hand 1 started as event 1.
void start_hand_one(Peer& p) {
  // The caller must have accepted the upgrade already. Waiting for the start first keeps the
  // answer behind the request; the result is not looked at, so after a time-out the frames are
  // still sent.
  p.read_type("start_match", 3000ms);
  p.send(server_frame("match_started", "m-1", 0, "{}"));
  p.send(server_frame("event", "m-1", 1, R"({"type":"hand_started","hand_no":1,"button":0})"));
}

// Guards results written by a script thread.
template <class T>
struct Shared {
  std::mutex mu;
  // Value-initialised, so a reader that comes before the script thread sees false, zero or an
  // empty container. Tests poll flags of this kind from wait_for.
  T value{};
  void set(T v) {
    std::lock_guard lk(mu);
    value = std::move(v);
  }
  // Returns a copy made under the lock, so the caller can go through it while the script thread
  // sets a new value.
  T get() {
    std::lock_guard lk(mu);
    return value;
  }
};

}  // namespace

// The shared results are declared outside the inner block, and the frames are checked after it,
// when client and server are gone: the script sets them only once its recording has ended. Locals
// are destroyed in reverse order, so the client goes before the server.
TEST(Session, FirstFramesUpgradeRequestAndDisconnect) {
  Shared<std::vector<Frame>> frames;
  Shared<std::vector<std::string>> header_names;
  Shared<std::string> target;
  Shared<std::string> host;
  Shared<bool> two_read;
  {
    wstest::Server server([&](Peer& p, int) {
      if (!p.accept()) return;
      std::vector<std::string> names;
      for (const auto& f : p.request) names.push_back(std::string(f.name_string()));
      header_names.set(names);
      target.set(std::string(p.request.target()));
      host.set(std::string(p.request[boost::beast::http::field::host]));
      std::vector<Frame> got;
      got.push_back(p.read(3000ms));
      got.push_back(p.read(3000ms));
      // The test disconnects only after this flag, when both opening frames have arrived. Without
      // it the disconnect could overtake the first ping, and the count of three frames checked
      // below would depend on thread timing.
      two_read.set(true);
      for (auto& f : record(p)) got.push_back(f);
      frames.set(got);
    });
    Client c(server.url(), SessionStart::match(6), std::string("secret-token"));
    ASSERT_TRUE(c.wait_event(status(ConnState::Connected)));
    ASSERT_TRUE(c.wait_for([&] { return two_read.get(); }));
    const auto sent = std::chrono::steady_clock::now();
    c.tx.send(SessionCommand::disconnect());
    ASSERT_TRUE(c.wait_end());
    // The span includes the 2 ms polling in wait_end as well as the close itself. It shows that a
    // disconnect ends the session promptly, unlike end_session, which waits for timing.end_wait
    // first.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1000ms);
    // The whole list is compared, so an extra event fails the test as much as a missing one. The
    // receipt stamps on the events do not disturb this, because equality leaves them out.
    EXPECT_EQ(c.events, (std::vector<SessionEvent>{status(ConnState::Connecting), status(ConnState::Connected),
                                                   status(ConnState::Closed)}));
    EXPECT_EQ(host.get(), "127.0.0.1:" + std::to_string(server.port()));
  }
  auto names = header_names.get();
  std::sort(names.begin(), names.end());
  // Sorted beforehand, since the order of the headers on the wire is not what is tested. The list
  // is exact: a header added to the upgrade request has to be added here too.
  EXPECT_EQ(names, (std::vector<std::string>{"Connection", "Host", "Sec-WebSocket-Key", "Sec-WebSocket-Version",
                                             "Upgrade"}));
  EXPECT_EQ(target.get(), "/ws");
  auto got = frames.get();
  ASSERT_EQ(got.size(), 3u);
  // Compared as text, so the key order and the absence of blanks count as well. The "ts" is kTs
  // from the fixed clock in fast_options, and "seats" is the 6 given to SessionStart::match.
  // "match_id" is null because no match has been named yet.
  EXPECT_EQ(got[0].text,
            R"({"match_id":null,"payload":{"mode":"free_play","table":{"ante":0,"bb":20,"sb":10,"seats":6,"starting_stack":2000},"token":"secret-token","user_seat":0},"seq":null,"t":"start_match","ts":1700000000123,"v":1})");
  EXPECT_EQ(got[1].text, R"({"match_id":null,"payload":{},"seq":null,"t":"ping","ts":1700000000123,"v":1})");
  EXPECT_EQ(got[2].end, ReadEnd::Eof);  // no end_session, no close frame
}

// fast_options leaves max_retries at its default, and the counts here pin that default to five:
// one first attempt and five retries make six attempts. The events are one Connecting, five
// Reconnecting and one Fatal, hence seven.
TEST(Session, UnreachableServiceGivesUpAfterSixAttempts) {
  const wstest::ClosedPort closed;
  const auto t0 = std::chrono::steady_clock::now();
  Client c(closed.url(), SessionStart::match(6), std::nullopt);
  ASSERT_TRUE(c.wait_end());
  // Five retries with a delay of 30 ms before each take at least 150 ms. There is no upper bound,
  // as a loaded machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 5 * 30ms);
  ASSERT_EQ(c.events.size(), 7u);
  EXPECT_TRUE(is_status(c.events[0], ConnState::Connecting));
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(is_status(c.events[i], ConnState::Reconnecting)) << i;
  auto f = std::get_if<SessionEvent::Fatal>(&c.events[6].data);
  ASSERT_NE(f, nullptr);
  // rfind with position 0 can match at the very start alone, so this is a prefix test. The next
  // check asks for some detail after the prefix without fixing its wording, which comes from the
  // failed connection.
  EXPECT_EQ(f->message.rfind("连接失败:", 0), 0u) << f->message;
  EXPECT_GT(f->message.size(), std::string("连接失败:").size());
}

TEST(Session, EveryFailedUpgradeCountsAsAnAttempt) {
  // The TCP connection succeeds here and is dropped before the upgrade is answered, so the failure
  // comes one step later than with a closed port. It must use up the retries in the same way.
  wstest::Server server([](Peer& p, int) { p.drop(); });
  Client c(server.url(), SessionStart::match(6), std::nullopt);
  ASSERT_TRUE(c.wait_end());
  EXPECT_EQ(server.connections(), 6);
  ASSERT_FALSE(c.all<SessionEvent::Fatal>().empty());
  EXPECT_EQ(c.all<SessionEvent::Fatal>().back().message.rfind("连接失败:", 0), 0u);
  // One Connecting and five Reconnecting. A Connected slipped in by a half-made connection would
  // raise the count to seven.
  EXPECT_EQ(c.all<SessionEvent::Status>().size(), 6u);
}

// Six attempts of 400 ms and five delays of 30 ms come to about 2.55 s, well inside the 10 s that
// wait_end allows. With the 5000 ms limit of fast_options the attempts alone would need 30 s and
// the wait would fail.
TEST(Session, StalledUpgradeTimesOut) {
  wstest::Server server(nullptr, wstest::Tls::None, /*raw_stall=*/true);
  auto o = fast_options();
  o.timing.connect_timeout = 400ms;  // room for the TCP connection itself on a loaded machine
  Client c(server.url(), SessionStart::match(6), std::nullopt, o);
  ASSERT_TRUE(c.wait_end());
  server.stop();  // the last stalled connection may still wait to be accepted
  EXPECT_EQ(server.connections(), 6);
  ASSERT_FALSE(c.events.empty());
  // A time-out has a message of its own, without the prefix that a refused or broken connection
  // gets, so the two cases can be told apart by the text.
  EXPECT_EQ(c.events.back(), fatal("连接超时"));
  EXPECT_EQ(std::count(c.events.begin(), c.events.end(), status(ConnState::Reconnecting)), 5);
  EXPECT_EQ(std::count(c.events.begin(), c.events.end(), status(ConnState::Closed)), 0);
}

TEST(Session, SucceedsOnTheThirdAttempt) {
  wstest::Server server([](Peer& p, int index) {
    // The index counts connections from 0, so 0 and 1 are dropped and the third attempt, index 2,
    // is the first to be accepted.
    if (index < 2) return p.drop();
    if (!p.accept()) return;
    record(p);
  });
  Client c(server.url(), SessionStart::drill("flop", std::nullopt), std::nullopt);
  ASSERT_TRUE(c.wait_event(status(ConnState::Connected)));
  // Connecting is reported once, and the retries that follow go from Reconnecting straight to
  // Connected. After a match has begun it differs: there a Connecting follows the Reconnecting, as
  // SessionDrop checks.
  EXPECT_EQ(c.events, (std::vector<SessionEvent>{status(ConnState::Connecting), status(ConnState::Reconnecting),
                                                 status(ConnState::Reconnecting), status(ConnState::Connected)}));
  c.tx.send(SessionCommand::disconnect());
  ASSERT_TRUE(c.wait_end());
}

TEST(Session, DropBeforeMatchStartedIsFatal) {
  wstest::Server server([](Peer& p, int) {
    if (!p.accept()) return;
    p.read_type("start_match", 3000ms);
    // A welcome sets the action timeout but names no match, so the drop after it still leaves the
    // session without anything to resume. That is why it ends at once instead of retrying.
    p.send(server_frame("welcome", "", 0, R"({"action_timeout_ms":15000})"));
    p.drop();
  });
  Client c(server.url(), SessionStart::match(2), std::nullopt);
  ASSERT_TRUE(c.wait_end());
  // The session has ended: any further connection it made is queued by now.
  server.stop();
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(c.events,
            (std::vector<SessionEvent>{status(ConnState::Connecting), status(ConnState::Connected),
                                       SessionEvent{SessionEvent::ActionTimeout{15000}}, fatal("连接已断开")}));
}

// The parameter chooses how the first connection ends: true sends a close frame, false drops the
// connection without one. Both must lead to the same events and the same frames afterwards.
class SessionDrop : public testing::TestWithParam<bool> {};

// A drop (or a close frame) after match_started: reconnect, "resume" with the
// last event seq, numbering of actions carries on.
TEST_P(SessionDrop, ReconnectsAndResumes) {
  const bool close_frame = GetParam();
  Shared<std::vector<Frame>> second;
  Shared<std::vector<Frame>> first;
  Shared<bool> resumed_sent;
  Shared<std::chrono::steady_clock::time_point> dropping_at;
  Shared<std::chrono::steady_clock::time_point> reconnected_at;
  {
    wstest::Server server([&](Peer& p, int index) {
      // Taken before the upgrade is accepted, so the time is that of the new connection and not of
      // a finished handshake, which would lengthen the measured span.
      if (index == 1) reconnected_at.set(std::chrono::steady_clock::now());
      if (!p.accept()) return;
      if (index == 0) {
        std::vector<Frame> got;
        got.push_back(p.read(3000ms));  // start_match
        p.send(server_frame("match_started", "m-1", 0, R"({"mode":"free_play","action_timeout_ms":20000})"));
        p.send(server_frame("event", "m-1", 1, R"({"type":"hand_started","hand_no":1,"button":0})"));
        p.send(server_frame("event", "m-1", 2, R"({"type":"cards_dealt","hand_no":1,"holes":[[0,[12,51]]]})"));
        // The action must have been read before the drop, so that number 1 is known to be used up
        // on this connection. read_type yields just the text, which is wrapped in a Frame again to
        // stand beside the start frame; if no action comes, the size check on the first recording
        // fails.
        if (auto a = p.read_type("action", 3000ms)) got.push_back(Frame{ReadEnd::Text, *a, {}});
        dropping_at.set(std::chrono::steady_clock::now());
        if (close_frame) {
          p.send_close();
        } else {
          p.drop();
        }
        first.set(got);
        return;
      }
      std::vector<Frame> got;
      got.push_back(p.read(3000ms));  // resume
      resumed_sent.set(true);
      p.send(server_frame("resume_ok", "m-1", 0, "{}"));
      // Carries on at 3, the number after the last_seq of 2 in the resume, as a service would that
      // sends what the client has not yet seen.
      p.send(server_frame("event", "m-1", 3, R"({"type":"street_dealt","hand_no":1,"street":"flop","card":7})"));
      for (auto& f : record(p)) got.push_back(f);
      second.set(got);
    });
    Client c(server.url(), SessionStart::match(6), std::string("tok"));
    // Both events must have been read before the action goes out, because the drop follows the
    // action and the resume is expected to name event 2. Sending earlier would leave last_seq to
    // chance.
    ASSERT_TRUE(c.wait_for([&] { return c.all<SessionEvent::Game>().size() == 2; }));
    c.tx.send(SessionCommand::action(proto::TableAction::call()));
    ASSERT_TRUE(c.wait_event(status(ConnState::Resumed)));
    // The third event shows that the new connection is in use before more commands are sent. An
    // action queued while the connection was down would be voided at the resume instead of being
    // sent.
    ASSERT_TRUE(c.wait_for([&] { return c.all<SessionEvent::Game>().size() == 3; }));
    c.tx.send(SessionCommand::action(proto::TableAction::raise_to(60)));
    c.tx.send(SessionCommand::end_session());
    ASSERT_TRUE(c.wait_end());
    EXPECT_EQ(server.connections(), 2);

    std::vector<SessionEvent> statuses;
    for (const auto& e : c.events)
      if (std::holds_alternative<SessionEvent::Status>(e.data)) statuses.push_back(e);
    // Resumed takes the place of Connected on the second connection. There is no Fatal to end the
    // list, since end_session closes the session in the regular way.
    EXPECT_EQ(statuses, (std::vector<SessionEvent>{status(ConnState::Connecting), status(ConnState::Connected),
                                                   status(ConnState::Reconnecting), status(ConnState::Connecting),
                                                   status(ConnState::Resumed), status(ConnState::Closed)}));
    // Reconnecting, then Connecting a retry delay later. Timed from before the
    // drop to the new connection: that span holds the delay however late
    // either thread runs.
    size_t rec = 0;
    while (!is_status(c.events[rec], ConnState::Reconnecting)) ++rec;
    EXPECT_TRUE(is_status(c.events[rec + 1], ConnState::Connecting));
    EXPECT_GE(reconnected_at.get() - dropping_at.get(), fast_options().timing.retry_delay);
    std::vector<uint64_t> seqs;
    for (const auto& g : c.all<SessionEvent::Game>()) seqs.push_back(g.seq);
    EXPECT_EQ(seqs, (std::vector<uint64_t>{1, 2, 3}));
  }
  auto a = first.get();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(parse(a[1].text)["seq"], 1);
  EXPECT_EQ(parse(a[1].text)["match_id"], "m-1");
  auto b = second.get();
  ASSERT_GE(b.size(), 2u);
  // last_seq is 2 because events 1 and 2 were read before the drop, and last_grade is 0 because no
  // feedback came. The token is sent again, as the new connection knows nothing of the first.
  // "seq" stays null: in the frames checked here actions alone are numbered.
  EXPECT_EQ(b[0].text,
            R"({"match_id":"m-1","payload":{"last_grade":0,"last_seq":2,"match_id":"m-1","token":"tok"},"seq":null,"t":"resume","ts":1700000000123,"v":1})");
  // The first ping follows the resume just as it follows start_match on a first connection: a new
  // connection starts its pings afresh and does not wait for the rest of the old period.
  EXPECT_EQ(type_of(b[1]), "ping");
  std::vector<std::string> rest = types_without_pings(b);
  EXPECT_EQ(rest, (std::vector<std::string>{"resume", "action", "end_session"}));
  for (const auto& f : b) {
    if (type_of(f) == "action") {
      // The call on the first connection took number 1, so the raise on the second has 2. The
      // count belongs to the match and not to the connection; starting over would give 1 twice.
      EXPECT_EQ(parse(f.text)["seq"], 2);
    }
  }
  EXPECT_EQ(b.back().end, ReadEnd::Eof);
}

INSTANTIATE_TEST_SUITE_P(DropOrCloseFrame, SessionDrop, testing::Values(false, true));

TEST(Session, EndSessionWaitsThenClosesWithoutCloseFrame) {
  Shared<std::vector<Frame>> after;
  Shared<std::chrono::steady_clock::time_point> end_at;
  Shared<std::string> end_text;
  const auto end_wait = 600ms;
  {
    wstest::Server server([&](Peer& p, int) {
      if (!p.accept()) return;
      p.read_type("start_match", 3000ms);
      p.send(server_frame("match_started", "m-9", 0, "{}"));
      auto e = p.read_type("end_session", 3000ms);
      end_at.set(std::chrono::steady_clock::now());
      end_text.set(e.value_or(""));
      // These three frames arrive while the session is waiting out end_wait. Neither the turn, the
      // error nor the session_ended may reach the client, and session_ended must not cut the wait
      // short.
      p.send(server_frame("your_turn", "m-9", 0, R"({"can_fold":true})"));
      p.send(server_frame("error", "m-9", 0, R"({"code":"internal"})"));
      p.send(server_frame("session_ended", "m-9", 0, "{}"));
      after.set(record(p));
    });
    auto o = fast_options();
    o.timing.end_wait = end_wait;
    Client c(server.url(), SessionStart::match(6), std::nullopt, o);
    // The match has to be known before the end is asked for, so that end_session can name "m-9",
    // which the comparison of its text below expects.
    ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::MatchStarted>().empty(); }));
    const auto asked = std::chrono::steady_clock::now();
    c.tx.send(SessionCommand::end_session());
    ASSERT_TRUE(c.wait_end());
    EXPECT_EQ(c.events.back(), status(ConnState::Closed));
    // From the command to the Closed event: holds the whole wait however late either thread runs.
    EXPECT_GE(c.times.back() - asked, end_wait);
    EXPECT_TRUE(c.all<SessionEvent::YourTurn>().empty());
    EXPECT_TRUE(c.all<SessionEvent::ServerError>().empty());
    EXPECT_TRUE(c.all<SessionEvent::SessionEnded>().empty());
  }
  EXPECT_EQ(end_text.get(), R"({"match_id":"m-9","payload":{},"seq":null,"t":"end_session","ts":1700000000123,"v":1})");
  auto frames = after.get();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().end, ReadEnd::Eof);
  // After end_session nothing but pings may follow, even though a turn was offered in the
  // meantime.
  EXPECT_TRUE(types_without_pings(frames).empty());
  // Seen by the peer, the wait follows "end_session". A late peer thread
  // shortens or stretches this span, hence the wide margins.
  const auto waited = frames.back().at - end_at.get();
  // With a wait of 600 ms the accepted span runs from 300 ms up to 2100 ms. The exact lower bound
  // is checked on the client's side, where the clock starts at the command.
  EXPECT_GE(waited, end_wait / 2);
  EXPECT_LT(waited, end_wait + 1500ms);
}

// The commands are queued right after the spawn, when no connection need exist yet, and the sender
// is dropped behind them. The peer never sends match_started, so the test also shows that they do
// not wait for it. Actions queued before a first connection do go out, unlike those waiting at a
// resume.
TEST(Session, CommandsQueuedBeforeTheSendersDropAreStillDelivered) {
  Shared<std::vector<Frame>> frames;
  {
    wstest::Server server([&](Peer& p, int) {
      if (!p.accept()) return;
      frames.set(record(p));
    });
    Client c(server.url(), SessionStart::match(6), std::nullopt);
    c.tx.send(SessionCommand::start_hand());
    c.tx.send(SessionCommand::action(proto::TableAction::call()));
    c.tx.send(SessionCommand::action(proto::TableAction::bet_to(80)));
    c.tx.send(SessionCommand::end_session());
    c.tx.reset();
    ASSERT_TRUE(c.wait_end());
    EXPECT_EQ(c.events.back(), status(ConnState::Closed));
  }
  auto got = frames.get();
  EXPECT_EQ(types_without_pings(got), (std::vector<std::string>{"start_match", "start_hand", "action", "action",
                                                               "end_session"}));
  std::vector<util::Json> actions;
  for (const auto& f : got)
    if (type_of(f) == "action") actions.push_back(parse(f.text));
  ASSERT_EQ(actions.size(), 2u);
  // The numbers follow the order of sending, from 1. start_hand stands before both actions and
  // takes no number.
  EXPECT_EQ(actions[0]["seq"], 1);
  // Parsed before comparing, so that the key order inside the payload does not matter, unlike in
  // the checks of whole frames.
  EXPECT_EQ(actions[0]["payload"], parse(R"({"action":{"t":"Call"}})"));
  EXPECT_EQ(actions[1]["seq"], 2);
  EXPECT_EQ(actions[1]["payload"], parse(R"({"action":{"t":"BetTo","to":80}})"));
  EXPECT_EQ(got.back().end, ReadEnd::Eof);
}

// The same dropped sender as in the test before, but without end_session in the queue. The peer
// must then see no end_session, just the end of the connection, while the start_hand queued
// earlier is still delivered.
TEST(Session, ClosedCommandChannelEndsLikeDisconnect) {
  Shared<std::vector<Frame>> frames;
  {
    wstest::Server server([&](Peer& p, int) {
      if (!p.accept()) return;
      frames.set(record(p));
    });
    Client c(server.url(), SessionStart::drill("turn", std::string("s1")), std::nullopt);
    c.tx.send(SessionCommand::start_hand());
    c.tx.reset();
    ASSERT_TRUE(c.wait_end());
    EXPECT_EQ(c.events.back(), status(ConnState::Closed));
  }
  auto got = frames.get();
  EXPECT_EQ(types_without_pings(got), (std::vector<std::string>{"start_drill", "start_hand"}));
  EXPECT_EQ(got.back().end, ReadEnd::Eof);
}

// Ping times are taken from each frame's "ts", stamped by the session thread
// as it writes, so a late peer thread cannot skew the spacing.
TEST(Session, PingAtOnceThenEveryPeriod) {
  const auto period = 250ms;
  Shared<std::vector<Frame>> frames;
  Shared<size_t> pings;
  {
    wstest::Server server([&](Peer& p, int) {
      if (!p.accept()) return;
      std::vector<Frame> got;
      for (;;) {
        Frame f = p.read(5000ms);
        // The frame that ends the connection is left out, so the recording holds text frames alone
        // and each can be parsed for its "ts" later.
        if (f.end != ReadEnd::Text) break;
        got.push_back(f);
        // A read and a write under two separate locks. The sum comes out right because the script
        // of this one connection is the sole writer; the test thread just reads.
        if (type_of(f) == "ping") pings.set(pings.get() + 1);
        // Stored anew after each frame, so the recording is complete up to the last frame read,
        // whichever way the loop ends.
        frames.set(got);
      }
    });
    auto o = fast_options();
    o.timing.ping_period = period;
    // The fixed clock of fast_options would stamp every frame alike. This one follows the steady
    // clock, so a correction of the system time cannot bend the intervals; the cast is there
    // because the two clocks may count in different units.
    o.clock = [] {
      return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::steady_clock::now().time_since_epoch()));
    };
    Client c(server.url(), SessionStart::match(6), std::nullopt, o);
    ASSERT_TRUE(c.wait_for([&] { return pings.get() >= 4; }, 10000ms));
    c.tx.send(SessionCommand::disconnect());
    ASSERT_TRUE(c.wait_end());
  }
  auto got = frames.get();
  // One start_match and the four pings waited for make five. Further pings may have come before
  // the disconnect, hence no exact number.
  ASSERT_GE(got.size(), 5u);
  std::vector<std::chrono::milliseconds> ts;
  for (const auto& f : got) ts.emplace_back(parse(f.text)["ts"].get<int64_t>());
  EXPECT_EQ(type_of(got[0]), "start_match");
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(type_of(got[i]), "ping");
  EXPECT_LT(ts[1] - ts[0], 100ms);
  for (size_t i = 2; i < got.size(); ++i) {
    // With a period of 250 ms a gap may lie from 220 ms up to, but not including, 500 ms. The
    // upper bound catches a skipped ping, whose gap would be two periods.
    EXPECT_GE(ts[i] - ts[i - 1], period - 30ms) << i << " of " << got.size();
    EXPECT_LT(ts[i] - ts[i - 1], 2 * period) << i << " of " << got.size();
  }
}

TEST(Session, BinaryAndNonJsonFramesAreIgnored) {
  wstest::Server server([&](Peer& p, int) {
    if (!p.accept()) return;
    p.read_type("start_match", 3000ms);
    // The content would end the session if it were read as text, so it shows that a frame is
    // judged by its kind before its content. The welcome after the two odd frames proves that the
    // connection has survived them.
    p.send_binary(R"({"t":"session_ended"})");
    p.send("this is not json");
    p.send(server_frame("welcome", "", 0, "{}"));
    record(p);
  });
  Client c(server.url(), SessionStart::match(6), std::nullopt);
  ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::ActionTimeout>().empty(); }));
  c.tx.send(SessionCommand::disconnect());
  ASSERT_TRUE(c.wait_end());
  // The welcome carried no action_timeout_ms, so the 30000 is the session's default. Neither
  // ignored frame leaves an event of its own in the list.
  EXPECT_EQ(c.events, (std::vector<SessionEvent>{status(ConnState::Connecting), status(ConnState::Connected),
                                                 SessionEvent{SessionEvent::ActionTimeout{30000}},
                                                 status(ConnState::Closed)}));
}

TEST(Session, OversizedMessageCountsAsADrop) {
  wstest::Server server([&](Peer& p, int) {
    if (!p.accept()) return;
    p.read_type("start_match", 3000ms);
    // The 5000 characters of detail alone exceed the limit of 4096 bytes set below. The message
    // must be refused as a whole, so its error is not reported. As no match has started, the drop
    // is fatal at once rather than the start of a retry.
    p.send(server_frame("error", "", 0, R"({"detail":")" + std::string(5000, 'x') + R"("})"));
    record(p);
  });
  auto o = fast_options();
  o.max_message_bytes = 4096;
  Client c(server.url(), SessionStart::match(6), std::nullopt, o);
  ASSERT_TRUE(c.wait_end());
  EXPECT_EQ(c.events.back(), fatal("连接已断开"));
  EXPECT_TRUE(c.all<SessionEvent::ServerError>().empty());
}

namespace {
std::string write_ca_file() {
  // The process id keeps test processes running at the same time from overwriting each other's
  // file. The stream on the next line is a temporary, so it is closed, and the text written out,
  // before the path is returned.
  auto path = std::filesystem::temp_directory_path() / ("session-test-ca-" + std::to_string(::getpid()) + ".pem");
  std::ofstream(path) << test_certs::k_ca_pem;
  return path.string();
}
}  // namespace

TEST(SessionTls, VerifiesTheServiceCertificateAndHostName) {
  const std::string ca = write_ca_file();
  struct Case {
    wstest::Tls tls;
    std::string host;
    bool trust_test_ca;
    bool ok;
  };
  // The first two cases reach the same certificate by name and by address. The third trusts the
  // issuer but the certificate is for another host; the fourth has the right host but an issuer
  // that is not trusted. Each refusal thus has a single cause.
  const Case cases[] = {
      {wstest::Tls::Localhost, "localhost", true, true},
      {wstest::Tls::Localhost, "127.0.0.1", true, true},
      {wstest::Tls::OtherHost, "localhost", true, false},
      {wstest::Tls::Localhost, "localhost", false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.host + (k.ok ? " ok" : " refused"));
    Shared<std::string> first;
    {
      wstest::Server server(
          [&](Peer& p, int) {
            if (!p.accept()) return;
            first.set(p.read(3000ms).text);
            record(p);
          },
          k.tls);
      auto o = fast_options();
      // One attempt is enough: a refused certificate would be refused again, and without retries
      // the Fatal comes straight away.
      o.timing.max_retries = 0;
      if (k.trust_test_ca) o.extra_ca_file = ca;
      Client c(server.url(k.host), SessionStart::match(6), std::nullopt, o);
      if (k.ok) {
        ASSERT_TRUE(c.wait_event(status(ConnState::Connected)));
        c.tx.send(SessionCommand::disconnect());
        ASSERT_TRUE(c.wait_end());
        EXPECT_EQ(c.events.back(), status(ConnState::Closed));
      } else {
        ASSERT_TRUE(c.wait_end());
        auto f = c.all<SessionEvent::Fatal>();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].message.rfind("连接失败:", 0), 0u) << f[0].message;
        EXPECT_EQ(std::count(c.events.begin(), c.events.end(), status(ConnState::Connected)), 0);
      }
    }
    if (k.ok) {
      EXPECT_EQ(type_of(Frame{ReadEnd::Text, first.get(), {}}), "start_match");
    } else {
      // The peer got no frame at all: the session gave up during the handshake, before
      // start_match, which can carry the token, was written.
      EXPECT_EQ(first.get(), "");
    }
  }
  std::filesystem::remove(ca);
}

TEST(Session, CommandSentAfterTheEndIsLost) {
  const wstest::ClosedPort closed;
  auto o = fast_options();
  o.timing.max_retries = 0;
  // Spawned directly instead of through Client, with both channel ends held here. The sender is
  // still alive when the session ends by itself, which is the situation under test.
  auto [tx, rx] = session::spawn_session(closed.url(), SessionStart::match(6), std::nullopt, o);
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!rx.disconnected() && std::chrono::steady_clock::now() < until) {
    // Keeps emptying the channel while waiting, as Client::drain does; the events themselves are
    // of no interest here.
    rx.try_recv();
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(rx.disconnected());
  // The return value is how a caller learns that the receiving side has gone and the command will
  // not be carried out.
  EXPECT_FALSE(tx.send(SessionCommand::start_hand()));
}

// A "start_hand" lost with a dropped connection is asked again after the
// resume, once the replay up to resume_ok's last_seq shows that no hand
// answered it; a deal in the replay, or a request made after the resume, is
// not asked twice. Once the match's end is coming, none is asked: neither
// the lost one nor one that waited for the new connection.
TEST(Session, LostStartHandIsAskedAgainAfterTheReplay) {
  const std::string hand1 = R"({"type":"hand_started","hand_no":1,"button":0})";
  const std::string ended1 = R"({"type":"hand_ended","hand_no":1,"showdown":null,"awards":[[1,30]]})";
  struct Case {
    const char* name;
    bool asked_before_drop;     // StartHand went out on the first connection
    std::vector<std::string> replay;  // event payloads after resume_ok, seq 3 on
    bool asked_again;
    bool end_coming = false;  // sent while the connection is down
  };
  // In the fourth and sixth cases the request is queued while the connection is down. In the
  // fourth it goes out once after the resume, as a first request; in the sixth the coming end
  // holds it back. The third has a new hand in its replay, which answers the lost request.
  const Case cases[] = {
      {"nothing replayed", true, {}, true},
      {"no hand in the replay", true, {R"({"type":"street_dealt","hand_no":1,"street":"flop","card":7})"}, true},
      {"dealt in the replay", true,
       {R"({"type":"hand_started","hand_no":2,"button":1})", R"({"type":"cards_dealt","hand_no":2,"holes":[]})"},
       false},
      {"asked only after the resume", false, {}, false},
      {"the end coming", true, {R"({"type":"street_dealt","hand_no":1,"street":"flop","card":7})"}, false, true},
      {"asked while down, the end coming", false, {}, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Shared<std::vector<Frame>> second;
    Shared<bool> quiet_before_replay_end;
    {
      wstest::Server server([&](Peer& p, int index) {
        if (!p.accept()) return;
        if (index == 0) {
          p.read_type("start_match", 3000ms);
          p.send(server_frame("match_started", "m-1", 0, "{}"));
          p.send(server_frame("event", "m-1", 1, hand1));
          p.send(server_frame("event", "m-1", 2, ended1));
          if (k.asked_before_drop) p.read_type("start_hand", 3000ms);
          p.drop();
          return;
        }
        std::vector<Frame> got;
        got.push_back(p.read(3000ms));  // resume
        // Events 1 and 2 were sent before the drop, so two replayed events have the numbers 3 and
        // 4 and last is 4. With an empty replay last stays 2, and the session has nothing to wait
        // for.
        const uint64_t last = 2 + k.replay.size();
        p.send(server_frame("resume_ok", "m-1", 0, R"({"match_id":"m-1","last_seq":)" + std::to_string(last) + "}"));
        for (size_t i = 0; i < k.replay.size(); ++i) {
          // Looks for a request just ahead of the last replayed event, 300 ms being the time given
          // for a wrong one to show up. With an empty replay the loop does not run and the flag
          // stays false, so the check below is made for cases with a replay.
          if (i + 1 == k.replay.size()) {
            // Before the last replayed event nothing may be asked again.
            const auto early = p.read_type("start_hand", 300ms);
            quiet_before_replay_end.set(!early);
          }
          p.send(server_frame("event", "m-1", 3 + i, k.replay[i]));
        }
        // Marks the end of the exchange for the client.
        p.send(server_frame("decision_feedback", "m-1", 0, R"({"verdict":"green"})"));
        for (auto& f : record(p)) got.push_back(f);
        second.set(got);
      });
      auto o = fast_options();
      // Longer than the usual 30 ms, to give the test thread time to see the Reconnecting event
      // and queue its commands before the next connection is made.
      o.timing.retry_delay = 300ms;
      Client c(server.url(), SessionStart::match(2), std::nullopt, o);
      ASSERT_TRUE(c.wait_for([&] { return c.all<SessionEvent::Game>().size() == 2; }));
      if (k.asked_before_drop) {
        c.tx.send(SessionCommand::start_hand());
      } else {
        ASSERT_TRUE(c.wait_event(status(ConnState::Reconnecting)));
        c.tx.send(SessionCommand::start_hand());  // waits for the new connection
      }
      if (k.end_coming) {
        // The end must be announced after the drop: by then the lost request has been written on
        // the old connection, and it is the repeat that has to be held back.
        ASSERT_TRUE(c.wait_event(status(ConnState::Reconnecting)));
        c.tx.send(SessionCommand::end_coming());
      }
      ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::DecisionFeedback>().empty(); }));
      c.tx.send(SessionCommand::end_session());
      ASSERT_TRUE(c.wait_end());
      EXPECT_EQ(server.connections(), 2);
    }
    const auto got = second.get();
    const auto types = types_without_pings(got);
    // A request appears on the second connection either as a repeat or because it was first made
    // while the connection was down. For "dealt in the replay" both are false; for "asked only
    // after the resume" the second is true. The coming end overrides both.
    const bool asked_on_second = !k.end_coming && (k.asked_again || !k.asked_before_drop);
    EXPECT_EQ(types, asked_on_second ? (std::vector<std::string>{"resume", "start_hand", "end_session"})
                                     : (std::vector<std::string>{"resume", "end_session"}));
    if (k.replay.size() > 0) {
      EXPECT_TRUE(quiet_before_replay_end.get());
    }
    for (const auto& f : got) {
      if (type_of(f) == "start_hand") {
        EXPECT_EQ(parse(f.text)["match_id"], "m-1");
      }
    }
  }
}

// Actions chosen while the connection was down answer turns the service
// offers again after its replay: they are not sent; other commands are, in order.
TEST(Session, ActionsWaitingAtTheResumeAreNotSent) {
  Shared<bool> commands_queued;
  Shared<std::vector<Frame>> second;
  {
    wstest::Server server([&](Peer& p, int index) {
      // Holds back the upgrade, not the connection itself. The wait of at most 4 s stays under the
      // 5000 ms connect limit of fast_options, so the attempt does not time out and add a further
      // Reconnecting.
      if (index == 1) {
        // The resume goes out only after the test has queued its commands.
        const auto until = std::chrono::steady_clock::now() + 4s;
        while (!commands_queued.get() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
      }
      if (!p.accept()) return;
      if (index == 0) {
        p.read_type("start_match", 3000ms);
        p.send(server_frame("match_started", "m-1", 0, "{}"));
        p.send(server_frame("your_turn", "m-1", 0, R"({"can_fold":true,"call_amt":20})"));
        p.read(300ms);  // the first ping
        p.drop();
        return;
      }
      std::vector<Frame> got;
      got.push_back(p.read(3000ms));  // resume
      // The number is 0 because no event was sent in this match; a turn carries no event number.
      // The replay is therefore empty, and the turn offered next is a new offer.
      p.send(server_frame("resume_ok", "m-1", 0, R"({"last_seq":0})"));
      p.send(server_frame("your_turn", "m-1", 0, R"({"can_fold":true,"call_amt":20})"));
      for (auto& f : record(p)) got.push_back(f);
      second.set(got);
    });
    Client c(server.url(), SessionStart::match(6), std::nullopt);
    ASSERT_TRUE(c.wait_event(status(ConnState::Reconnecting)));
    // The two actions stand on either side of the start_hand, so the test sees that both are taken
    // out of the queue while the command between them keeps its place.
    c.tx.send(SessionCommand::action(proto::TableAction::call()));
    c.tx.send(SessionCommand::start_hand());
    c.tx.send(SessionCommand::action(proto::TableAction::fold()));
    commands_queued.set(true);
    ASSERT_TRUE(c.wait_event(status(ConnState::Resumed)));
    // The second offer must have arrived before the next action is sent, or that action could
    // itself count as waiting at the resume and be voided.
    ASSERT_TRUE(c.wait_for([&] { return c.all<SessionEvent::YourTurn>().size() == 2; }));
    // Both are reported as never taken, once, before the resume's replay.
    const auto voided = std::find(c.events.begin(), c.events.end(), SessionEvent{SessionEvent::ActionsVoided{2}});
    const auto resumed = std::find(c.events.begin(), c.events.end(), status(ConnState::Resumed));
    // If the report were missing, find would return end(), which is not before resumed, so this
    // check also covers its presence. One event stands for both actions, with the count 2.
    EXPECT_LT(voided, resumed);
    EXPECT_EQ(c.all<SessionEvent::ActionsVoided>().size(), 1u);
    c.tx.send(SessionCommand::action(proto::TableAction::call()));  // on the offer made after the resume
    c.tx.send(SessionCommand::end_session());
    ASSERT_TRUE(c.wait_end());
    // Still one report: the call made after the new offer was sent and not voided.
    EXPECT_EQ(c.all<SessionEvent::ActionsVoided>().size(), 1u);
  }
  const auto got = second.get();
  // A single action remains out of three. The payload check below makes sure that it is a call, so
  // the queued fold has not gone out in its place.
  EXPECT_EQ(types_without_pings(got), (std::vector<std::string>{"resume", "start_hand", "action", "end_session"}));
  for (const auto& f : got) {
    if (type_of(f) == "action") {
      EXPECT_EQ(parse(f.text)["payload"], parse(R"({"action":{"t":"Call"}})"));
    }
  }
}

namespace {
// Keeps reading, so that the web-socket layer answers pings, until `stop`
// holds (true) or the connection ends (false).
bool listen_until(Peer& p, const std::function<bool()>& stop) {
  // Reads in slices of 50 ms so that stop is asked again soon even when nothing arrives. A
  // time-out therefore is no end here; a binary frame would be treated as one.
  while (!stop()) {
    const Frame f = p.read(50ms);
    if (f.end != ReadEnd::Text && f.end != ReadEnd::Timeout) return false;
  }
  return true;
}
}  // namespace

// Silence: a peer that answers the web-socket layer's pings keeps the
// connection however long it says nothing; one that answers nothing at all is
// taken as a drop, and the session reconnects and resumes.
TEST(Session, QuietButLivePeerKeepsTheConnection) {
  const auto limit = 1500ms;  // a pong may be late on a loaded machine; half of this is plenty
  Shared<bool> done;
  wstest::Server server([&](Peer& p, int) {
    if (!p.accept()) return;
    p.read_type("start_match", 3000ms);
    p.send(server_frame("match_started", "m-1", 0, "{}"));
    // Reading answers pings; nothing is sent for many limits.
    const auto until = std::chrono::steady_clock::now() + 4 * limit;
    // The silence lasts 4 × 1500 ms = 6 s. If the session cuts the connection in that time the
    // script returns without offering the turn, and the wait for it fails.
    if (!listen_until(p, [&] { return std::chrono::steady_clock::now() >= until; })) return;
    p.send(server_frame("your_turn", "m-1", 0, R"({"can_fold":true,"call_amt":20})"));
    listen_until(p, [&] { return done.get(); });
  });
  auto o = fast_options();
  o.timing.idle_limit = limit;
  Client c(server.url(), SessionStart::match(6), std::nullopt, o);
  ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::YourTurn>().empty(); }, 15000ms));
  done.set(true);
  c.tx.send(SessionCommand::disconnect());
  ASSERT_TRUE(c.wait_end());
  // No Reconnecting between Connected and Closed: the long silence did not count as a drop at any
  // point.
  EXPECT_EQ(c.statuses(), (std::vector<SessionEvent>{status(ConnState::Connecting), status(ConnState::Connected),
                                                     status(ConnState::Closed)}));
  EXPECT_EQ(server.connections(), 1);
}

TEST(Session, SilentPeerCountsAsADrop) {
  const auto limit = 1000ms;  // the resumed connection must not be cut by a late pong
  Shared<bool> done;
  Shared<std::string> resume;
  Shared<std::chrono::steady_clock::time_point> last_sent;
  {
    wstest::Server server([&](Peer& p, int index) {
      if (!p.accept()) return;
      if (index == 0) {
        // Serves the first connection up to its last frame, then holds it open without reading.
        // The loop ends when done is set, which happens after the second connection has resumed,
        // so the server has to run both scripts at the same time.
        p.read_type("start_match", 3000ms);
        p.send(server_frame("match_started", "m-1", 0, "{}"));
        // Noted before the last send, so the measured span includes the sending and cannot come
        // out too short.
        last_sent.set(std::chrono::steady_clock::now());
        p.send(server_frame("event", "m-1", 1, R"({"type":"hand_started","hand_no":1,"button":0})"));
        // From here on nothing is read (so no ping is answered) and nothing is sent.
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!done.get() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
        return;
      }
      resume.set(p.read(3000ms).text);
      p.send(server_frame("resume_ok", "m-1", 0, R"({"last_seq":1})"));
      // The second connection has to keep reading, or its pings would go unanswered as well and
      // the same limit would cut it too.
      listen_until(p, [&] { return done.get(); });
    });
    auto o = fast_options();
    o.timing.idle_limit = limit;
    Client c(server.url(), SessionStart::match(6), std::nullopt, o);
    ASSERT_TRUE(c.wait_event(status(ConnState::Resumed), 10000ms));
    size_t rec = 0;
    while (!is_status(c.events[rec], ConnState::Reconnecting)) ++rec;
    // From the peer's last frame: half the limit at the least (a ping, then
    // nothing for the other half); a late thread only lengthens the span.
    EXPECT_GE(c.times[rec] - last_sent.get(), limit / 2);
    done.set(true);
    c.tx.send(SessionCommand::disconnect());
    ASSERT_TRUE(c.wait_end());
    EXPECT_EQ(server.connections(), 2);
  }
  EXPECT_EQ(parse(resume.get())["t"], "resume");
  // Event 1 was read before the silence, so the resume asks for what follows it, as after an
  // ordinary drop.
  EXPECT_EQ(parse(resume.get())["payload"]["last_seq"], 1);
}

// The service refuses the resume: the session ends at once with its error,
// without a further connection.
TEST(Session, RefusedResumeEndsTheSession) {
  {
    wstest::Server server([&](Peer& p, int index) {
      if (!p.accept()) return;
      if (index == 0) {
        start_hand_one(p);
        p.drop();
        return;
      }
      p.read_type("resume", 3000ms);
      // The peer does not close the connection after the error; it goes on recording. The end must
      // come from the session itself, and the retries that are left must not be used.
      p.send(server_frame("error", "", 0, R"({"code":"match_not_found","detail":"gone"})"));
      record(p);
    });
    Client c(server.url(), SessionStart::match(6), std::nullopt);
    ASSERT_TRUE(c.wait_end());
    server.stop();
    EXPECT_EQ(server.connections(), 2);
    ASSERT_GE(c.events.size(), 2u);
    const SessionEvent refusal{
        SessionEvent::ServerError{"match_not_found", "gone", SessionEvent::ServerError::Refused::Resume}};
    // The service's own error comes directly before the Fatal and is marked as the refusal of a
    // resume, so a client can tell it from an error in the middle of a match.
    EXPECT_EQ(c.events[c.events.size() - 2], refusal);
    EXPECT_EQ(c.events.back(), fatal("对局无法恢复"));
  }
}

// A service that takes every new connection and drops it before answering
// the resume runs the retries out like one that refuses connections; the
// session's end says where a new one can take the match up again. An answered
// resume starts the count again.
TEST(Session, ConnectionsDroppedBeforeTheResumeIsAnsweredRunOutTheRetries) {
  {
    wstest::Server server([&](Peer& p, int index) {
      if (!p.accept()) return;
      if (index == 0) {
        p.read_type("start_match", 3000ms);
        p.send(server_frame("match_started", "m-1", 0, "{}"));
        // The first event has number 4, not 1. The session must keep the number it was sent and
        // not count the events, which the 5 in the resume point at the end confirms.
        p.send(server_frame("event", "m-1", 4, R"({"type":"hand_started","hand_no":1,"button":0})"));
        p.read_type("action", 3000ms);
        p.drop();
        return;
      }
      p.read_type("resume", 3000ms);
      // The third connection answers; every other one drops unanswered.
      if (index == 3) {
        p.send(server_frame("resume_ok", "m-1", 0, R"({"last_seq":4})"));
        p.send(server_frame("event", "m-1", 5, R"({"type":"street_dealt","hand_no":1,"street":"flop","card":7})"));
        p.send(server_frame("decision_feedback", "m-1", 0, R"({"verdict":"green","grade_no":2,"hand_no":1})"));
        p.read(300ms);
      }
      p.drop();
    });
    auto o = fast_options();
    // Two retries allow three attempts after a drop. Indexes 1 and 2 fail and 3, the last one
    // allowed, is answered, which starts the count again; then 4, 5 and 6 fail. With index 0 that
    // makes seven connections.
    o.timing.max_retries = 2;
    Client c(server.url(), SessionStart::match(6), std::nullopt, o);
    ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::Game>().empty(); }));
    c.tx.send(SessionCommand::action(proto::TableAction::call()));
    ASSERT_TRUE(c.wait_end());
    server.stop();
    // Two unanswered, the answered one, then three unanswered: the retries again run out.
    EXPECT_EQ(server.connections(), 1 + 2 + 1 + 3);
    ASSERT_FALSE(c.events.empty());
    const auto* f = std::get_if<SessionEvent::Fatal>(&c.events.back().data);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->message, "连接已断开");
    // The point holds the match, the last event number 5, the last action number 1 for the one
    // call, no deal asked for, and the last grade number 2. StartedFromAResumePointResumesThere
    // shows how a new session uses these values.
    EXPECT_EQ(f->resume, (proto::ResumePoint{"m-1", 5, 1, false, 2}));
  }
}

// The retries run out while a deal is asked for and unanswered: the end says
// so, after an action still waiting is reported as never taken.
TEST(Session, GivingUpWithADealAskedForSaysSo) {
  Shared<bool> action_queued;
  {
    wstest::Server server([&](Peer& p, int index) {
      if (index > 0) {
        // The refusal waits until the fold is queued. Otherwise the single retry could be over
        // before the test thread has sent it, and there would be no action to report.
        const auto until = std::chrono::steady_clock::now() + 4s;
        while (!action_queued.get() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
        return;  // refused before the upgrade
      }
      if (!p.accept()) return;
      p.read_type("start_match", 3000ms);
      p.send(server_frame("match_started", "m-1", 0, "{}"));
      p.send(server_frame("event", "m-1", 2, R"({"type":"hand_ended","hand_no":1,"showdown":null,"awards":[]})"));
      // The request is read before the drop, so it did go out and is now unanswered. The
      // hand_ended before it is no answer, as no new hand has started.
      p.read_type("start_hand", 3000ms);
      p.drop();
    });
    auto o = fast_options();
    o.timing.max_retries = 1;
    Client c(server.url(), SessionStart::match(6), std::nullopt, o);
    ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::Game>().empty(); }));
    c.tx.send(SessionCommand::start_hand());
    ASSERT_TRUE(c.wait_event(status(ConnState::Reconnecting)));
    c.tx.send(SessionCommand::action(proto::TableAction::fold()));
    action_queued.set(true);
    ASSERT_TRUE(c.wait_end());
    ASSERT_GE(c.events.size(), 2u);
    // The waiting fold is reported just before the end, so a client learns that it was not taken
    // even though no resume took place.
    EXPECT_EQ(c.events[c.events.size() - 2], SessionEvent{SessionEvent::ActionsVoided{1}});
    const auto* f = std::get_if<SessionEvent::Fatal>(&c.events.back().data);
    ASSERT_NE(f, nullptr);
    // The last event is 2 and a deal is still asked for. The action number is 0: the voided fold
    // was not sent and so has not used up a number.
    EXPECT_EQ(f->resume, (proto::ResumePoint{"m-1", 2, 0, true}));
  }
}

// The end of a resume's replay is reported once the events up to the number
// "resume_ok" named are read, not at "resume_ok" nor at an earlier event;
// with nothing to replay, at "resume_ok". Once per resume.
TEST(Session, TheEndOfAResumesReplayIsReportedWhenItsLastEventIsRead) {
  const struct {
    const char* what;
    uint64_t resumed_to;
    std::vector<uint64_t> replayed;
    size_t done_after;  // replayed events read before the report
  } cases[] = {
      {"two events replayed", 4, {3, 4}, 2},
      {"nothing to replay", 2, {}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    wstest::Server server([&](Peer& p, int index) {
      if (!p.accept()) return;
      if (index == 0) {
        start_hand_one(p);
        p.send(server_frame("event", "m-1", 2, R"({"type":"cards_dealt","hand_no":1,"holes":[[0,[12,51]]]})"));
        // Gives the session time to read events 1 and 2 before the connection goes, since the
        // replay below is numbered from 3.
        std::this_thread::sleep_for(100ms);
        p.drop();
        return;
      }
      p.read_type("resume", 3000ms);
      p.send(server_frame("resume_ok", "m-1", 0, R"({"last_seq":)" + std::to_string(k.resumed_to) + "}"));
      for (uint64_t seq : k.replayed)
        p.send(server_frame("event", "m-1", seq, R"({"type":"hand_ended","hand_no":1,"showdown":null,"awards":[]})"));
      // Sent behind the replay as a marker: the report of the replay's end must stand before it in
      // the events, and its arrival tells the test that everything earlier has been handled.
      p.send(server_frame("decision_feedback", "m-1", 0, R"({"verdict":"green","grade_no":1})"));
      record(p);
    });
    Client c(server.url(), SessionStart::match(6), std::string("tok"));
    ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::DecisionFeedback>().empty(); }));
    c.tx.send(SessionCommand::disconnect());
    ASSERT_TRUE(c.wait_end());
    ASSERT_EQ(c.all<SessionEvent::ResumeDone>().size(), 1u);
    // Gives the index of the first event that fits, or the number of events if none does.
    // Positions are compared because the order of the reports is what matters here.
    const auto at = [&](auto pred) {
      return static_cast<size_t>(std::find_if(c.events.begin(), c.events.end(), pred) - c.events.begin());
    };
    const size_t done =
        at([](const SessionEvent& e) { return std::holds_alternative<SessionEvent::ResumeDone>(e.data); });
    const size_t resumed = at([](const SessionEvent& e) { return e == status(ConnState::Resumed); });
    const size_t grade =
        at([](const SessionEvent& e) { return std::holds_alternative<SessionEvent::DecisionFeedback>(e.data); });
    ASSERT_LT(resumed, done);
    EXPECT_LT(done, grade);
    // Counts the game events between Resumed and the report by adding up true and false as 1 and
    // 0. With events 3 and 4 replayed the sum must be 2: a report at resume_ok would give 0, one
    // after event 3 would give 1.
    size_t replayed_before = 0;
    for (size_t i = resumed; i < done; ++i)
      replayed_before += std::holds_alternative<SessionEvent::Game>(c.events[i].data);
    EXPECT_EQ(replayed_before, k.done_after);
  }
}

// A session started from where an earlier one gave up resumes on its first
// connection: from the event number given, numbering its actions on, and
// asking for the deal the old session had asked for once the replay shows
// no hand answered it.
TEST(Session, StartedFromAResumePointResumesThere) {
  Shared<std::vector<Frame>> got;
  {
    wstest::Server server([&](Peer& p, int) {
      if (!p.accept()) return;
      std::vector<Frame> frames;
      frames.push_back(p.read(3000ms));  // resume
      // Names 13 while the session starts from 12, so exactly one event is replayed. The deal must
      // not be asked for before that event is read.
      p.send(server_frame("resume_ok", "m-7", 0, R"({"last_seq":13})"));
      p.send(server_frame("event", "m-7", 13, R"({"type":"street_dealt","hand_no":3,"street":"river","card":7})"));
      p.send(server_frame("your_turn", "m-7", 0, R"({"can_fold":true})"));
      for (auto& f : record(p)) frames.push_back(f);
      got.set(frames);
    });
    SessionStart start = SessionStart::match(6);
    // The last event seen is 12, the last action sent is 4, a deal is still asked for and the last
    // grade is 6. The first two show up as last_seq 12 and as action number 5.
    start.resume = proto::ResumePoint{"m-7", 12, 4, true, 6};
    Client c(server.url(), start, std::string("tok"));
    // The turn is offered after the resume, so the fold answers a fresh offer and is sent. Queued
    // earlier, it would be voided like other actions waiting at a resume.
    ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::YourTurn>().empty(); }));
    c.tx.send(SessionCommand::action(proto::TableAction::fold()));
    c.tx.send(SessionCommand::disconnect());
    ASSERT_TRUE(c.wait_end());
    // Connected does not appear: a first connection that resumes reports Resumed instead.
    EXPECT_EQ(c.statuses(), (std::vector<SessionEvent>{status(ConnState::Connecting), status(ConnState::Resumed),
                                                       status(ConnState::Closed)}));
    ASSERT_EQ(c.all<SessionEvent::Game>().size(), 1u);
    EXPECT_EQ(c.all<SessionEvent::Game>()[0].seq, 13u);
  }
  const auto frames = got.get();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].text,
            R"({"match_id":"m-7","payload":{"last_grade":6,"last_seq":12,"match_id":"m-7","token":"tok"},"seq":null,"t":"resume","ts":1700000000123,"v":1})");
  // The request for the deal precedes the action because it is made as soon as the replay has
  // ended, and the turn that the fold answers comes after that.
  EXPECT_EQ(types_without_pings(frames), (std::vector<std::string>{"resume", "start_hand", "action"}));
  for (const auto& f : frames) {
    if (type_of(f) == "action") {
      EXPECT_EQ(parse(f.text)["seq"], 5);
    }
  }
}

// Every event carries the instant its frame was read, on the clock the
// session was given (the frame loop's): a frame read later has a later
// stamp, and the events of one frame share theirs. The session's own reports
// are stamped as made.
TEST(Session, EventsCarryTheReceiptOfTheirFrame) {
  using Mono = std::chrono::steady_clock::time_point;
  // Atomic because the session thread reads the time while the test sets it. The lambda below
  // holds its own share of the pointer, so the clock lives as long as the session's options do.
  auto clock = std::make_shared<std::atomic<Mono>>(Mono{} + 100s);
  wstest::Server server([&](Peer& p, int) {
    if (!p.accept()) return;
    p.read_type("start_match", 3000ms);
    // With a timeout in its payload this one frame gives two events, ActionTimeout and
    // MatchStarted, which must carry the same stamp.
    p.send(server_frame("match_started", "m-1", 0, R"({"action_timeout_ms":9000})"));
    p.read_type("start_hand", 3000ms);
    p.send(server_frame("your_turn", "m-1", 0, R"({"can_fold":true})"));
    record(p);
  });
  session::SessionOptions o = fast_options();
  o.monotonic = [clock] { return clock->load(); };
  Client c(server.url(), SessionStart::match(2), std::nullopt, o);
  ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::MatchStarted>().empty(); }));
  // The time moves after the early events have been received and before the command is sent. The
  // peer offers its turn only after reading that command, so the turn's frame is sure to be read
  // at the new time.
  clock->store(Mono{} + 250s);
  c.tx.send(SessionCommand::start_hand());
  ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::YourTurn>().empty(); }));
  c.tx.send(SessionCommand::disconnect());
  ASSERT_TRUE(c.wait_end());
  for (const auto& e : c.events) {
    ASSERT_TRUE(e.received.has_value());
    if (std::holds_alternative<SessionEvent::ActionTimeout>(e.data) ||
        std::holds_alternative<SessionEvent::MatchStarted>(e.data) ||
        (std::holds_alternative<SessionEvent::Status>(e.data) && !is_status(e, ConnState::Closed))) {
      // Connecting, Connected and the two events of the match_started frame were made while the
      // clock stood at 100 s, whenever the test thread got round to draining them.
      EXPECT_EQ(*e.received, Mono{} + 100s);
    } else {
      EXPECT_EQ(*e.received, Mono{} + 250s);  // the turn, and the close after it
    }
  }
  // Equality is about what was said: the stamp plays no part.
  SessionEvent a{SessionEvent::Status{ConnState::Closed}, Mono{} + 1s};
  // One side is stamped with 1 s and the other has no stamp. The other tests rely on this when
  // they compare received events with ones built by status() and fatal().
  EXPECT_EQ(a, status(ConnState::Closed));
}
