// The session thread against the training-service stand-in over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/practice/drills.h"
#include "e2e/standin_process.h"
#include "game/table_model.h"
#include "session/session.h"
#include "unit/session/session_client.h"
#include "unit/session/ws_test_server.h"

using namespace std::chrono_literals;
using nlohmann::json;
using proto::ConnState;
using session::SessionCommand;
using session::SessionEvent;
using session::SessionStart;
using namespace sessiontest;

namespace {

class SessionE2e : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(standin.ok()) << standin.error(); }

  void faults(const json& f) { ASSERT_EQ(standin.control("faults", f), json({{"ok", true}})) << f.dump(); }

  std::vector<json> entries(const std::string& kind) {
    std::vector<json> out;
    const json log = standin.log();
    for (const auto& e : log["entries"])
      if (e.value("kind", "") == kind) out.push_back(e);
    return out;
  }
  // Text frames the stand-in received, in order, optionally of one connection.
  std::vector<json> frames(std::optional<int64_t> conn = std::nullopt, bool with_pings = false) {
    std::vector<json> out;
    for (const auto& e : entries("ws_frame")) {
      if (conn && e.value("conn", int64_t{-1}) != *conn) continue;
      if (!e.contains("text")) continue;
      if (!with_pings && e.value("type", "") == "ping") continue;
      out.push_back(e);
    }
    return out;
  }

  // A login the service knows.
  std::string guest_token() {
    auto r = standin.request("POST", "/api/v1/auth/guest", "{}", {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, 200);
    return json::parse(r.body, nullptr, false).value("token", "");
  }

  e2e::StandinProcess standin;
};

// Acts on every offered turn with a check or a call.
void play_passively(Client& c, size_t& turns_seen) {
  auto turns = c.all<SessionEvent::YourTurn>();
  for (; turns_seen < turns.size(); ++turns_seen) {
    const auto& l = turns[turns_seen].legal;
    const bool nothing_to_call = l.call_amt.value_or(0) == 0;
    c.tx.send(SessionCommand::action(nothing_to_call ? proto::TableAction::check() : proto::TableAction::call()));
  }
}

bool hand_ended(const Client& c, uint32_t hand_no) {
  for (const auto& g : c.all<SessionEvent::Game>())
    if (auto* h = std::get_if<proto::HandEnded>(&g.event.data); h && h->hand_no == hand_no) return true;
  return false;
}

// Plays passively until hand `hand_no` has ended; false at the limit.
bool play_through_hand(Client& c, size_t& turns, uint32_t hand_no) {
  return c.wait_for([&] {
    play_passively(c, turns);
    return hand_ended(c, hand_no);
  }, 10000ms);
}

}  // namespace

TEST_F(SessionE2e, UnreachableServiceGivesUpAfterSixAttempts) {
  ASSERT_EQ(standin.control("refuse", {{"ms", 10000}}), json({{"ok", true}}));
  // Keeps a test running in parallel from listening on the freed port.
  const wstest::ClosedPort hold(standin.port());
  const auto t0 = std::chrono::steady_clock::now();
  Client c(standin.ws_url(), SessionStart::match(6), std::nullopt);
  ASSERT_TRUE(c.wait_end());
  std::vector<SessionEvent> expected{status(ConnState::Connecting)};
  for (int i = 0; i < 5; ++i) expected.push_back(status(ConnState::Reconnecting));
  ASSERT_EQ(c.events.size(), 7u);
  EXPECT_EQ(std::vector<SessionEvent>(c.events.begin(), c.events.begin() + 6), expected);
  auto f = std::get_if<SessionEvent::Fatal>(&c.events.back().data);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->message.rfind("连接失败:", 0), 0u) << f->message;
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 5 * 30ms);  // a retry delay before each retry
}

TEST_F(SessionE2e, StalledUpgradeTimesOutSixTimes) {
  faults({{"stall_upgrade", true}});
  auto o = fast_options();
  o.timing.connect_timeout = 600ms;  // room for the TCP connection and the request on a loaded machine
  Client c(standin.ws_url(), SessionStart::match(6), std::nullopt, o);
  ASSERT_TRUE(c.wait_end());
  EXPECT_EQ(c.events.back(), fatal("连接超时"));
  EXPECT_EQ(std::count(c.events.begin(), c.events.end(), status(ConnState::Reconnecting)), 5);
  EXPECT_EQ(std::count(c.events.begin(), c.events.end(), status(ConnState::Closed)), 0);
  EXPECT_TRUE(c.wait_for([&] { return entries("ws_stalled").size() == 6; }));
}

TEST_F(SessionE2e, SucceedsOnTheThirdAttempt) {
  faults({{"reset_next", 2}});
  Client c(standin.ws_url(), SessionStart::match(6), std::nullopt);
  ASSERT_TRUE(c.wait_event(status(ConnState::Connected)));
  EXPECT_EQ(c.statuses(), (std::vector<SessionEvent>{status(ConnState::Connecting), status(ConnState::Reconnecting),
                                                     status(ConnState::Reconnecting), status(ConnState::Connected)}));
  EXPECT_EQ(entries("ws_reset").size(), 2u);
  c.tx.send(SessionCommand::disconnect());
  ASSERT_TRUE(c.wait_end());
  EXPECT_EQ(c.events.back(), status(ConnState::Closed));
}

TEST_F(SessionE2e, DropBeforeMatchStartedIsFatalWithoutReconnecting) {
  faults({{"drop_after_frames", 1}});  // the welcome only
  Client c(standin.ws_url(), SessionStart::match(6), std::nullopt);
  ASSERT_TRUE(c.wait_end());
  EXPECT_EQ(c.events.back(), fatal("连接已断开"));
  EXPECT_TRUE(c.all<SessionEvent::MatchStarted>().empty());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(entries("ws_open").size(), 1u);
}

// The connection drops in the middle of the first hand's frames; the session
// reconnects, resumes with the last event number, and the events replayed by
// the service continue the hand without a gap.
TEST_F(SessionE2e, DropMidHandResumesWithNothingMissing) {
  // welcome, match_started, events 1 and 2; the rest of the hand is cut off.
  faults({{"drop_after_frames", 4}});
  auto o = fast_options();
  o.timing.retry_delay = 2000ms;  // room to lift the fault before the reconnection, even on a loaded machine
  const std::string token = guest_token();
  ASSERT_FALSE(token.empty());
  Client c(standin.ws_url(), SessionStart::match(6), token, o);
  ASSERT_TRUE(c.wait_event(status(ConnState::Reconnecting)));
  ASSERT_EQ(standin.control("faults/clear"), json({{"ok", true}}));
  ASSERT_TRUE(c.wait_event(status(ConnState::Resumed)));

  const auto started = c.all<SessionEvent::MatchStarted>();
  ASSERT_EQ(started.size(), 1u);
  const std::string match_id = started[0].match_id;
  ASSERT_FALSE(match_id.empty());

  size_t turns = 0;
  ASSERT_TRUE(play_through_hand(c, turns, 1));
  c.tx.send(SessionCommand::disconnect());
  ASSERT_TRUE(c.wait_end());

  EXPECT_EQ(c.statuses(), (std::vector<SessionEvent>{status(ConnState::Connecting), status(ConnState::Connected),
                                                     status(ConnState::Reconnecting), status(ConnState::Connecting),
                                                     status(ConnState::Resumed), status(ConnState::Closed)}));
  // Every event once, numbered without a gap.
  const auto games = c.all<SessionEvent::Game>();
  ASSERT_GE(games.size(), 3u);
  for (size_t i = 0; i < games.size(); ++i) EXPECT_EQ(games[i].seq, i + 1);

  // The first frame on the new connection is "resume" with the last event number seen before the drop, and
  // the number of the last grade taken (none yet).
  const auto opens = entries("ws_open");
  ASSERT_EQ(opens.size(), 2u);
  const auto second = frames(opens[1]["conn"].get<int64_t>(), /*with_pings=*/true);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0]["text"].get<std::string>(),
            R"({"match_id":")" + match_id + R"(","payload":{"last_grade":0,"last_seq":2,"match_id":")" + match_id +
                R"(","token":")" + token + R"("},"seq":null,"t":"resume","ts":1700000000123,"v":1})");

  // The table model, fed the events in order, agrees with the service's pot after every action.
  game::TableModel model;
  game::reset_table(model, 6);
  for (const auto& g : games) {
    if (auto pots = game::apply_game_event(model, g.event)) {
      EXPECT_EQ(pots->first, pots->second) << g.seq;
    }
  }
}

TEST_F(SessionE2e, PlaysAHandAndTheNextOneWithExactClientFrames) {
  Client c(standin.ws_url(), SessionStart::match(2), std::nullopt);
  size_t turns = 0;
  ASSERT_TRUE(play_through_hand(c, turns, 1));
  c.tx.send(SessionCommand::start_hand());
  ASSERT_TRUE(c.wait_for([&] {
    for (const auto& g : c.all<SessionEvent::Game>())
      if (auto* h = std::get_if<proto::HandStarted>(&g.event.data); h && h->hand_no == 2) return true;
    return false;
  }));
  c.tx.send(SessionCommand::disconnect());
  ASSERT_TRUE(c.wait_end());

  ASSERT_FALSE(c.all<SessionEvent::ActionTimeout>().empty());
  EXPECT_EQ(c.all<SessionEvent::ActionTimeout>().front().action_timeout_ms, 30000u);
  const auto started = c.all<SessionEvent::MatchStarted>();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_FALSE(started[0].drill);
  const auto feedback = c.all<SessionEvent::DecisionFeedback>();
  EXPECT_EQ(feedback.size(), turns);
  for (const auto& f : feedback) {
    EXPECT_TRUE(f.verdict == "green" || f.verdict == "yellow" || f.verdict == "red") << f.verdict;
    EXPECT_TRUE(f.ev_loss_bb.has_value());
    EXPECT_TRUE(f.confidence.has_value());
  }
  EXPECT_TRUE(c.all<SessionEvent::ServerError>().empty());
  EXPECT_TRUE(c.all<SessionEvent::ActionRejected>().empty());

  // What the service received, byte for byte.
  const auto got = frames(std::nullopt, /*with_pings=*/true);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0]["text"].get<std::string>(),
            R"({"match_id":null,"payload":{"mode":"free_play","table":{"ante":0,"bb":20,"sb":10,"seats":2,"starting_stack":2000},"user_seat":0},"seq":null,"t":"start_match","ts":1700000000123,"v":1})");
  EXPECT_EQ(got[1]["text"].get<std::string>(),
            R"({"match_id":null,"payload":{},"seq":null,"t":"ping","ts":1700000000123,"v":1})");
  const std::string mid = "\"" + started[0].match_id + "\"";
  uint64_t seq = 0;
  std::vector<std::string> types;
  for (const auto& f : got) {
    const std::string text = f["text"].get<std::string>();
    const std::string type = f.value("type", "");
    types.push_back(type);
    if (type == "action") {
      ++seq;
      const json j = json::parse(text);
      const std::string act = j["payload"]["action"]["t"].get<std::string>();
      EXPECT_EQ(text, R"({"match_id":)" + mid + R"(,"payload":{"action":{"t":")" + act + R"("}},"seq":)" +
                          std::to_string(seq) + R"(,"t":"action","ts":1700000000123,"v":1})");
    } else if (type == "start_hand") {
      EXPECT_EQ(text, R"({"match_id":)" + mid + R"(,"payload":{},"seq":null,"t":"start_hand","ts":1700000000123,"v":1})");
    }
  }
  EXPECT_EQ(seq, turns);
  EXPECT_EQ(std::count(types.begin(), types.end(), "start_hand"), 1);
}

TEST_F(SessionE2e, EndSessionSendsEndSessionThenClosesAfterTheWait) {
  const auto end_wait = 600ms;
  auto o = fast_options();
  o.timing.end_wait = end_wait;
  Client c(standin.ws_url(), SessionStart::match(6), std::nullopt, o);
  ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::MatchStarted>().empty(); }));
  const std::string match_id = c.all<SessionEvent::MatchStarted>()[0].match_id;
  const auto asked = std::chrono::steady_clock::now();
  c.tx.send(SessionCommand::end_session());
  ASSERT_TRUE(c.wait_end());
  EXPECT_EQ(c.events.back(), status(ConnState::Closed));
  // From the command to the Closed event: holds the whole wait however late either side runs.
  EXPECT_GE(c.times.back() - asked, end_wait);
  // The service answers "session_ended" at once; it arrives during the wait and is never read.
  EXPECT_TRUE(c.all<SessionEvent::SessionEnded>().empty());

  json end_frame;
  for (const auto& f : frames())
    if (f.value("type", "") == "end_session") end_frame = f;
  ASSERT_FALSE(end_frame.is_null());
  EXPECT_EQ(end_frame["text"].get<std::string>(),
            R"({"match_id":")" + match_id + R"(","payload":{},"seq":null,"t":"end_session","ts":1700000000123,"v":1})");
  ASSERT_TRUE(c.wait_for([&] { return !entries("ws_close").empty(); }));
  const auto closed = entries("ws_close");
  // Seen by the stand-in, the wait follows "end_session". A late stand-in
  // shortens or stretches this span, hence the wide margins.
  const auto waited = std::chrono::milliseconds(closed[0]["t_ms"].get<int64_t>() - end_frame["t_ms"].get<int64_t>());
  EXPECT_GE(waited, end_wait / 2);
  EXPECT_LT(waited, end_wait + 1500ms);
}

TEST_F(SessionE2e, DrillWithSceneIsAnsweredAndGraded) {
  Client c(standin.ws_url(), SessionStart::drill("flop", std::nullopt), std::nullopt);
  ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::YourTurn>().empty(); }));
  const auto started = c.all<SessionEvent::MatchStarted>();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(started[0].drill);
  EXPECT_EQ(started[0].street, std::optional<std::string>("flop"));
  ASSERT_TRUE(started[0].scene.has_value());
  EXPECT_EQ(started[0].scene->board.size(), 3u);
  size_t turns = 0;
  play_passively(c, turns);
  ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::DecisionFeedback>().empty(); }));
  c.tx.send(SessionCommand::end_session());
  ASSERT_TRUE(c.wait_end());
  const auto got = frames();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0]["text"].get<std::string>(),
            R"({"match_id":null,"payload":{"street":"flop","user_seat":0},"seq":null,"t":"start_drill","ts":1700000000123,"v":1})");
}

TEST_F(SessionE2e, InjectedFramesDecodeOrAreDropped) {
  Client c(standin.ws_url(), SessionStart::match(6), std::nullopt);
  ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::MatchStarted>().empty(); }));
  const std::string match_id = c.all<SessionEvent::MatchStarted>()[0].match_id;
  const json inject = {
      {"match_id", match_id},
      {"frames",
       json::array({json{{"text", "not json"}}, json{{"binary_hex", "7b7d"}},
                    json{{"envelope", {{"t", "timeout_fired"}, {"payload", json::object()}}}},
                    json{{"error", {{"code", "rate_limited"}, {"detail", "slow down"}}}},
                    json{{"envelope", {{"t", "action_rejected"}, {"payload", {{"legal", nullptr}}}}}},
                    json{{"envelope", {{"t", "session_ended"}}}}})}};
  ASSERT_EQ(standin.control("ws/inject", inject).value("ok", false), true);
  ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::SessionEnded>().empty(); }));
  EXPECT_EQ(c.all<SessionEvent::TimeoutFired>().back().auto_action, "Fold");
  const auto err = c.all<SessionEvent::ServerError>();
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(err[0].code, "rate_limited");
  EXPECT_EQ(err[0].detail, std::optional<std::string>("slow down"));
  EXPECT_EQ(c.all<SessionEvent::ActionRejected>().back(), (SessionEvent::ActionRejected{"unknown", std::nullopt}));
  c.tx.send(SessionCommand::disconnect());
  ASSERT_TRUE(c.wait_end());
}

namespace {

bool hand_started(const Client& c, uint32_t hand_no) {
  for (const auto& g : c.all<SessionEvent::Game>())
    if (auto* h = std::get_if<proto::HandStarted>(&g.event.data); h && h->hand_no == hand_no) return true;
  return false;
}

size_t count_type(const std::vector<json>& frames, const std::string& type) {
  return static_cast<size_t>(
      std::count_if(frames.begin(), frames.end(), [&](const json& f) { return f.value("type", "") == type; }));
}

}  // namespace

// A "start_hand" lost on its way, then a drop: after the resume the session
// asks again, and the service deals the next hand once.
TEST_F(SessionE2e, LostStartHandIsDealtOnceAfterTheResume) {
  Client c(standin.ws_url(), SessionStart::match(2), std::nullopt);
  size_t turns = 0;
  ASSERT_TRUE(play_through_hand(c, turns, 1));
  const std::string match_id = c.all<SessionEvent::MatchStarted>().at(0).match_id;
  faults({{"drop_on_type", "start_hand"}});
  c.tx.send(SessionCommand::start_hand());
  ASSERT_TRUE(c.wait_for([&] { return !entries("ws_eaten").empty(); }));
  // The service sits idle between hands: nothing is dealt.
  std::this_thread::sleep_for(300ms);
  c.drain();
  EXPECT_FALSE(hand_started(c, 2));
  ASSERT_EQ(standin.control("ws/drop", {{"match_id", match_id}}).value("dropped", 0), 1);
  ASSERT_TRUE(c.wait_event(status(ConnState::Resumed)));
  ASSERT_TRUE(play_through_hand(c, turns, 2));
  // Time for a second deal to show, were one made.
  std::this_thread::sleep_for(500ms);
  c.drain();
  c.tx.send(SessionCommand::disconnect());
  ASSERT_TRUE(c.wait_end());

  EXPECT_FALSE(hand_started(c, 3));
  size_t deals_of_hand_2 = 0;
  for (const auto& g : c.all<SessionEvent::Game>())
    if (auto* h = std::get_if<proto::HandStarted>(&g.event.data); h && h->hand_no == 2) ++deals_of_hand_2;
  EXPECT_EQ(deals_of_hand_2, 1u);
  const auto got = frames();
  EXPECT_EQ(count_type(got, "start_hand"), 2u);  // the one eaten and the one asked again
  EXPECT_EQ(entries("ws_eaten").size(), 1u);
  EXPECT_TRUE(c.all<SessionEvent::ServerError>().empty());
  EXPECT_TRUE(c.all<SessionEvent::ActionRejected>().empty());
}

// A service that stays connected but sends nothing at all (not even pongs) is
// taken as a drop: the session reconnects, resumes, and the open turn offered
// again is answered once. A quiet but live service is never cut.
TEST_F(SessionE2e, MutedServiceIsNoticedAndTheTurnAnswered) {
  auto o = fast_options();
  o.timing.idle_limit = 2000ms;  // the stand-in's pongs come within ms; half of this is plenty even under load
  o.timing.retry_delay = 300ms;  // room to lift the mute before the next attempt
  const std::string token = guest_token();
  Client c(standin.ws_url(), SessionStart::match(2), token, o);
  // Hands until the player's first turn (a hand may end before the player acts).
  uint32_t hand = 1;
  ASSERT_TRUE(c.wait_for([&] {
    if (!c.all<SessionEvent::YourTurn>().empty()) return true;
    if (hand_ended(c, hand)) {
      ++hand;
      c.tx.send(SessionCommand::start_hand());
    }
    return false;
  }, 20000ms));
  // Quiet but live: the turn waits for the player for two limits.
  std::this_thread::sleep_for(2 * o.timing.idle_limit);
  c.drain();
  EXPECT_EQ(c.statuses(), (std::vector<SessionEvent>{status(ConnState::Connecting), status(ConnState::Connected)}));

  faults({{"mute", true}});
  ASSERT_TRUE(c.wait_event(status(ConnState::Reconnecting), 10000ms));
  faults({{"mute", false}});
  // An attempt made while muted gets no answer to its upgrade and times out first.
  ASSERT_TRUE(c.wait_event(status(ConnState::Resumed), 20000ms));
  size_t resumed_at = 0;
  while (!is_status(c.events[resumed_at], ConnState::Resumed)) ++resumed_at;
  auto turns_after = [&] {
    size_t n = 0;
    for (size_t i = resumed_at; i < c.events.size(); ++i) n += std::holds_alternative<SessionEvent::YourTurn>(c.events[i].data);
    return n;
  };
  ASSERT_TRUE(c.wait_for([&] { return turns_after() == 1; }));
  const auto offered = c.all<SessionEvent::YourTurn>().back().legal;
  c.tx.send(SessionCommand::action(offered.call_amt.value_or(0) == 0 ? proto::TableAction::check()
                                                                     : proto::TableAction::call()));
  ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::DecisionFeedback>().empty(); }));
  c.tx.send(SessionCommand::disconnect());
  ASSERT_TRUE(c.wait_end());

  EXPECT_TRUE(c.all<SessionEvent::ActionRejected>().empty());
  EXPECT_EQ(count_type(frames(), "action"), 1u);
  EXPECT_EQ(count_type(frames(), "resume"), 1u);
  const json state = json::parse(standin.request("GET", "/__test/state").body, nullptr, false);
  ASSERT_TRUE(state.is_object());
  size_t accepted = 0;
  for (const auto& u : state["users"]) accepted += u.value("match_decisions", size_t{0});
  EXPECT_EQ(accepted, 1u);
}

// A drill scene's pot holds the current street's bets, counted once: a
// 6-seat big blind defence against an open to 50 shows a pot of 80 and needs
// about 27 %; after the flop the pot is the earlier streets plus the bet faced.
TEST_F(SessionE2e, DrillScenePotCountsThisStreetsBets) {
  const struct {
    const char* street;
    const char* scenario;
    uint64_t earlier_streets;  // preflop 2.5 bb called with the small blind's 10 in
    std::optional<std::string> facing_line;
  } cases[] = {
      {"preflop", "pf_bb_defend", 0, "面对下注 50 · 跟注 30 · 需胜率约 27%"},
      {"flop", "flop_vs_cbet", 110, std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.scenario);
    Client c(standin.ws_url(), SessionStart::drill(k.street, std::string(k.scenario)), std::nullopt);
    ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::YourTurn>().empty(); }));
    const auto started = c.all<SessionEvent::MatchStarted>();
    ASSERT_EQ(started.size(), 1u);
    ASSERT_TRUE(started[0].scene);
    const proto::DrillScene& scene = *started[0].scene;
    uint64_t bets = 0;
    for (const auto& p : scene.players) bets += p.bet;
    EXPECT_GT(bets, 0u);
    EXPECT_EQ(scene.pot, k.earlier_streets + bets);
    const proto::LegalSet legal = c.all<SessionEvent::YourTurn>()[0].legal;
    if (k.facing_line) {
      EXPECT_EQ(app::practice::table_facing_line(legal, scene.pot), *k.facing_line);
    }
    c.tx.send(SessionCommand::action(proto::TableAction::call()));
    ASSERT_TRUE(c.wait_for([&] { return !c.all<SessionEvent::DecisionFeedback>().empty(); }));
    c.tx.send(SessionCommand::disconnect());
    ASSERT_TRUE(c.wait_end());
    const auto games = c.all<SessionEvent::Game>();
    ASSERT_EQ(games.size(), 1u);
    const auto* taken = std::get_if<proto::ActionTaken>(&games[0].event.data);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->pot_after, scene.pot + legal.call_amt.value_or(0));
  }
}
