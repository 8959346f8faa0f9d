#include "app/practice/session_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>

#include "app/practice/session_halt.h"
#include "app/review/saved_sessions.h"
#include "app/shell/api_triggers.h"
#include "app/shell/dialogs.h"
#include "app/shell/reply_dispatch.h"
#include "app/practice/table_page.h"
#include "config/config.h"
#include "game/decision_log.h"
#include "game/texts.h"
#include "unit/app/session_test_support.h"
#include "util/file.h"

namespace app::practice {
namespace {

using namespace app::testing;
namespace fs = std::filesystem;

class SessionControl : public SessionHarness {};

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SessionControlRules, MatchSeatCount) {
  const std::pair<uint8_t, uint8_t> cases[] = {{2, 2}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6},
                                               {8, 8}, {9, 9}, {0, 6}, {1, 6}, {10, 6}, {255, 6}};
  for (auto [stored, want] : cases) EXPECT_EQ(match_seat_count(stored), want) << int(stored);
}

TEST(SessionControlRules, VersionGate) {
  const struct {
    const char* min;
    bool refused;
  } cases[] = {{"0.3.3", false}, {"0.3", false}, {"abc", false}, {"0.3.2", false}, {"0.3.4", true},
               {"0.4", true},    {"1", true},     {"0.3.10", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(client_too_old(api::ClientVersionInfo{"9.9.9", "", std::string(c.min)}), c.refused) << c.min;
  }
  EXPECT_FALSE(client_too_old(std::nullopt));
  EXPECT_FALSE(client_too_old(api::ClientVersionInfo{"9.9.9", "", std::nullopt}));
}

TEST(SessionControlRules, UnixSecondsBeforeTheEpochIsZero) {
  using std::chrono::system_clock;
  EXPECT_EQ(unix_seconds(system_clock::time_point{} - std::chrono::hours(1)), 0u);
  EXPECT_EQ(unix_seconds(system_clock::time_point{} + std::chrono::seconds(1700000000)), 1700000000u);
}

TEST_F(SessionControl, MatchStartResetsAndSpawns) {
  app.config.token = config::TokenSave{"tok-1", "guest", "u1", std::nullopt};
  app.config.server = "custom";
  app.config.custom_http = "http://127.0.0.1:9";
  app.table.hand_no = 5;
  app.paced.push_back(PacedEvent{now(), hand_started(1)});
  app.conn_state = proto::ConnState::Closed;
  app.last_start_error = "x";
  app.session_saved = true;
  app.drill = DrillState{};
  start_table_game(app, 8);

  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].url, "ws://127.0.0.1:9/ws");
  EXPECT_EQ(spawned[0].start, session::SessionStart::match(8));
  EXPECT_EQ(spawned[0].token, "tok-1");
  EXPECT_TRUE(app.session);
  EXPECT_EQ(app.table.seats.size(), 8u);
  EXPECT_EQ(app.table.hand_no, 0u);
  EXPECT_EQ(app.table.hand_limit, 20u);
  EXPECT_TRUE(app.paced.empty());
  EXPECT_FALSE(app.conn_state);
  EXPECT_FALSE(app.last_start_error);
  EXPECT_FALSE(app.session_saved);
  EXPECT_FALSE(app.drill);  // a left-over drill would swallow the match's game events
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
}

TEST_F(SessionControl, SelfTestMatchHasThreeHands) {
  app.smoke = true;
  start_table_game(app, 6);
  EXPECT_EQ(app.table.hand_limit, 3u);
  EXPECT_EQ(spawned.at(0).token, "tok-0");
}

TEST_F(SessionControl, ANewStartStopsTheRunningSessionFirst) {
  start_table_game(app, 6);
  app.paced.push_back(PacedEvent{now(), hand_started(1)});
  start_drill_session(app, "flop", "scn", "翻牌 C-bet");
  ASSERT_EQ(spawned.size(), 2u);
  const auto first = commands_of(0);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], session::SessionCommand::disconnect());
  EXPECT_TRUE(spawned[0].events.send(hand_started(2)) == false);  // the old receiver is gone
  EXPECT_EQ(spawned[1].start, session::SessionStart::drill("flop", "scn"));
  ASSERT_TRUE(app.drill);
  EXPECT_EQ(app.drill->street, "flop");
  EXPECT_EQ(app.drill->scenario, "scn");
  EXPECT_EQ(app.drill->label, "翻牌 C-bet");
  EXPECT_TRUE(app.paced.empty());
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));  // a drill start leaves the page
}

// A client too old, or no login held (a renewal under way): no session
// starts and the running session, its table and page stay. Too old, a toast
// says why; without a login, the start pressed last waits for it.
TEST_F(SessionControl, RefusedStartsChangeNothing) {
  const struct {
    const char* name;
    std::function<void(AppState&)> refuse;
    const char* match_text;  // none: no toast, the start waits
    const char* drill_text;
  } cases[] = {
      {"too old", [](AppState& a) { a.client_versions = api::ClientVersionInfo{"0.4.0", "", std::string("0.3.4")}; },
       kMatchTooOldText, kDrillTooOldText},
      {"no login", [](AppState& a) { a.config.token.reset(); }, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.config.token = config::TokenSave{"tok-0", "guest", "pseudo-0", std::nullopt};
    app.client_versions.reset();
    app.toasts.clear();
    spawned.clear();
    start_table_game(app, 6);
    app.table.hand_no = 4;
    c.refuse(app);
    start_table_game(app, 9);
    if (c.match_text) {
      EXPECT_EQ(app.toasts.back().text, c.match_text);
      EXPECT_EQ(app.toasts.back().colour, palette::kRed);
    } else {
      EXPECT_TRUE(app.toasts.empty());
      ASSERT_TRUE(app.pending_start);
      EXPECT_EQ(app.pending_start->kind, PendingStart::Kind::Match);
      EXPECT_EQ(app.pending_start->seats, 9);
    }
    start_drill_session(app, "flop", std::nullopt, std::nullopt);
    if (c.drill_text) {
      EXPECT_EQ(app.toasts.back().text, c.drill_text);
      EXPECT_FALSE(app.pending_start);
    } else {
      EXPECT_TRUE(app.toasts.empty());
      ASSERT_TRUE(app.pending_start) << "the start pressed last waits";
      EXPECT_EQ(app.pending_start->kind, PendingStart::Kind::Drill);
      EXPECT_EQ(app.pending_start->street, "flop");
    }
    EXPECT_EQ(spawned.size(), 1u);
    EXPECT_TRUE(commands_of(0).empty());
    EXPECT_TRUE(app.session);
    EXPECT_EQ(app.table.hand_no, 4u);
    EXPECT_FALSE(app.drill);
    EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
    app.pending_start.reset();
  }
}

// A start that waits for the login goes once one is stored, on the page it
// was pressed on; leaving the page drops it. One refused for its login goes
// only with a newer login.
TEST_F(SessionControl, AWaitingStartGoesWithTheLoginOnItsPage) {
  const struct {
    const char* name;
    std::optional<uint64_t> refused_login;  // the start's login was refused at this count
    bool leave;                             // the page is left before the login comes
    uint64_t logins;                        // logins stored when the login is back
    bool goes;
  } cases[] = {
      {"waits for a login", std::nullopt, false, 0, true},
      {"page left", std::nullopt, true, 0, false},
      {"refused login, renewed", 0, false, 1, true},
      {"refused login, not renewed yet", 0, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stop_session(app);
    spawned.clear();
    app.pacing = shell::RequestPacing{};
    app.page = shell::Page::home();
    app.config.token.reset();
    start_table_game(app, 2);
    ASSERT_TRUE(app.pending_start);
    app.pending_start->refused_login = c.refused_login;
    EXPECT_TRUE(pending_start_line(app));
    start_pending_when_due(app);
    EXPECT_TRUE(spawned.empty()) << "no login yet";
    if (c.leave) {
      app.page = shell::Page::of(shell::PageKind::Charts);
      EXPECT_FALSE(pending_start_line(app)) << "another page says nothing";
    }
    app.config.token = config::TokenSave{"tok-1", "guest", "pseudo-1", std::nullopt};
    app.pacing.logins = c.logins;
    start_pending_when_due(app);
    EXPECT_EQ(spawned.size(), c.goes ? 1u : 0u);
    if (c.goes) {
      EXPECT_EQ(spawned[0].start, session::SessionStart::match(2));
      EXPECT_EQ(spawned[0].token, "tok-1");
      EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
      EXPECT_EQ(app.session_start_renewed, c.refused_login.has_value());
      EXPECT_FALSE(app.pending_start);
    }
    start_pending_when_due(app);
    EXPECT_EQ(spawned.size(), c.goes ? 1u : 0u) << "it goes once";
  }
}

TEST_F(SessionControl, FinishStampsTheSavedSessionWithTheWallClock) {
  app.wall_clock = [] { return WallTime{} + std::chrono::seconds(1700000123); };
  start_table_game(app, 6);
  app.table.hands.push_back(game::HandRec{});
  finish_session(app);
  const auto names = names_in(sessions_folder());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "session-1700000123.json");
}

TEST_F(SessionControl, FinishSavesOnceAndOpensTheSummary) {
  start_table_game(app, 6);
  game::HandRec h;
  h.hand_no = 1;
  h.pos = "BTN";
  app.table.hands.push_back(h);
  app.table.legal = legal_set(true, std::nullopt);
  app.paced.push_back(PacedEvent{now(), hand_started(2)});
  app.saved_session_load_due = false;
  finish_session(app);
  EXPECT_TRUE(app.saved_session_load_due);  // the review centre reads the new file

  const auto cmds = commands_of(0);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0], session::SessionCommand::end_session());
  EXPECT_FALSE(app.session);
  EXPECT_TRUE(app.paced.empty());
  EXPECT_TRUE(app.table.ended);
  EXPECT_FALSE(app.table.legal);
  EXPECT_TRUE(app.summary);
  EXPECT_EQ(app.hand_log, app.table.hands);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Summary));

  auto names = names_in(sessions_folder());
  ASSERT_EQ(names.size(), 1u);
  auto bytes = util::read_file(sessions_folder() / names[0]);
  ASSERT_TRUE(bytes);
  auto saved = review::parse_saved_session_file(*bytes);
  ASSERT_TRUE(saved);
  EXPECT_EQ(names[0], "session-" + std::to_string(saved->saved_at) + ".json");
  EXPECT_EQ(saved->hand_log, app.table.hands);

  // A second finish rebuilds the summary but writes nothing more.
  fs::remove(sessions_folder() / names[0]);
  app.page = shell::Page::home();
  app.saved_session_load_due = false;
  finish_session(app);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Summary));
  EXPECT_TRUE(names_in(sessions_folder()).empty());
  EXPECT_FALSE(app.saved_session_load_due);
}

TEST_F(SessionControl, FinishWithoutASessionStillSaves) {
  app.table = game::TableModel{};
  game::reset_table(app.table, 2);
  app.table.hands.push_back(game::HandRec{});
  finish_session(app);
  EXPECT_TRUE(app.summary);
  EXPECT_EQ(names_in(sessions_folder()).size(), 1u);
}

// A match left before any hand ended and before any decision: nothing to
// sum up or keep. The last summary stays held, nothing is written, and the
// page the match was started from opens again. A decision or a hand record
// is a match played: saved and summed up as ever.
TEST_F(SessionControl, AMatchWithNothingPlayedKeepsTheLastSummaryAndSavesNothing) {
  const struct {
    const char* what;
    shell::Page started_from;
    bool decision, hand;
    bool kept;  // saved and summed up
    uint32_t hands;
  } cases[] = {
      {"left while hand #1 is dealt, from the summary", shell::Page::of(shell::PageKind::Summary), false, false, false, 0},
      {"left while hand #1 is dealt, from the training centre", shell::Page::home(), false, false, false, 0},
      {"left while hand #1 is dealt, from the review centre", shell::Page::of(shell::PageKind::Review), false, false,
       false, 0},
      {"left in hand #1 after a decision", shell::Page::of(shell::PageKind::Summary), true, false, true, 1},
      {"left after hand #1", shell::Page::home(), false, true, true, 1},
  };
  game::SessionSummary last;
  last.hands = 20;
  last.ev_total = 4.5;
  const std::vector<game::HandRec> last_hands(20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sessions_folder());
    app.summary = last;
    app.hand_log = last_hands;
    app.page = c.started_from;
    start_table_game(app, 6);
    ASSERT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
    app.table.hand_no = 1;  // hand #1 is being dealt
    if (c.decision) {
      game::log_user_decision(app.table, legal_set(true, std::nullopt), game::DecisionKind::Check, 0);
      game::apply_decision_feedback(app.table, U'y', 0.7, 0.9f);
    }
    if (c.hand) app.table.hands.push_back(game::HandRec{});
    app.saved_session_load_due = false;
    finish_session(app);

    EXPECT_FALSE(app.session);
    EXPECT_TRUE(app.table.ended);
    EXPECT_EQ(names_in(sessions_folder()).size(), c.kept ? 1u : 0u);
    EXPECT_EQ(app.saved_session_load_due, c.kept);
    ASSERT_TRUE(app.summary);
    if (c.kept) {
      EXPECT_EQ(app.summary->hands, c.hands);
      EXPECT_EQ(app.hand_log, app.table.hands);
      EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Summary));
    } else {
      EXPECT_EQ(*app.summary, last);
      EXPECT_EQ(app.hand_log, last_hands);
      EXPECT_EQ(app.page, c.started_from);
    }
  }
}

SessionEvent status_event(proto::ConnState s) { return SessionEvent{SessionEvent::Status{s}}; }
SessionEvent resume_done() { return SessionEvent{SessionEvent::ResumeDone{}}; }
SessionEvent gave_up() { return SessionEvent{SessionEvent::Fatal{"连接超时", proto::ResumePoint{"m-1", 9, 1, false, 1}}}; }
// The grade of a decision the service's clock made for hand #1's flop.
SessionEvent clock_grade() {
  SessionEvent::DecisionFeedback f{"red", 3.18, 0.9f};
  f.number = 2;
  f.hand_no = 1;
  f.street = "flop";
  f.is_auto = true;
  return SessionEvent{std::move(f)};
}

size_t count_of(const std::vector<SessionCommand>& cmds, const SessionCommand& c) {
  return static_cast<size_t>(std::count(cmds.begin(), cmds.end(), c));
}

class MatchEnd : public SessionControl {
 protected:
  // A match the service named, on the player's turn after one graded decision.
  void played_match() {
    start_table_game(app, 6);
    spawned.back().events.send(status_event(proto::ConnState::Connected));
    spawned.back().events.send(match_started("m-1"));
    spawned.back().events.send(hand_started(1));
    spawned.back().events.send(cards_dealt(1));
    spawned.back().events.send(your_turn(legal_set(true, std::nullopt)));
    frame();
    advance(2s);
    frame();
    ASSERT_TRUE(app.table.legal);
    game::log_user_decision(app.table, *app.table.legal, game::DecisionKind::Check, 0);
    game::apply_decision_feedback(app.table, U'g', 0.0, 0.9f);
  }
  void report(const std::vector<SessionEvent>& events) {
    for (const auto& e : events) spawned.back().events.send(e);
  }
  std::optional<game::SavedSession> saved_file() {
    const auto names = names_in(sessions_folder());
    if (names.size() != 1) return std::nullopt;
    const auto bytes = util::read_file(sessions_folder() / names[0]);
    return bytes ? review::parse_saved_session_file(*bytes) : std::nullopt;
  }
};

// "结束并看小结" while a resume is under way (the connection down or being
// made again, or the service's answer in and its replay not all read) waits
// for it, at most 5 s from the press: the grades made while the connection
// was down come with the replay. Meanwhile the table offers no turn the
// replay brings and nothing is sent; then the match ends as ever,
// "end_session" included. An end that comes without the resume (the wait ran
// out, or the session gave up before or meanwhile) marks its summary and file.
TEST_F(MatchEnd, TheEndWaitsForAResumeUnderWay) {
  using proto::ConnState;
  const struct {
    const char* what;
    std::vector<SessionEvent> before;  // reported before the press
    std::vector<SessionEvent> during;  // reported 1 s after the press
    std::chrono::milliseconds ends;    // after the press
    bool marked;
    uint32_t red;  // the clock's grade counted
  } cases[] = {
      {"connected", {}, {}, 0ms, false, 0},
      {"given up before the press", {status_event(ConnState::Reconnecting), gave_up()}, {}, 0ms, true, 0},
      {"reconnecting: the resume comes, its replay is read",
       {status_event(ConnState::Reconnecting)},
       {status_event(ConnState::Connecting), status_event(ConnState::Resumed), clock_grade(),
        your_turn(legal_set(false, 20)), resume_done()},
       1000ms, false, 1},
      {"resume answered, its replay still coming",
       {status_event(ConnState::Reconnecting), status_event(ConnState::Connecting), status_event(ConnState::Resumed)},
       {clock_grade(), resume_done(), your_turn(legal_set(false, 20))},
       1000ms, false, 1},
      {"reconnecting: the session gives up", {status_event(ConnState::Reconnecting)}, {gave_up()}, 1000ms, true, 0},
      {"reconnecting: nothing comes", {status_event(ConnState::Reconnecting)}, {}, 5000ms, true, 0},
      {"resume answered, its replay never read to its end",
       {status_event(ConnState::Reconnecting), status_event(ConnState::Resumed)},
       {clock_grade(), your_turn(legal_set(false, 20))},
       5000ms, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sessions_folder());
    ASSERT_NO_FATAL_FAILURE(played_match());
    const size_t session = spawned.size() - 1;
    report(c.before);
    frame();
    const Instant pressed = now();
    app.dialog = shell::OpenDialog::EndPracticeConfirm;
    shell::confirm_end_practice(app);
    auto ended = [&] { return app.table.ended; };
    if (c.ends > 0ms) {
      EXPECT_FALSE(ended());
      EXPECT_TRUE(finish_waiting(app));
      EXPECT_EQ(count_of(commands_of(session), SessionCommand::end_session()), 0u);
      advance(1s);
      report(c.during);
      frame();
      advance(1s);  // whatever the replay queued falls due
      frame();
      EXPECT_FALSE(app.table.legal) << "a turn offered while the match ends";
      if (c.ends > 1000ms) {
        EXPECT_FALSE(ended());
        advance(pressed + c.ends - 1ms - now());
        frame();
        EXPECT_FALSE(ended()) << "ended before the wait ran out";
        advance(1ms);
        frame();
      }
    }
    ASSERT_TRUE(ended());
    EXPECT_FALSE(finish_waiting(app));
    EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Summary));
    EXPECT_EQ(count_of(commands_of(session), SessionCommand::end_session()), 1u);
    ASSERT_TRUE(app.summary);
    EXPECT_EQ(app.summary->grades_incomplete, c.marked);
    EXPECT_EQ(app.summary->cnt_g, 1u);
    EXPECT_EQ(app.summary->cnt_r, c.red);
    const auto saved = saved_file();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->summary, *app.summary);
  }
}

// Pressed again while it waits, the end does not wait anew; a hand's
// "继续" deals nothing meanwhile, and the session is told the end is coming.
TEST_F(MatchEnd, AnEndThatWaitsIsNotRestarted) {
  ASSERT_NO_FATAL_FAILURE(played_match());
  report({status_event(proto::ConnState::Reconnecting)});
  frame();
  finish_session(app);
  advance(3s);
  frame();
  request_end_practice(app);
  finish_session(app);
  app.table.hand_result = game::HandResult{};
  continue_after_hand(app);
  // The session is told once that the end is coming, and asked for no hand.
  EXPECT_EQ(commands_of(0), std::vector<SessionCommand>{SessionCommand::end_coming()});
  advance(2s);
  frame();
  EXPECT_TRUE(app.table.ended);
  EXPECT_TRUE(app.summary && app.summary->grades_incomplete);
}

// The exit hook saves the settings, then a match with anything played that
// is not saved yet, as its end would save it (marked while a resume is under
// way or after the session gave up), telling the service without waiting.
// A match already saved, one with nothing played, and a drill write nothing.
TEST_F(MatchEnd, TheExitSavesAMatchNotSavedYet) {
  using proto::ConnState;
  const struct {
    const char* what;
    std::function<void()> setup;
    size_t files;  // after the exit
    bool marked;
  } cases[] = {
      {"a decision played", [] {}, 1, false},
      {"a hand recorded, no session left",
       [&] {
         app.table.hands.push_back(game::HandRec{});
         stop_session(app);
       },
       1, false},
      {"reconnecting", [&] { report({status_event(ConnState::Reconnecting)}); }, 1, true},
      {"the end waiting for its resume",
       [&] {
         report({status_event(ConnState::Reconnecting)});
         frame();
         finish_session(app);
       },
       1, true},
      {"given up", [&] { report({status_event(ConnState::Reconnecting), gave_up()}); }, 1, true},
      {"saved by its end", [&] { finish_session(app); }, 1, false},
      {"nothing played",
       [&] {
         app.table.decisions.clear();
       },
       0, false},
      {"a drill after the saved match",
       [&] {
         finish_session(app);
         fs::remove_all(sessions_folder());
         start_drill_session(app, "flop", std::nullopt, std::nullopt);
       },
       0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sessions_folder());
    fs::remove(config::config_path());
    ASSERT_NO_FATAL_FAILURE(played_match());
    c.setup();
    frame();
    const std::optional<game::SavedSession> before = saved_file();
    const game::TableModel table = app.table;
    const bool running = app.session.has_value();
    const size_t session = spawned.size() - 1;
    on_exit(app);
    EXPECT_TRUE(fs::exists(config::config_path()));
    ASSERT_EQ(names_in(sessions_folder()).size(), c.files);
    if (c.files == 0) continue;
    const auto saved = saved_file();
    ASSERT_TRUE(saved);
    if (before) {
      EXPECT_EQ(*saved, *before) << "written again";
      continue;
    }
    game::SessionSummary want = game::build_session_summary(table);
    want.grades_incomplete = c.marked;
    EXPECT_EQ(saved->summary, want);
    EXPECT_EQ(saved->hand_log, table.hands);
    if (running) {
      EXPECT_EQ(count_of(commands_of(session), SessionCommand::end_session()), 1u);
    }
  }
}

// Hand #2 as the service sends it while the table still shows hand #1: its
// deal (A♠ K♥ to the player), the clock's time-out and the clock's grade of
// its preflop, which is applied at once while the deal waits in the queue.
constexpr std::array<proto::CardCode, 2> kAceKing{48, 45};  // A♠ K♥
std::vector<SessionEvent> hand_two_timed_out() {
  SessionEvent::DecisionFeedback f{"yellow", 0.74, 0.9f};
  f.number = 2;
  f.hand_no = 2;
  f.street = "preflop";
  f.is_auto = true;
  return {hand_ended(1),
          hand_started(2, 1),
          game_event(proto::GameEvent{proto::CardsDealt{2, {proto::HoleEntry{0, kAceKing}}}}),
          your_turn(legal_set(false, 20)),
          SessionEvent{SessionEvent::TimeoutFired{"Fold"}},
          SessionEvent{std::move(f)}};
}

// The end of a match and the exit apply the game events already received,
// in order, before the table is marked ended: a grade whose hand's deal was
// still queued (or still unread at the exit) is saved with the player's seat
// and cards, and the hand dealt counts. No turn is offered; the exit shows,
// asks and opens nothing.
TEST_F(MatchEnd, TheEndAndTheExitApplyTheGameEventsAlreadyReceived) {
  using proto::ConnState;
  const struct {
    const char* what;
    bool exit;
    std::vector<SessionEvent> before;  // reported before the end; each batch read by a frame but the last
    bool read_last;                    // the last batch is read by a frame (queued), else left unread
    std::vector<SessionEvent> during;  // reported while the end waits, then read
  } cases[] = {
      {"ended with the deal queued", false, hand_two_timed_out(), true, {}},
      {"ended after the resume that brought the deal",
       false,
       {status_event(ConnState::Reconnecting)},
       true,
       [] {
         std::vector<SessionEvent> r{status_event(ConnState::Connecting), status_event(ConnState::Resumed)};
         for (auto& e : hand_two_timed_out()) r.push_back(std::move(e));
         r.push_back(resume_done());
         return r;
       }()},
      {"closed with the deal queued", true, hand_two_timed_out(), true, {}},
      {"closed with the deal unread", true, hand_two_timed_out(), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sessions_folder());
    ASSERT_NO_FATAL_FAILURE(played_match());
    const size_t session = spawned.size() - 1;
    report(c.before);
    if (c.read_last) frame();
    ASSERT_EQ(app.table.hand_no, 1u);
    app.toasts.clear();
    requested.clear();
    const shell::Page page = app.page;
    if (c.exit) {
      on_exit(app);
      EXPECT_TRUE(app.toasts.empty());
      EXPECT_TRUE(requested.empty());
      EXPECT_EQ(app.page, page);
    } else {
      app.dialog = shell::OpenDialog::EndPracticeConfirm;
      shell::confirm_end_practice(app);
      report(c.during);
      frame();
      ASSERT_TRUE(app.table.ended);
      EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Summary));
    }
    EXPECT_TRUE(app.paced.empty());
    EXPECT_FALSE(app.table.legal) << "a queued turn was offered";
    EXPECT_EQ(count_of(commands_of(session), SessionCommand::end_session()), 1u);
    EXPECT_EQ(app.table.hand_no, 2u);
    const std::string hole = game::seat_hole_text(app.table.seats[0]);
    EXPECT_EQ(hole, game::join_card_texts(game::card_text_list(kAceKing)));
    const auto saved = saved_file();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->summary.hands, 2u);
    const auto clock = std::find_if(saved->summary.top.begin(), saved->summary.top.end(),
                                    [](const game::DecisionRec& d) { return d.hand_no == 2; });
    ASSERT_NE(clock, saved->summary.top.end());
    EXPECT_TRUE(clock->is_auto);
    EXPECT_EQ(clock->hole_str, hole);
    EXPECT_EQ(clock->pos, app.table.seats[0].pos);
    EXPECT_FALSE(clock->pos.empty());
    EXPECT_EQ(saved->summary.cnt_y, 1u);
  }
}

// An end that holds no record while a hand was dealt and grades may be
// missing (the session gave up, or the wait for its resume ran out) opens
// the training centre with a warning, never the summary of the match played
// before, and saves nothing. Without a hand dealt, or with the connection
// live, it goes back where the match was started from, as ever.
TEST_F(MatchEnd, AnEndHoldingNothingWhileGradesMayBeMissingOpensTheTrainingCentre) {
  using proto::ConnState;
  const struct {
    const char* what;
    bool dealt;
    std::vector<SessionEvent> before;
    std::chrono::milliseconds wait;
    bool warned;
  } cases[] = {
      {"dealt, the session gave up", true, {status_event(ConnState::Reconnecting), gave_up()}, 0ms, true},
      {"dealt, the wait for the resume runs out", true, {status_event(ConnState::Reconnecting)}, 5000ms, true},
      {"dealt, connected", true, {}, 0ms, false},
      {"nothing dealt, the session gave up", false, {status_event(ConnState::Reconnecting), gave_up()}, 0ms, false},
  };
  game::SessionSummary last;
  last.hands = 20;
  last.ev_total = 4.5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sessions_folder());
    app.summary = last;
    app.page = shell::Page::of(shell::PageKind::Summary);  // "再来一局"
    start_table_game(app, 6);
    report({status_event(ConnState::Connected), match_started("m-1")});
    if (c.dealt) report({hand_started(1), cards_dealt(1), your_turn(legal_set(false, 20))});
    frame();
    advance(2s);
    frame();
    report(c.before);
    frame();
    app.toasts.clear();
    app.dialog = shell::OpenDialog::EndPracticeConfirm;
    shell::confirm_end_practice(app);
    advance(c.wait);
    frame();
    ASSERT_TRUE(app.table.ended);
    EXPECT_TRUE(names_in(sessions_folder()).empty());
    EXPECT_EQ(app.summary, last);
    if (c.warned) {
      EXPECT_EQ(app.page, shell::Page::home());
      EXPECT_EQ(app.toasts.size(), 1u);
      if (!app.toasts.empty()) {
        EXPECT_EQ(app.toasts.back().text, kNoRecordGradesMayBeMissingText);
        EXPECT_EQ(app.toasts.back().colour, toast_colour::kWarning);
      }
    } else {
      EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Summary));
      EXPECT_TRUE(app.toasts.empty());
    }
  }
}

TEST_F(SessionControl, PruningKeepsTheTenGreatestSessionNames) {
  const fs::path dir = sessions_folder();
  fs::create_directories(dir);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(util::write_file_atomic(dir / ("session-17000000" + std::to_string(10 + i) + ".json"), "{}"));
  }
  ASSERT_TRUE(util::write_file_atomic(dir / "notes.json", "{}"));
  game::SavedSession s;
  s.saved_at = 1800000000;
  ASSERT_TRUE(save_finished_session(dir, s));
  const auto names = names_in(dir);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("session-", 0) == 0; }),
            10);
  EXPECT_EQ(std::find(names.begin(), names.end(), "session-1700000010.json"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "session-1700000011.json"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "session-1800000000.json"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "notes.json"), names.end());
}

TEST_F(SessionControl, DrillRequests) {
  start_drill_session(app, "flop", "scn", std::nullopt);
  app.drill->next_requested = true;
  handle_drill_requests(app);
  ASSERT_EQ(spawned.size(), 2u);
  // A scenario without its label restarts on the street scope alone.
  EXPECT_EQ(spawned[1].start, session::SessionStart::drill("flop", std::nullopt));
  ASSERT_TRUE(app.drill);
  EXPECT_FALSE(app.drill->next_requested);
  EXPECT_FALSE(app.drill->scenario);

  app.drill->end_requested = true;
  handle_drill_requests(app);
  EXPECT_FALSE(app.drill);
  EXPECT_FALSE(app.session);
  EXPECT_EQ(commands_of(1).back(), session::SessionCommand::disconnect());
}

// The next question pressed without a login waits; 结束练习 ends the drill
// and drops it, on the page it was pressed on.
TEST_F(SessionControl, TheEndOfADrillDropsItsWaitingNextQuestion) {
  app.page = shell::Page::of(shell::PageKind::Drills);
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  app.drill->graded = true;
  const config::TokenSave login = *app.config.token;
  app.config.token.reset();
  app.drill->next_requested = true;
  handle_drill_requests(app);
  ASSERT_TRUE(app.pending_start);
  EXPECT_EQ(app.pending_start->kind, PendingStart::Kind::Drill);
  app.drill->end_requested = true;
  handle_drill_requests(app);
  EXPECT_FALSE(app.drill);
  EXPECT_FALSE(app.pending_start);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Drills));
  app.config.token = login;
  start_pending_when_due(app);
  EXPECT_EQ(spawned.size(), 1u) << "a drill started after its end";
}

// A start refused for its login renews the login and goes again once with
// the new one; refused again, it is halted, and the new login is not marked
// refused: nothing renews it, then or once the renewals' spacing allows.
TEST_F(SessionControl, AStartRefusedForItsLoginRenewsItOnceOnly) {
  using Refused = SessionEvent::ServerError::Refused;
  const auto refuse = [this] {
    spawned.back().events.send(SessionEvent{SessionEvent::ServerError{"unauthorized", "unknown token", Refused::Start}});
    frame();
  };
  const auto guest_logins = [this] { return std::count(requested.begin(), requested.end(), api::ApiOp::Guest); };
  app.page = shell::Page::of(shell::PageKind::Table);
  start_table_game(app, 6);
  refuse();
  EXPECT_FALSE(app.session);
  ASSERT_TRUE(app.pending_start);
  EXPECT_EQ(app.login_refused, app.pacing.logins);
  EXPECT_FALSE(app.config.token) << "the guest login is renewed";
  EXPECT_EQ(guest_logins(), 1);

  shell::store_login(app, config::TokenSave{"tok-1", "guest", "pseudo-1", std::nullopt});
  start_pending_when_due(app);
  ASSERT_EQ(spawned.size(), 2u);
  EXPECT_EQ(spawned[1].token, "tok-1");
  refuse();
  ASSERT_TRUE(app.halt);
  EXPECT_EQ(app.halt->kind, HaltKind::StartRefused);
  EXPECT_FALSE(app.pending_start);
  EXPECT_NE(app.login_refused, app.pacing.logins) << "the renewed login is said to be refused";
  EXPECT_EQ(app.config.token->token, "tok-1");
  advance(61s);
  shell::reconnect_when_due(app);
  EXPECT_EQ(guest_logins(), 1) << "renewed again";
  EXPECT_EQ(app.config.token->token, "tok-1");
}

TEST_F(SessionControl, RefusedDrillRestartClearsItsRequest) {
  start_drill_session(app, "turn", "s", "L");
  app.client_versions = api::ClientVersionInfo{"1.0.0", "", std::string("1.0.0")};
  app.drill->next_requested = true;
  handle_drill_requests(app);
  handle_drill_requests(app);
  EXPECT_EQ(app.toasts.size(), 1u);  // one toast, not one per frame
  ASSERT_TRUE(app.drill);
  EXPECT_FALSE(app.drill->next_requested);
  EXPECT_TRUE(app.session);
  EXPECT_EQ(spawned.size(), 1u);
}

}  // namespace
}  // namespace app::practice
