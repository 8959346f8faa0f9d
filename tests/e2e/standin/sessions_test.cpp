// The stand-in's web-socket protocol, driven by a scripted client over loopback.
#include <gtest/gtest.h>

#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "client_model.h"
#include "e2e/standin_process.h"
#include "unit/session/ws_test_server.h"
#include "ws_client.h"

using nlohmann::json;
using standin_test::ClientModel;
using standin_test::WsClient;
using namespace std::chrono_literals;

namespace {

class StandinSession : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.ok()) << s.error(); }

  std::string guest_token() {
    auto r = s.request("POST", "/api/v1/auth/guest", "{}");
    return json::parse(r.body)["token"].get<std::string>();
  }
  json rest(const std::string& path, const std::string& token) {
    return json::parse(s.request("GET", path, "", {{"Authorization", "Bearer " + token}}).body, nullptr, false);
  }
  // Seats start with 2000 chips, or 100 big blinds. Script sets up its model with the same 2000,
  // so the two must change together.
  static json table(int seats) {
    return {{"seats", seats}, {"sb", 10}, {"bb", 20}, {"ante", 0}, {"starting_stack", 2000}};
  }
  // Returns void because gtest's fatal assertions need it. A failure here ends only this function,
  // so a caller that must not go on has to ask HasFatalFailure().
  void connect(WsClient& c) {
    std::string why;
    ASSERT_TRUE(c.connect(s.port(), &why)) << why;
    auto welcome = c.next_json();
    ASSERT_TRUE(welcome);
    ASSERT_EQ((*welcome)["t"], "welcome");
  }

  // The player's first turn of a new heads-up match started on `c`, with the
  // number of the last event sent before it.
  struct FirstTurn {
    json frame;
    json match_id;
    // Stays 0 when no event came before the turn, which in a resume means "replay from the
    // beginning".
    uint64_t last_seq = 0;
  };
  std::optional<FirstTurn> first_turn(WsClient& c, const std::string& token) {
    connect(c);
    // A failed connect only returned from connect(), so it is checked here before anything is sent
    // on the connection.
    if (HasFatalFailure() ||
        !c.send("start_match", {{"mode", "free_play"}, {"table", table(2)}, {"token", token}, {"user_seat", 0}}))
      return std::nullopt;
    std::vector<json> before;
    auto turn = c.until("your_turn", &before);
    if (!turn) return std::nullopt;
    FirstTurn first{*turn, (*turn)["match_id"], 0};
    // Events arrive in rising order, so the last one seen leaves the highest number.
    for (const auto& f : before)
      if (f["t"] == "event") first.last_seq = f["seq"];
    return first;
  }
  // Resumes the match on a new connection `c` after event `last_seq`: its
  // "resume_ok" frame.
  std::optional<json> resume(WsClient& c, const json& match_id, uint64_t last_seq, const std::string& token) {
    connect(c);
    if (HasFatalFailure() ||
        !c.send("resume", {{"match_id", match_id}, {"last_seq", last_seq}, {"token", token}}, match_id))
      return std::nullopt;
    // "resume_ok" must be the first frame. Replayed events and any open turn that follow it stay
    // unread on `c` for the caller to check.
    auto ok = c.next_json();
    if (!ok || (*ok)["t"] != "resume_ok") return std::nullopt;
    return ok;
  }

  e2e::StandinProcess s;
};

// Plays a match by a simple script and checks every frame on the way.
struct Script {
  // Held by reference: the client must outlive the script.
  WsClient& c;
  int seats;
  std::string match_id;
  // Raised before each send, so the first action carries 1 and no number is used twice.
  uint64_t action_seq = 0;
  uint64_t last_event_seq = 0;
  int hands = 0;
  int actions = 0;
  int feedbacks = 0;
  // Grades with a confidence below 0.3. The statistics leave them out of their total, so a test
  // has to subtract them.
  int low_confidence = 0;
  std::vector<json> events;
  ClientModel model;

  Script(WsClient& client, int n) : c(client), seats(n), model(std::vector<uint64_t>(n, 2000)) {}

  // Answers one turn. Seat 0 is the player, so the offered amounts are checked against that seat
  // in the model, which is up to date because play() applies each event before it reads the turn.
  void act_on(const json& legal) {
    const uint64_t call = legal.value("call_amt", uint64_t{0});
    if (legal.contains("range")) {
      const uint64_t lo = legal["range"]["min_to"], hi = legal["range"]["max_to"];
      EXPECT_LE(lo, hi);
      // Targets are totals that include chips already bet, so the ceiling is bet plus stack: with
      // 20 in and 1980 behind, at most 2000.
      EXPECT_LE(hi, model.seats[0].bet + model.seats[0].stack) << "a range beyond the player's chips";
    }
    EXPECT_LE(call, model.seats[0].stack);
    json action;
    // Every fourth decision raises to the minimum, else check or call.
    if (legal.contains("range") && actions % 4 == 3) {
      // With a bet to face the action is a raise, otherwise it opens the betting; the two have
      // different names in the protocol.
      const bool facing = legal.value("facing", uint64_t{0}) > 0;
      action = {{"t", facing ? "RaiseTo" : "BetTo"}, {"to", legal["range"]["min_to"]}};
    } else {
      action = {{"t", call > 0 ? "Call" : "Check"}};
    }
    ++actions;
    ASSERT_TRUE(c.send("action", {{"action", action}}, match_id, ++action_seq));
  }

  // Until `target` hands have ended (asking for each next hand).
  void play(int target) {
    // Set match_id before calling, as it is compared with each event and sent with each action. A
    // fatal failure ends only this function, and the caller carries on with the hands played so
    // far.
    while (hands < target) {
      auto f = c.next_json(5000ms);
      ASSERT_TRUE(f) << "no frame after hand " << hands;
      const std::string t = (*f)["t"];
      if (t == "event") {
        const uint64_t seq = (*f)["seq"];
        // Starts from 0, so the first event must be number 1; a gap or a repeat fails here.
        EXPECT_EQ(seq, last_event_seq + 1) << "event numbers must run on";
        last_event_seq = seq;
        EXPECT_EQ((*f)["match_id"], match_id);
        const json& e = (*f)["payload"];
        events.push_back(e);
        model.apply(e);
        if (e["type"] == "hand_ended") {
          ++hands;
          // No further hand is asked for after the last one, so the match rests between hands when
          // play() returns.
          if (hands < target) {
            ASSERT_TRUE(c.send("start_hand", json::object(), match_id));
          }
        }
      } else if (t == "your_turn") {
        act_on((*f)["payload"]);
      } else if (t == "decision_feedback") {
        // The loop stops at the final "hand_ended". A grade arriving after it would not be
        // counted, and check_hands() would find fewer grades than actions.
        ++feedbacks;
        const json& p = (*f)["payload"];
        EXPECT_TRUE(p["verdict"] == "green" || p["verdict"] == "yellow" || p["verdict"] == "red");
        EXPECT_GE(p["ev_loss_bb"].get<double>(), 0.0);
        if (p["confidence"].get<double>() < 0.3) ++low_confidence;
      } else {
        ADD_FAILURE() << "unexpected frame " << f->dump();
      }
    }
  }

  void check_hands() {
    // Each entry pairs the pot worked out by the model with the one the service stated.
    for (const auto& [local, after] : model.pots) EXPECT_EQ(local, after);
    EXPECT_EQ(actions, feedbacks);
    // The flop always comes as three single cards.
    int flop = 0, ended = 0;
    // `flop` runs on over all hands and is not reset. Three hands with a flop, no flop and a flop
    // give 3, 3 and 6 at their ends, each divisible by three.
    for (const auto& e : events) {
      if (e["type"] == "street_dealt" && e["street"] == "flop") ++flop;
      if (e["type"] == "hand_ended") {
        EXPECT_EQ(flop % 3, 0);
        ++ended;
      }
      if (e["type"] == "action_taken" && e["action"].contains("to")) {
        // (checked by the model: a target never exceeds bet plus stack)
      }
    }
    EXPECT_EQ(ended, hands);
    uint64_t total = 0;
    // Chips are neither made nor lost: two seats hold 4000 in total, nine hold 18000. This holds
    // only between hands, when no chips lie in bets or the pot, which is where play() stops.
    for (const auto& seat : model.seats) total += seat.stack;
    EXPECT_EQ(total, 2000u * seats);
  }
};

TEST_F(StandinSession, WelcomePingAndBadFrames) {
  WsClient c;
  connect(c);
  ASSERT_TRUE(c.send("ping", json::object()));
  auto pong = c.next_json();
  ASSERT_TRUE(pong);
  EXPECT_EQ((*pong)["t"], "pong");

  // All four go over the same connection, so each error must leave it usable for the next frame.
  // The last is a well-formed action that names no match.
  struct Case {
    std::string text;
    std::string code;
  } cases[] = {
      {"not json", "bad_message"},
      {R"({"v":2,"t":"ping","payload":{}})", "version_mismatch"},
      {R"({"v":1,"t":"dance","payload":{}})", "bad_message"},
      {R"({"v":1,"t":"action","seq":1,"payload":{"action":{"t":"Fold"}}})", "bad_message"},
  };
  for (const auto& k : cases) {
    ASSERT_TRUE(c.send_text(k.text));
    auto e = c.next_json();
    ASSERT_TRUE(e) << k.text;
    EXPECT_EQ((*e)["t"], "error");
    EXPECT_EQ((*e)["payload"]["code"], k.code) << k.text;
  }
  // Every frame received is in the log, with its text.
  const json log = s.log()["entries"];
  int frames = 0;
  for (const auto& e : log)
    if (e["kind"] == "ws_frame") ++frames;
  // One ping and the four bad frames: even text that could not be parsed is logged.
  EXPECT_EQ(frames, 5);
}

TEST_F(StandinSession, HeadsUpMatchPlaysFullHandsAndFeedsTheStatistics) {
  const std::string token = guest_token();
  WsClient c;
  connect(c);
  ASSERT_TRUE(c.send("start_match", {{"mode", "free_play"}, {"table", table(2)}, {"token", token}, {"user_seat", 0}}));
  auto started = c.next_json();
  ASSERT_TRUE(started);
  ASSERT_EQ((*started)["t"], "match_started");
  EXPECT_EQ((*started)["payload"]["action_timeout_ms"], 30000);
  // Two seats, as in the table() above; the model needs the same number to follow the events.
  Script play(c, 2);
  play.match_id = (*started)["match_id"];
  EXPECT_FALSE(play.match_id.empty());
  play.play(6);
  play.check_hands();
  ASSERT_FALSE(play.events.empty());
  EXPECT_EQ(play.events.front()["type"], "hand_started");
  EXPECT_EQ(play.events.front()["hand_no"], 1);

  ASSERT_TRUE(c.send("end_session", json::object(), play.match_id));
  // Waiting for the end of the session before reading the statistics makes sure the match is
  // closed when they are compared.
  auto ended = c.until("session_ended");
  ASSERT_TRUE(ended);

  const json overview = rest("/api/v1/stats/overview", token);
  EXPECT_EQ(overview["green"].get<int>() + overview["yellow"].get<int>() + overview["red"].get<int>(),
            overview["total"].get<int>());
  // Only grades of enough confidence count. With 20 grades of which 3 are below 0.3, the total
  // must be 17.
  EXPECT_EQ(overview["total"].get<int>(), play.feedbacks - play.low_confidence);
  EXPECT_EQ(overview["matches_today"], 1);
  EXPECT_EQ(overview["hands"], 6);
  const json rating = rest("/api/v1/rating", token);
  // The match must have moved the rating off 1500.
  EXPECT_NE(rating["rating"].get<double>(), 1500.0);
  const json history = rest("/api/v1/rating/history", token);
  // One entry for the whole match, not one per hand, and it ends at the current rating.
  ASSERT_EQ(history["events"].size(), 1u);
  EXPECT_EQ(history["events"][0]["after"], rating["rating"]);
}

TEST_F(StandinSession, NineSeatMatchPlaysFullHands) {
  WsClient c;
  connect(c);
  // No token is sent: a match can also be played without a login.
  ASSERT_TRUE(c.send("start_match", {{"mode", "free_play"}, {"table", table(9)}, {"user_seat", 0}}));
  auto started = c.next_json();
  ASSERT_TRUE(started);
  ASSERT_EQ((*started)["t"], "match_started");
  Script play(c, 9);
  play.match_id = (*started)["match_id"];
  play.play(4);
  play.check_hands();
  // The button moves one seat per hand.
  std::vector<int> buttons;
  for (const auto& e : play.events)
    if (e["type"] == "hand_started") buttons.push_back(e["button"]);
  // Fatal, because the loop below indexes the list; four hands give three moves to check.
  ASSERT_EQ(buttons.size(), 4u);
  // The remainder wraps the button from seat 8 back to seat 0.
  for (size_t i = 1; i < buttons.size(); ++i) EXPECT_EQ(buttons[i], (buttons[i - 1] + 1) % 9);
}

TEST_F(StandinSession, TimeOutActsForThePlayer) {
  // Set before the match starts, so the turn runs out after 0.4 s and not after the usual 30 s.
  s.control("config", {{"action_timeout_ms", 400}});
  WsClient c;
  connect(c);
  ASSERT_TRUE(c.send("start_match", {{"mode", "free_play"}, {"table", table(2)}, {"user_seat", 0}}));
  std::vector<json> seen;
  auto turn = c.until("your_turn", &seen);
  ASSERT_TRUE(turn);
  // With nothing to call the service checks for the player; with a bet to face it folds. Both the
  // notice and the event that follows must agree with this.
  const bool free_check = (*turn)["payload"]["call_amt"] == 0;
  auto fired = c.until("timeout_fired", &seen, 2000ms);
  ASSERT_TRUE(fired);
  const auto fired_at = std::chrono::steady_clock::now();
  EXPECT_EQ((*fired)["payload"]["auto"], free_check ? "Check" : "Fold");
  // Read with next_json and not until(), because the action must come directly after the notice.
  auto action = c.next_json();
  ASSERT_TRUE(action);
  EXPECT_EQ((*action)["t"], "event");
  EXPECT_EQ((*action)["payload"]["type"], "action_taken");
  EXPECT_EQ((*action)["payload"]["seat"], 0);
  EXPECT_EQ((*action)["payload"]["action"]["t"], free_check ? "Check" : "Fold");
  auto fb = c.until("decision_feedback", nullptr, 1500ms);
  ASSERT_TRUE(fb);
  EXPECT_LT(std::chrono::steady_clock::now() - fired_at, 1500ms);
  // The grade is marked as automatic, so a client can tell it from one for the player's own
  // choice.
  EXPECT_TRUE((*fb)["payload"]["auto"].get<bool>());
}

TEST_F(StandinSession, ResumeReplaysMissedEventsAndTheOpenTurn) {
  const std::string token = guest_token();
  std::string match_id;
  std::vector<json> first_frames;
  // Lives outside the first connection's block, because the numbering must go on when the match is
  // resumed.
  uint64_t action_seq = 0;
  {
    WsClient c;
    connect(c);
    ASSERT_TRUE(c.send("start_match", {{"mode", "free_play"}, {"table", table(6)}, {"token", token}, {"user_seat", 0}}));
    auto started = c.next_json();
    ASSERT_TRUE(started);
    match_id = (*started)["match_id"];
    // Play until the player has acted twice, then vanish without a close.
    int acted = 0;
    while (acted < 2) {
      auto f = c.next_json(5000ms);
      ASSERT_TRUE(f);
      if ((*f)["t"] == "event") first_frames.push_back(*f);
      // A hand may end before the player has acted twice, in which case the next one has to be
      // asked for or no further turn would come.
      if ((*f)["t"] == "event" && (*f)["payload"]["type"] == "hand_ended") {
        ASSERT_TRUE(c.send("start_hand", json::object(), match_id));
      }
      if ((*f)["t"] == "your_turn") {
        const bool call = (*f)["payload"]["call_amt"] != 0;
        ASSERT_TRUE(c.send("action", {{"action", {{"t", call ? "Call" : "Check"}}}}, match_id, ++action_seq));
        ++acted;
      }
    }
    // The resume below starts after event 2, so at least one event beyond it is needed for a
    // comparison.
    ASSERT_GE(first_frames.size(), 3u);
  }
  // Events the service sent meanwhile are kept; a resume from seq 2 replays all after it.
  WsClient again;
  connect(again);
  ASSERT_TRUE(again.send("resume", {{"match_id", match_id}, {"last_seq", 2}, {"token", token}}, match_id));
  auto ok = again.next_json();
  ASSERT_TRUE(ok);
  ASSERT_EQ((*ok)["t"], "resume_ok");
  // The service's newest event, which may lie beyond the last one the first client read.
  const uint64_t last = (*ok)["payload"]["last_seq"];
  std::vector<json> replay;
  for (uint64_t k = 3; k <= last; ++k) {
    auto f = again.next_json();
    ASSERT_TRUE(f);
    ASSERT_EQ((*f)["t"], "event");
    EXPECT_EQ((*f)["seq"], k);
    replay.push_back(*f);
  }
  // The first client's list starts at event 1 and the replay at event 3, so replay[0] matches
  // first_frames[2]. Whole frames are compared, number and match included, up to the end of the
  // shorter list.
  for (size_t i = 0; i + 2 < first_frames.size() && i < replay.size(); ++i) EXPECT_EQ(replay[i], first_frames[i + 2]);
  // The player's turn is open again, or the hand waits for the next deal.
  const json state = json::parse(s.request("GET", "/__test/state").body);
  ASSERT_EQ(state["matches"].size(), 1u);
  // Where the match stands depends on the cards, so the service is asked first. Waiting for a turn
  // when none is open would fail for no reason.
  if (state["matches"][0]["turn_open"].get<bool>()) {
    auto turn = again.next_json();
    ASSERT_TRUE(turn);
    EXPECT_EQ((*turn)["t"], "your_turn");
    // The numbering of actions carries on across the reconnection.
    ASSERT_TRUE(again.send("action", {{"action", {{"t", "Fold"}}}}, match_id, ++action_seq));
    auto taken = again.until("decision_feedback");
    EXPECT_TRUE(taken);
  }
  // Unknown matches and other logins are refused.
  WsClient other;
  connect(other);
  ASSERT_TRUE(other.send("resume", {{"match_id", "m-nope"}, {"last_seq", 0}}));
  auto expired = other.next_json();
  ASSERT_TRUE(expired);
  EXPECT_EQ((*expired)["payload"]["code"], "session_expired");
  // The same connection is used after the first refusal. The match exists this time, but the login
  // belongs to another guest.
  ASSERT_TRUE(other.send("resume", {{"match_id", match_id}, {"last_seq", 0}, {"token", guest_token()}}));
  auto unauthorized = other.next_json();
  ASSERT_TRUE(unauthorized);
  EXPECT_EQ((*unauthorized)["payload"]["code"], "unauthorized");
}

TEST_F(StandinSession, RejectedActionsOfferTheLegalSetAgain) {
  WsClient c;
  connect(c);
  ASSERT_TRUE(c.send("start_match", {{"mode", "free_play"}, {"table", table(2)}, {"user_seat", 0}}));
  auto turn = c.until("your_turn");
  ASSERT_TRUE(turn);
  const json legal = (*turn)["payload"];
  const json match_id = (*turn)["match_id"];
  // The first two cases are built from the range, so the test cannot go on without it.
  ASSERT_TRUE(legal.contains("range"));
  uint64_t seq = 0;
  // The amounts lie one chip outside each end of the range. The third case picks whichever of Call
  // and Check does not fit the turn: Call when there is nothing to call, else Check.
  struct Case {
    json action;
    std::string code;
  } cases[] = {
      {{{"t", "RaiseTo"}, {"to", legal["range"]["min_to"].get<uint64_t>() - 1}}, "illegal_amount"},
      {{{"t", "RaiseTo"}, {"to", legal["range"]["max_to"].get<uint64_t>() + 1}}, "illegal_amount"},
      {{{"t", legal["call_amt"] == 0 ? "Call" : "Check"}}, "illegal_action"},
  };
  for (const auto& k : cases) {
    // Each refused action still uses up its number, so the three cases take 1, 2 and 3.
    ASSERT_TRUE(c.send("action", {{"action", k.action}}, match_id, ++seq));
    auto r = c.next_json();
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["t"], "action_rejected");
    EXPECT_EQ((*r)["payload"]["code"], k.code) << k.action.dump();
    // The same legal set comes back, so a refusal leaves the turn open and unchanged.
    EXPECT_EQ((*r)["payload"]["legal"], legal);
  }
  // A repeated sequence number is dropped without an answer.
  ASSERT_TRUE(c.send("action", {{"action", {{"t", "Fold"}}}}, match_id, seq));
  // Silence is proved without waiting: if the repeated action had been answered, that frame would
  // come before the pong.
  ASSERT_TRUE(c.send("ping", json::object()));
  auto p = c.next_json();
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)["t"], "pong");
  // Fold; a second action is out of turn.
  ASSERT_TRUE(c.send("action", {{"action", {{"t", "Fold"}}}}, match_id, ++seq));
  ASSERT_TRUE(c.until("decision_feedback"));
  // A fresh number, so this is judged as an action and not dropped as a repeat.
  ASSERT_TRUE(c.send("action", {{"action", {{"t", "Fold"}}}}, match_id, ++seq));
  auto late = c.until("action_rejected");
  ASSERT_TRUE(late);
  EXPECT_EQ((*late)["payload"]["code"], "not_your_turn");
  // With no turn open there is nothing legal to offer.
  EXPECT_FALSE((*late)["payload"].contains("legal"));
}

// A frame of the chosen type is never sent: the connection ends right after
// the frames before it, and a resume replays the events but not the grade.
TEST_F(StandinSession, DropBeforeATypeEndsTheConnectionAfterTheFramesBeforeIt) {
  const std::string token = guest_token();
  json match_id;
  // Follows the last event the client really received, because the resume has to start right after
  // it.
  uint64_t last_seq = 0;
  {
    WsClient c;
    auto first = first_turn(c, token);
    ASSERT_TRUE(first);
    match_id = first->match_id;
    last_seq = first->last_seq;
    // Set only once the turn is open, so the next grade, the one for the action below, is what
    // triggers the cut.
    s.control("faults", {{"drop_before_type", "decision_feedback"}});
    const bool call = first->frame["payload"]["call_amt"] != 0;
    ASSERT_TRUE(c.send("action", {{"action", {{"t", call ? "Call" : "Check"}}}}, match_id, 1));
    auto taken = c.next_json();
    ASSERT_TRUE(taken);
    EXPECT_EQ((*taken)["t"], "event");
    EXPECT_EQ((*taken)["payload"]["type"], "action_taken");
    EXPECT_EQ((*taken)["payload"]["seat"], 0);
    // The action's event did arrive, so the resume must not bring it again.
    last_seq = (*taken)["seq"];
    // Then the end: no grade, nothing after it.
    ASSERT_TRUE(c.ended());
    // A wait of zero is enough after the end: a frame that was still queued would be returned at
    // once.
    EXPECT_FALSE(c.next_json(0ms));
  }
  size_t cuts = 0;
  const json log = s.log();
  for (const auto& e : log["entries"])
    if (e.value("kind", "") == "ws_cut") {
      ++cuts;
      EXPECT_EQ(e["type"], "decision_feedback");
    }
  EXPECT_EQ(cuts, 1u);
  // Spent once used.
  EXPECT_EQ(json::parse(s.request("GET", "/__test/faults").body)["drop_before_type"], "");

  WsClient again;
  auto ok = resume(again, match_id, last_seq, token);
  ASSERT_TRUE(ok);
  const uint64_t newest = (*ok)["payload"]["last_seq"];
  // If nothing happened after the action, `newest` equals last_seq and the loop reads nothing.
  for (uint64_t k = last_seq + 1; k <= newest; ++k) {
    auto f = again.next_json();
    ASSERT_TRUE(f);
    EXPECT_EQ((*f)["t"], "event");
    EXPECT_EQ((*f)["seq"], k);
  }
  // The grade is not replayed: a ping's answer comes next, after any open turn.
  ASSERT_TRUE(again.send("ping", json::object()));
  std::vector<json> rest;
  // The pong marks the end of what the resume sent, so the frames before it are complete and can
  // all be checked.
  ASSERT_TRUE(again.until("pong", &rest));
  for (const auto& f : rest) EXPECT_EQ(f["t"], "your_turn");

  // Every frame queued before the cut still goes out: a time-out's notice and
  // the automatic action, sent together, then the end.
  WsClient timed;
  connect(timed);
  ASSERT_TRUE(timed.send("start_match", {{"mode", "free_play"}, {"table", table(2)}, {"user_seat", 0}}));
  auto turn = timed.until("your_turn");
  ASSERT_TRUE(turn);
  // Needed again, since the first cut used the fault up.
  s.control("faults", {{"drop_before_type", "decision_feedback"}});
  // Makes the turn run out at once, which saves waiting for the real limit.
  ASSERT_TRUE(s.control("ws/timeout", {{"match_id", (*turn)["match_id"]}}).value("ok", false));
  auto fired = timed.next_json();
  ASSERT_TRUE(fired);
  EXPECT_EQ((*fired)["t"], "timeout_fired");
  auto automatic = timed.next_json();
  ASSERT_TRUE(automatic);
  EXPECT_EQ((*automatic)["t"], "event");
  EXPECT_EQ((*automatic)["payload"]["type"], "action_taken");
  ASSERT_TRUE(timed.ended());
  EXPECT_FALSE(timed.next_json(0ms));
}

// A match's grades are numbered from 1; a resume naming the highest number
// taken gets every later grade again, in its place among the events it
// replays (right after the action it grades), and only those; the faults
// "keep_grades" and "resend_grades" send none or all. The log names each
// resume's number and the grades it sent again.
TEST_F(StandinSession, AResumeSendsAgainTheGradesAboveTheNumberTaken) {
  const std::string token = guest_token();
  WsClient c;
  auto first = first_turn(c, token);
  ASSERT_TRUE(first);
  const json match_id = first->match_id;
  const bool call = first->frame["payload"]["call_amt"] != 0;
  // The grade is made but never delivered, so the client has taken none while the service holds
  // number 1.
  s.control("faults", {{"drop_before_type", "decision_feedback"}});
  ASSERT_TRUE(c.send("action", {{"action", {{"t", call ? "Call" : "Check"}}}}, match_id, 1));
  ASSERT_TRUE(c.ended());
  // Asks the service for its own list of grades, as the client never saw this one.
  json grades = s.control("ws/grades", {{"match_id", match_id}})["grades"];
  ASSERT_EQ(grades.size(), 1u);
  EXPECT_EQ(grades[0]["grade_no"], 1);
  EXPECT_EQ(grades[0]["hand_no"], 1);
  EXPECT_EQ(grades[0]["auto"], false);
  // The listing says where the grade was made; the grade sent does not.
  EXPECT_FALSE(grades[0].value("pos", "").empty());
  ASSERT_EQ(grades[0]["hole"].size(), 2u);
  // With these two fields removed, the listed grade can be compared whole with the payload sent on
  // a resume.
  grades[0].erase("pos");
  grades[0].erase("hole");

  struct Case {
    uint64_t last_grade;
    const char* fault;  // none when empty
    bool sent;
  };
  // The grade is number 1. A client that took 0 gets it and one that took 1 does not; the two
  // faults then turn each of these results round.
  for (const Case k : {Case{0, "", true}, Case{1, "", false}, Case{1, "resend_grades", true}, Case{0, "keep_grades", false}}) {
    SCOPED_TRACE(std::to_string(k.last_grade) + " " + k.fault);
    // Removes the fault of the previous case, which would otherwise decide this one too.
    s.control("faults/clear");
    if (*k.fault) s.control("faults", {{k.fault, true}});
    // Remembers where the log stands, so that only the entries of this pass are read at the end.
    const uint64_t logged = s.log().value("next", uint64_t{0});
    WsClient again;
    connect(again);
    // Resumes from before the action, so its event is replayed and the place of the grade after it
    // can be checked.
    ASSERT_TRUE(again.send("resume", {{"match_id", match_id}, {"last_seq", first->last_seq}, {"last_grade", k.last_grade}, {"token", token}},
                           match_id));
    auto ok = again.next_json();
    ASSERT_TRUE(ok);
    ASSERT_EQ((*ok)["t"], "resume_ok");
    // The service names its own highest grade, whatever number the client gave and whether or not
    // the grade is sent.
    EXPECT_EQ((*ok)["payload"]["last_grade"], 1);
    auto taken = again.next_json();
    ASSERT_TRUE(taken);
    EXPECT_EQ((*taken)["payload"]["type"], "action_taken");
    EXPECT_EQ((*taken)["payload"]["seat"], 0);
    ASSERT_TRUE(again.send("ping", json::object()));
    std::vector<json> rest;
    ASSERT_TRUE(again.until("pong", &rest));
    size_t resent = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i]["t"] != "decision_feedback") continue;
      ++resent;
      // The action's event was read above, so index 0 is the frame directly behind it.
      EXPECT_EQ(i, 0u) << "a grade comes right after the action it grades";
      EXPECT_EQ(rest[i]["payload"], grades[0]);
    }
    EXPECT_EQ(resent, k.sent ? 1u : 0u);
    std::vector<json> resumed;
    const json log = s.log(logged);
    for (const auto& e : log["entries"])
      if (e.value("kind", "") == "ws_resumed") resumed.push_back(e);
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0]["match_id"], match_id);
    EXPECT_EQ(resumed[0]["last_grade"], k.last_grade);
    // The log lists the numbers of the grades sent again: [1] or an empty list.
    EXPECT_EQ(resumed[0]["grades_sent"], k.sent ? json::array({1}) : json::array());
  }
}

// For type "event" the next game event is the one lost: the connection ends
// before it, and the resume brings it.
TEST_F(StandinSession, DropBeforeAnEventLeavesItToTheResume) {
  const std::string token = guest_token();
  // Kept outside the block so that the match and its last event outlive the connection that is
  // dropped.
  std::optional<FirstTurn> first;
  {
    WsClient c;
    first = first_turn(c, token);
    ASSERT_TRUE(first);
    s.control("faults", {{"drop_before_type", "event"}});
    ASSERT_TRUE(c.send("action", {{"action", {{"t", "Fold"}}}}, first->match_id, 1));
    // The fold was accepted, but its event never reached the client, so the last number taken
    // stays as it was.
    ASSERT_TRUE(c.ended());
    EXPECT_FALSE(c.next_json(0ms));
  }
  const uint64_t last_seq = first->last_seq;
  WsClient again;
  ASSERT_TRUE(resume(again, first->match_id, last_seq, token));
  auto taken = again.next_json();
  ASSERT_TRUE(taken);
  // The lost event is the first one replayed, directly after the last one the client had.
  EXPECT_EQ((*taken)["seq"], last_seq + 1);
  EXPECT_EQ((*taken)["payload"]["type"], "action_taken");
  EXPECT_EQ((*taken)["payload"]["seat"], 0);
  EXPECT_EQ((*taken)["payload"]["action"]["t"], "Fold");
}

TEST_F(StandinSession, DrillQuestionWithSceneIsGradedOnce) {
  const std::string token = guest_token();
  WsClient c;
  connect(c);
  ASSERT_TRUE(c.send("start_drill", {{"street", "flop"}, {"user_seat", 0}, {"token", token}}));
  auto started = c.next_json();
  ASSERT_TRUE(started);
  ASSERT_EQ((*started)["t"], "match_started");
  const json p = (*started)["payload"];
  EXPECT_EQ(p["mode"], "drill");
  EXPECT_EQ(p["street"], "flop");
  ASSERT_TRUE(p.contains("scene"));
  // Three board cards for a flop and two for the player's hand.
  EXPECT_EQ(p["scene"]["board"].size(), 3u);
  EXPECT_EQ(p["scene"]["hole"].size(), 2u);
  EXPECT_FALSE((*started)["match_id"].get<std::string>().empty());
  auto turn = c.next_json();
  ASSERT_TRUE(turn);
  ASSERT_EQ((*turn)["t"], "your_turn");
  const bool call = (*turn)["payload"]["call_amt"] != 0;
  ASSERT_TRUE(c.send("action", {{"action", {{"t", call ? "Call" : "Check"}}}}, (*started)["match_id"], 1));
  auto fb = c.until("decision_feedback");
  ASSERT_TRUE(fb);
  // Number 2 is new, so the action is not dropped as a repeat; it is refused because the question
  // has been answered.
  ASSERT_TRUE(c.send("action", {{"action", {{"t", "Fold"}}}}, (*started)["match_id"], 2));
  auto again = c.until("action_rejected");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["payload"]["code"], "not_your_turn");
  // The refused second answer does not count as another drill.
  EXPECT_EQ(rest("/api/v1/stats/overview", token)["drills_today"], 1);
}

// A drill's grade lost with its connection comes with every resume, after the
// replayed answer; the question is still graded once. Before the answer a
// resume offers the turn again and sends no grade.
TEST_F(StandinSession, ResumingAnAnsweredDrillSendsItsGradeAgain) {
  const std::string token = guest_token();
  json match_id;
  // The answer is sent on a later connection than the one that saw the turn, so what fits the turn
  // is remembered here.
  bool call = false;
  {
    WsClient c;
    connect(c);
    ASSERT_TRUE(c.send("start_drill", {{"street", "turn"}, {"user_seat", 0}, {"token", token}}));
    auto turn = c.until("your_turn");
    ASSERT_TRUE(turn);
    match_id = (*turn)["match_id"];
    call = (*turn)["payload"]["call_amt"] != 0;
  }
  {
    WsClient c;
    ASSERT_TRUE(resume(c, match_id, 0, token));
    std::vector<json> before;
    ASSERT_TRUE(c.until("your_turn", &before));
    // Before the answer, nothing but the turn may follow "resume_ok": no event and no grade.
    EXPECT_TRUE(before.empty()) << before.front().dump();
    // Set after the resume, so that the grade for the answer below is the frame that gets lost.
    s.control("faults", {{"drop_before_type", "decision_feedback"}});
    ASSERT_TRUE(c.send("action", {{"action", {{"t", call ? "Call" : "Check"}}}}, match_id, 1));
    ASSERT_TRUE(c.ended());
  }
  // The answer is event 1. Resuming from 0 replays it and then sends the grade; resuming from 1
  // sends the grade alone. Neither resume names a grade already taken.
  for (const uint64_t last_seq : {0, 1}) {
    SCOPED_TRACE(last_seq);
    WsClient c;
    ASSERT_TRUE(resume(c, match_id, last_seq, token));
    std::vector<json> before;
    auto fb = c.until("decision_feedback", &before);
    ASSERT_TRUE(fb);
    EXPECT_EQ((*fb)["match_id"], match_id);
    EXPECT_TRUE((*fb)["payload"]["verdict"].is_string());
    ASSERT_EQ(before.size(), last_seq == 0 ? 1u : 0u);
    if (!before.empty()) {
      EXPECT_EQ(before[0]["payload"]["type"], "action_taken");
    }
    // Nothing after it: the question stays answered.
    ASSERT_TRUE(c.send("ping", json::object()));
    std::vector<json> rest;
    ASSERT_TRUE(c.until("pong", &rest));
    EXPECT_TRUE(rest.empty()) << rest.front().dump();
  }
  const json state = json::parse(s.request("GET", "/__test/state").body);
  size_t graded = 0;
  // Sums over all users, so the two resumes may not have added a decision anywhere. A user without
  // the field counts as 0.
  for (const auto& u : state["users"]) graded += u.value("decisions", size_t{0});
  EXPECT_EQ(graded, 1u);
}

TEST_F(StandinSession, DrillVariantsAndScenarios) {
  // `board` is compared only when a scene is expected. A scenario outranks the street asked for:
  // "flop" with "river_bluffcatch" must give a river with five board cards.
  struct Case {
    std::string variant;
    json start;
    bool scene;
    bool turn;
    std::string street;
    size_t board;
  } cases[] = {
      {"scene", {{"street", "turn"}, {"user_seat", 0}}, true, true, "turn", 4},
      {"scene", {{"street", "flop"}, {"scenario", "river_bluffcatch"}, {"user_seat", 0}}, true, true, "river", 5},
      {"scene", {{"street", "preflop"}, {"scenario", "pf_bb_defend"}, {"user_seat", 0}}, true, true, "preflop", 0},
      {"legal_only", {{"street", "river"}, {"user_seat", 0}}, false, true, "river", 0},
      {"none", {{"street", "flop"}, {"user_seat", 0}}, false, false, "flop", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.variant + " " + k.start.dump());
    // Has to be set before the drill starts, as it decides what the start is answered with.
    s.control("config", {{"drill_variant", k.variant}});
    WsClient c;
    connect(c);
    ASSERT_TRUE(c.send("start_drill", k.start));
    auto started = c.next_json();
    ASSERT_TRUE(started);
    ASSERT_EQ((*started)["t"], "match_started");
    EXPECT_EQ((*started)["payload"]["street"], k.street);
    EXPECT_EQ((*started)["payload"].contains("scene"), k.scene);
    if (k.scene) {
      EXPECT_EQ((*started)["payload"]["scene"]["board"].size(), k.board);
    }
    // Allows 3 s for a turn that should come, but waits only 500 ms to conclude that none does.
    auto next = c.next_json(k.turn ? 3000ms : 500ms);
    EXPECT_EQ(next.has_value(), k.turn);
    if (next) {
      EXPECT_EQ((*next)["t"], "your_turn");
    }
  }
  WsClient c;
  connect(c);
  // The street alone would be valid, so the error comes from the unknown scenario; it is not
  // quietly ignored.
  ASSERT_TRUE(c.send("start_drill", {{"street", "flop"}, {"scenario", "no_such"}, {"user_seat", 0}}));
  auto err = c.next_json();
  ASSERT_TRUE(err);
  EXPECT_EQ((*err)["payload"]["code"], "scene_unavailable");
}

TEST_F(StandinSession, ErrorsBeforeAndAfterTheFirstHand) {
  // Before hand 1: the start is answered by the chosen error only.
  s.control("faults", {{"start_error", {{"code", "maintenance"}, {"detail", "维护至 22:00"}}}});
  {
    WsClient c;
    connect(c);
    ASSERT_TRUE(c.send("start_match", {{"mode", "free_play"}, {"table", table(6)}, {"user_seat", 0}}));
    auto e = c.next_json();
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)["t"], "error");
    EXPECT_EQ((*e)["payload"], json({{"code", "maintenance"}, {"detail", "维护至 22:00"}}));
    // A match must not start behind the error, so nothing more may come.
    EXPECT_FALSE(c.next_json(300ms));
  }
  // Without this the next start would be answered by the same error.
  s.control("faults/clear");
  // After the first hand: injected into the running match.
  WsClient c;
  connect(c);
  ASSERT_TRUE(c.send("start_match", {{"mode", "free_play"}, {"table", table(6)}, {"user_seat", 0}}));
  auto started = c.next_json();
  ASSERT_TRUE(started);
  const std::string match_id = (*started)["match_id"];
  // Waits for the first event, so the error is put into a match that is already running.
  ASSERT_TRUE(c.until("event"));
  const json sent = s.control("ws/inject", {{"match_id", match_id}, {"frames", {{{"error", {{"code", "seq_gap"}}}}}}});
  EXPECT_EQ(sent["sent"], 1);
  // Skips game frames, as the injected error may arrive among them.
  auto e = c.until("error");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["payload"]["code"], "seq_gap");
  EXPECT_EQ((*e)["match_id"], match_id);
  // Unknown logins and banned players are refused.
  WsClient d;
  connect(d);
  ASSERT_TRUE(d.send("start_match", {{"table", table(2)}, {"token", "g_forged"}}));
  auto u = d.next_json();
  ASSERT_TRUE(u);
  EXPECT_EQ((*u)["payload"]["code"], "unauthorized");
  const std::string token = guest_token();
  const json me = rest("/api/v1/me", token);
  // The ban comes after the token was issued, so a login that was good before is refused as well.
  // The connection is the one that got "unauthorized" above and must still answer.
  s.control("ban", {{"user_id", me["user_id"]}});
  ASSERT_TRUE(d.send("start_drill", {{"street", "flop"}, {"token", token}}));
  auto b = d.next_json();
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)["payload"]["code"], "banned");
}

TEST_F(StandinSession, InjectedFramesArriveAsWritten) {
  WsClient c;
  connect(c);
  // Three kinds of frame in one call: raw text that need not be JSON, bytes given as hex, and an
  // envelope that the service completes. They must arrive in this order.
  s.control("ws/inject", {{"frames",
                           {{{"text", "{not json"}},
                            {{"binary_hex", "00ff10"}},
                            {{"envelope", {{"t", "mystery"}, {"payload", {{"x", 1}}}}}}}}});
  auto a = c.next();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->text);
  EXPECT_EQ(a->data, "{not json");
  auto b = c.next();
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->text);
  // The length is given because the data starts with a zero byte; without it the string would end
  // there and be empty.
  EXPECT_EQ(b->data, std::string("\x00\xff\x10", 3));
  auto m = c.next_json();
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["t"], "mystery");
  // The envelope named only a type and a payload, so the version and the null `seq` were added on
  // sending.
  EXPECT_EQ((*m)["v"], 1);
  EXPECT_TRUE((*m)["seq"].is_null());
}

TEST_F(StandinSession, ConnectionFaults) {
  // Drop after a number of frames: welcome, match_started and one event.
  s.control("faults", {{"drop_after_frames", 3}});
  {
    WsClient c;
    connect(c);
    ASSERT_TRUE(c.send("start_match", {{"table", table(2)}}));
    // connect() has already read the welcome, which counts as the first of the three frames, so
    // two are left before the end.
    EXPECT_TRUE(c.next_json());
    EXPECT_TRUE(c.next_json());
    EXPECT_TRUE(c.ended());
  }
  s.control("faults/clear");
  // Upgrades dropped right away, then served again.
  s.control("faults", {{"reset_next", 2}});
  // One failed upgrade for each of the two resets; the connection after the loop must succeed.
  for (int i = 0; i < 2; ++i) {
    WsClient c;
    EXPECT_FALSE(c.connect(s.port()));
  }
  {
    WsClient c;
    connect(c);
  }
  // TCP accepted, the upgrade never answered.
  s.control("faults", {{"stall_upgrade", true}});
  {
    WsClient c;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.connect(s.port()));
    // The lower bound shows that the client waited for an answer and was not refused at once.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 2900ms);
  }
  s.control("faults/clear");
  // Refused while the stand-in does not listen; long enough that a loaded
  // machine still tries within it.
  s.control("refuse", {{"ms", 3000}});
  {
    const wstest::ClosedPort hold(s.port());  // no test running in parallel may listen there meanwhile
    WsClient c;
    std::string why;
    EXPECT_FALSE(c.connect(s.port(), &why));
  }
  // Served again once it listens anew.
  const auto until = std::chrono::steady_clock::now() + 15s;
  bool resumed = false;
  while (!resumed && std::chrono::steady_clock::now() < until) {
    const json log = s.log();
    // A read that brings no entries counts as "not yet", and the loop tries again.
    if (log.is_object() && log.contains("entries"))
      for (const auto& e : log["entries"]) resumed = resumed || e.value("kind", "") == "listen_resumed";
    if (!resumed) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(resumed);
  {
    WsClient c;
    connect(c);
  }
}

TEST(StandinSessionSeed, SameSeedDealsTheSameMatch) {
  // Plays three hands on a process of its own and returns the event payloads. Script decides by
  // fixed rules from what it is offered, so between runs only the seed should change the result.
  auto run = [](uint64_t seed) {
    e2e::StandinOptions o;
    o.seed = seed;
    e2e::StandinProcess s(o);
    EXPECT_TRUE(s.ok());
    WsClient c;
    EXPECT_TRUE(c.connect(s.port()));
    // Takes the welcome, so that the next frame read is the answer to the start.
    c.next_json();
    c.send("start_match", {{"table", {{"seats", 6}, {"sb", 10}, {"bb", 20}, {"ante", 0}, {"starting_stack", 2000}}}});
    auto started = c.next_json();
    Script play(c, 6);
    play.match_id = (*started)["match_id"];
    play.play(3);
    return play.events;
  };
  // Compares two separate processes. Only payloads are kept, so the match id in the envelope
  // around them plays no part.
  EXPECT_EQ(run(42), run(42));
  // Makes sure the seed is really used: a service that always dealt the same cards would pass the
  // check above.
  EXPECT_NE(run(42), run(43));
}

}  // namespace
