#include "app/practice/paced_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/practice/action_bar.h"
#include "app/practice/drills.h"
#include "app/practice/session_control.h"
#include "game/decision_log.h"
#include "unit/app/session_test_support.h"

namespace app::practice {
namespace {

using namespace app::testing;
using proto::ConnState;
using proto::TableAction;

class PacedQueue : public SessionHarness {
 protected:
  void SetUp() override {
    SessionHarness::SetUp();
    start_table_game(app, 6);
    ASSERT_EQ(spawned.size(), 1u);
    commands_of(0);
  }
  void report(SessionEvent e) { spawned.back().events.send(std::move(e)); }
  std::string last_toast() const { return app.toasts.empty() ? std::string() : app.toasts.back().text; }
  bool turn_queued() const {
    return std::any_of(app.paced.begin(), app.paced.end(),
                       [](const PacedEvent& p) { return std::holds_alternative<SessionEvent::YourTurn>(p.event.data); });
  }
};

TEST_F(PacedQueue, BurstUnfoldsAtTheListedDelays) {
  const Instant t = now();
  report(hand_started(1));
  report(cards_dealt(1));
  report(action_taken(1, 3, TableAction::fold(), 30));
  report(your_turn(legal_set(false, 20)));
  frame();
  ASSERT_EQ(app.paced.size(), 4u);
  EXPECT_EQ(app.paced[0].due, t + 450ms);
  EXPECT_EQ(app.paced[1].due, t + 800ms);
  EXPECT_EQ(app.paced[2].due, t + 1360ms);
  EXPECT_EQ(app.paced[3].due, t + 1360ms);  // the turn never overtakes what came before it

  advance(449ms);
  frame();
  EXPECT_EQ(app.table.hand_no, 0u);
  advance(1ms);
  frame();
  EXPECT_EQ(app.table.hand_no, 1u);
  EXPECT_EQ(app.paced.size(), 3u);
  advance(350ms);
  frame();
  EXPECT_EQ(app.paced.size(), 2u);
  advance(559ms);
  frame();
  EXPECT_FALSE(app.table.legal);
  advance(1ms);
  frame();
  // The action (which withdraws any offered set) and then the turn, in the same frame.
  EXPECT_TRUE(app.paced.empty());
  ASSERT_TRUE(app.table.legal);
  EXPECT_EQ(app.table.to_act, 0);
  EXPECT_EQ(app.turn_started, t);  // its clock counts from its arrival
  EXPECT_TRUE(app.table.status.empty());
}

TEST_F(PacedQueue, AfterAQuietSpellAnEventWaitsOnlyItsOwnDelay) {
  report(hand_started(1));
  frame();
  const Instant first_due = app.paced.back().due;
  advance(450ms + 2s);
  report(hand_ended(1));
  frame();  // releases the first entry, queues the second
  ASSERT_EQ(app.paced.size(), 1u);
  EXPECT_EQ(app.paced.front().due, now() + 950ms);
  EXPECT_GT(app.paced.front().due, first_due + 950ms);
}

TEST(PacedQueueRules, DelaysByType) {
  EXPECT_EQ(pacing_delay("hand_started"), 450ms);
  EXPECT_EQ(pacing_delay("cards_dealt"), 350ms);
  EXPECT_EQ(pacing_delay("street_dealt"), 550ms);
  EXPECT_EQ(pacing_delay("action_taken"), 560ms);
  EXPECT_EQ(pacing_delay("hand_ended"), 950ms);
}

TEST(PacedQueueRules, TurnClockStart) {
  const Instant received = Instant{} + 1000s;
  const struct {
    std::optional<uint64_t> already_run_ms;
    uint64_t limit_ms;
    Instant want;
  } cases[] = {
      {std::nullopt, 15000, received},
      {3500, 15000, received - 3500ms},
      {0, 15000, received},
      {15000, 15000, received - 15000ms},  // the whole clock gone
      {15001, 15000, received},            // more than the clock has: not believed
      {3500, 0, received},
      {uint64_t{1} << 62, UINT64_MAX, received},  // farther than an instant counts back
  };
  for (const auto& c : cases) {
    EXPECT_EQ(turn_clock_start(received, c.already_run_ms, c.limit_ms), c.want)
        << c.already_run_ms.value_or(0) << " of " << c.limit_ms;
  }
}

TEST(PacedQueueRules, DefaultBetAmount) {
  const struct {
    std::optional<uint64_t> facing;
    std::optional<proto::BetRange> range;
    uint64_t want;
  } cases[] = {
      {100, proto::BetRange{150, 600}, 250},
      {100, proto::BetRange{300, 600}, 300},
      {std::nullopt, proto::BetRange{20, 30}, 30},
      {0, std::nullopt, 40},
      {std::nullopt, std::nullopt, 40},
      {33, std::nullopt, 82},                       // 82.5 rounded down
      {100, proto::BetRange{400, 200}, 400},        // max below min: the min holds
      {UINT64_MAX, std::nullopt, UINT64_MAX},       // no wrap-around
  };
  for (const auto& c : cases) {
    proto::LegalSet l = legal_set(false, 10, c.range, c.facing);
    EXPECT_EQ(default_bet_amount(l), c.want) << c.facing.value_or(0);
  }
}

TEST_F(PacedQueue, TurnSetsTheDefaultBet) {
  report(hand_started(1));
  report(your_turn(legal_set(false, 100, proto::BetRange{150, 600}, 100)));
  frame();
  EXPECT_EQ(app.bet_amount, 40u);  // waits behind the hand start
  advance(450ms);
  frame();
  EXPECT_EQ(app.bet_amount, 250u);
}

TEST_F(PacedQueue, FeedbackToastsAndStoredVerdicts) {
  const struct {
    const char* verdict;
    std::optional<double> ev;
    std::optional<float> conf;
    char32_t stored;
    const char* toast;
    Rgba colour;
  } cases[] = {
      {"green", std::nullopt, 0.9f, U'g', "决策评价:A · 符合基线", palette::kGreen},
      {"green", 0.35, std::nullopt, U'g', "决策评价:A · 符合基线 · EV 损失 0.35bb", palette::kGreen},
      {"yellow", 1.0, 0.5f, U'y', "决策评价:B · 可优化 · EV 损失 1bb", palette::kAmber},
      {"GREEN", std::nullopt, std::nullopt, U'y', "决策评价:B · 可优化", palette::kAmber},
      {"red", 2.5, 0.3f, U'r', "决策评价:C · 显著偏离 · EV 损失 2.5bb", palette::kRed},
      {"red", 2.5, 0.29f, U'n', "决策评价:基准未覆盖 · 本题暂不评分", palette::kMuted},
  };
  for (const auto& c : cases) {
    game::reset_table(app.table, 6);
    app.table.decisions.clear();
    game::log_user_decision(app.table, legal_set(true, std::nullopt), game::DecisionKind::Check, 0);
    app.toasts.clear();
    apply_session_event(app, feedback(c.verdict, c.ev, c.conf));
    ASSERT_EQ(app.table.decisions.size(), 1u) << c.toast;
    EXPECT_EQ(app.table.decisions[0].verdict, c.stored) << c.toast;
    EXPECT_EQ(app.table.decisions[0].ev, c.ev) << c.toast;
    ASSERT_EQ(app.toasts.size(), 1u);
    EXPECT_EQ(app.toasts[0].text, c.toast);
    EXPECT_EQ(app.toasts[0].colour, c.colour) << c.toast;
  }
}

TEST_F(PacedQueue, FeedbackWithNoWaitingDecisionAppendsAnAutomaticOne) {
  apply_session_event(app, feedback("red", 1.5, 0.8f));
  ASSERT_EQ(app.table.decisions.size(), 1u);
  EXPECT_EQ(app.table.decisions[0].act_text, "超时自动行动");
  EXPECT_TRUE(app.table.decisions[0].is_auto);
}

TEST_F(PacedQueue, TimeoutNoteShapesTheNextToastWithinOneAndAHalfSeconds) {
  const struct {
    std::chrono::milliseconds after;
    const char* toast;
  } cases[] = {
      {1400ms, "超时自动弃牌 · 评价 C · EV 损失 2.5bb"},
      {1600ms, "决策评价:C · 显著偏离 · EV 损失 2.5bb"},
  };
  for (const auto& c : cases) {
    app.table.legal = legal_set(true, std::nullopt);
    app.turn_started = now();
    apply_session_event(app, SessionEvent{SessionEvent::TimeoutFired{"Fold"}});
    EXPECT_EQ(last_toast(), "行动超时:服务端已自动弃牌");
    EXPECT_EQ(app.toasts.back().colour, palette::kAmber);
    EXPECT_FALSE(app.table.legal);
    EXPECT_FALSE(app.turn_started);
    advance(c.after);
    apply_session_event(app, feedback("red", 2.5, std::nullopt));
    EXPECT_EQ(last_toast(), c.toast);
    EXPECT_FALSE(app.auto_action);  // taken either way
  }
  // A low-confidence grade in the time-out form, and a check.
  apply_session_event(app, SessionEvent{SessionEvent::TimeoutFired{"Check"}});
  EXPECT_EQ(last_toast(), "行动超时:服务端已自动过牌");
  apply_session_event(app, feedback("green", std::nullopt, 0.1f));
  EXPECT_EQ(last_toast(), "超时自动过牌 · 评价 —(未评分)");
  EXPECT_EQ(app.toasts.back().colour, palette::kMuted);
}

TEST_F(PacedQueue, ToastsOffKeepTheNoteAndStillGrade) {
  app.config.feedback_toasts = false;
  apply_session_event(app, SessionEvent{SessionEvent::TimeoutFired{"x"}});
  const size_t toasts = app.toasts.size();
  apply_session_event(app, feedback("green", 0.5, std::nullopt));
  EXPECT_EQ(app.toasts.size(), toasts);
  EXPECT_TRUE(app.auto_action);
  ASSERT_EQ(app.table.decisions.size(), 1u);
  EXPECT_EQ(app.table.decisions[0].verdict, U'g');
}

TEST_F(PacedQueue, DrillTakesTurnsAndTheFirstGradeAndDropsGameEvents) {
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  report(match_started("d1", true));
  report(hand_started(7));
  report(your_turn(legal_set(false, 40, proto::BetRange{80, 400}, 40)));
  frame();
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Drills));
  ASSERT_TRUE(app.drill && app.drill->asked_at);
  advance(450ms);
  frame();
  EXPECT_EQ(app.table.hand_no, 0u);  // never reaches the table model
  ASSERT_TRUE(app.drill->legal);
  EXPECT_EQ(app.bet_amount, 100u);
  EXPECT_FALSE(app.table.legal);

  apply_session_event(app, feedback("red", 3.0, 0.9f));
  EXPECT_TRUE(app.drill->graded);
  EXPECT_EQ(app.drill->verdict, 'r');
  EXPECT_EQ(app.drill->ev_loss_bb, 3.0);
  const size_t toasts = app.toasts.size();
  apply_session_event(app, feedback("green", 0.0, 0.9f));
  EXPECT_EQ(app.drill->verdict, 'r');  // the second grade changes nothing
  EXPECT_EQ(app.drill->ev_loss_bb, 3.0);
  EXPECT_EQ(app.toasts.size(), toasts + 1);  // but still toasts
  EXPECT_TRUE(app.table.decisions.empty());

  // Once answered, later turns leave the drill's offer and the bet as they were.
  app.drill->legal.reset();
  report(your_turn(legal_set(true, std::nullopt)));
  frame();
  advance(1ms);
  frame();
  EXPECT_FALSE(app.drill->legal);
  EXPECT_EQ(app.bet_amount, 100u);
}

TEST_F(PacedQueue, LowConfidenceDrillGradeStoresNoVerdict) {
  start_drill_session(app, "turn", std::nullopt, std::nullopt);
  apply_session_event(app, feedback("green", 0.2, 0.1f));
  ASSERT_TRUE(app.drill);
  EXPECT_TRUE(app.drill->graded);
  EXPECT_FALSE(app.drill->verdict);
  EXPECT_EQ(app.drill->ev_loss_bb, 0.2);
}

TEST_F(PacedQueue, DrillAfterAFinishedMatchIsGradedOnItsPanel) {
  game::log_user_decision(app.table, legal_set(true, std::nullopt), game::DecisionKind::Check, 0);
  apply_session_event(app, feedback("green", 0.0, 0.9f));
  finish_session(app);
  ASSERT_TRUE(app.table.ended);
  const auto decisions_before = app.table.decisions;

  start_drill_session(app, "river", std::nullopt, std::nullopt);
  apply_session_event(app, feedback("yellow", 1.2, 0.8f));
  ASSERT_TRUE(app.drill);
  EXPECT_TRUE(app.drill->graded);
  EXPECT_EQ(app.drill->verdict, 'y');
  EXPECT_EQ(app.table.decisions, decisions_before);  // the old match's records stay clean
}

TEST_F(PacedQueue, GradeWithoutAnyTableIsDropped) {
  app.table = game::TableModel{};
  apply_session_event(app, feedback("green", 0.0, std::nullopt));
  EXPECT_TRUE(app.table.decisions.empty());
  EXPECT_EQ(last_toast(), "决策评价:A · 符合基线 · EV 损失 0bb");
}

TEST_F(PacedQueue, Rejections) {
  app.table.legal = legal_set(true, std::nullopt);
  app.turn_started = now();
  apply_session_event(app, SessionEvent{SessionEvent::ActionRejected{"not_your_turn", legal_set(true, 5)}});
  EXPECT_FALSE(app.table.legal);
  EXPECT_FALSE(app.turn_started);
  EXPECT_EQ(app.table.status, "等待其他玩家行动…");
  EXPECT_EQ(last_toast(), "动作未生效:当前不在你的行动回合");
  EXPECT_EQ(app.toasts.back().colour, palette::kAmber);

  app.turn_started = now();
  app.bet_amount = 123;
  const proto::LegalSet offered = legal_set(false, 40, proto::BetRange{80, 400}, 40);
  apply_session_event(app, SessionEvent{SessionEvent::ActionRejected{"illegal_amount", offered}});
  EXPECT_EQ(last_toast(), "动作被拒:illegal_amount");
  EXPECT_EQ(app.toasts.back().colour, palette::kRed);
  EXPECT_EQ(app.table.legal, offered);
  EXPECT_TRUE(app.turn_started);
  EXPECT_EQ(app.bet_amount, 123u);
  EXPECT_TRUE(commands_of(0).empty());  // nothing is resent
}

TEST(PacedQueueRules, ServerErrorMessages) {
  const struct {
    const char* code;
    std::optional<std::string> detail;
    const char* want;
  } cases[] = {
      {"maintenance", "维护至 22:00", "系统维护中,请稍后再来(维护至 22:00)"},
      {"maintenance", "", "系统维护中,请稍后再来"},
      {"maintenance", "系统维护中,请稍后再来", "系统维护中,请稍后再来"},
      {"banned", std::nullopt, "账号已被停用"},
      {"version_mismatch", std::nullopt, "协议版本不匹配(服务端 v1)"},
      {"scene_unavailable", std::nullopt, "排题未命中,请重试"},
      {"Banned", std::nullopt, "Banned"},
      {"weird", "x", "weird(x)"},
  };
  for (const auto& c : cases) EXPECT_EQ(server_error_message(c.code, c.detail), c.want) << c.code;
}

TEST_F(PacedQueue, ServerErrorBeforeTheFirstHandStopsTheSession) {
  apply_session_event(app, server_error("maintenance", "维护至 22:00"));
  EXPECT_EQ(last_toast(), "服务端:系统维护中,请稍后再来(维护至 22:00)");
  EXPECT_EQ(app.toasts.back().colour, palette::kRed);
  EXPECT_EQ(app.last_start_error, "系统维护中,请稍后再来(维护至 22:00)");
  EXPECT_FALSE(app.session);
  EXPECT_EQ(app.page, shell::Page::home());
  const auto cmds = commands_of(0);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0], SessionCommand::disconnect());
}

// Errors of a session under way are no failed start: the training centre
// does not name them once the session is over.
TEST_F(PacedQueue, ServerErrorAfterAHandOrOfAnotherKindOnlyToasts) {
  apply_session_event(app, server_error("seq_gap"));
  EXPECT_TRUE(app.session);
  EXPECT_EQ(last_toast(), "服务端:动作序号跳跃");
  app.table.hand_no = 1;
  apply_session_event(app, server_error("maintenance"));
  EXPECT_TRUE(app.session);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
  EXPECT_FALSE(app.last_start_error);
  // A refused start is one.
  apply_session_event(app, SessionEvent{SessionEvent::ServerError{"internal", "排桌失败",
                                                                  SessionEvent::ServerError::Refused::Start}});
  EXPECT_EQ(app.last_start_error, "服务端内部错误(排桌失败)");
}

TEST_F(PacedQueue, BannedDuringADrillEndsTheDrill) {
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  apply_session_event(app, server_error("banned"));
  EXPECT_FALSE(app.drill);
  EXPECT_FALSE(app.session);
  EXPECT_EQ(app.page, shell::Page::home());
}

TEST_F(PacedQueue, ConnectionStates) {
  EXPECT_FALSE(app.conn_state);
  apply_session_event(app, SessionEvent{SessionEvent::Status{ConnState::Connected}});
  EXPECT_EQ(app.conn_state, ConnState::Connected);
  EXPECT_TRUE(app.toasts.empty());
  for (int i = 0; i < 2; ++i) {
    apply_session_event(app, SessionEvent{SessionEvent::Status{ConnState::Resumed}});
    EXPECT_EQ(last_toast(), "已重连,会话已恢复 √");
  }
  EXPECT_EQ(app.toasts.size(), 2u);
  apply_session_event(app, SessionEvent{SessionEvent::Fatal{"连接失败"}});
  EXPECT_EQ(last_toast(), "连接断开:连接失败");
  EXPECT_EQ(app.conn_state, ConnState::Closed);
  EXPECT_TRUE(app.session);  // kept until the session is stopped or finished
  apply_session_event(app, SessionEvent{SessionEvent::SessionEnded{}});
  EXPECT_TRUE(app.session);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
}

// Turns offered before a drop are void once the connection is lost or
// resumed; only the offers that come after count.
TEST_F(PacedQueue, ADropWithdrawsTheTurnsOfferedBeforeIt) {
  const proto::LegalSet old_offer = legal_set(false, 20);
  const proto::LegalSet new_offer = legal_set(true, std::nullopt, proto::BetRange{40, 2000});
  for (ConnState state : {ConnState::Reconnecting, ConnState::Resumed}) {
    SCOPED_TRACE(static_cast<int>(state));
    app.paced.clear();
    app.table.legal = old_offer;  // offered and shown
    app.table.to_act = 0;
    app.turn_started = now();
    report(hand_started(1));
    report(your_turn(old_offer));  // still waiting behind the hand start
    frame();
    ASSERT_EQ(app.paced.size(), 2u);
    report(SessionEvent{SessionEvent::Status{state}});
    frame();
    ASSERT_EQ(app.paced.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SessionEvent::Game>(app.paced.front().event.data));
    EXPECT_FALSE(app.table.legal);
    EXPECT_EQ(app.table.to_act, -1);  // the seat's "轮到你行动" goes with the offer
    EXPECT_FALSE(app.turn_started);
    report(your_turn(new_offer));
    advance(450ms);
    frame();
    EXPECT_EQ(app.table.hand_no, 1u);
    EXPECT_EQ(app.table.legal, new_offer);
    EXPECT_EQ(app.turn_started, now());
  }
  // Other states leave an offer alone.
  for (ConnState state : {ConnState::Connecting, ConnState::Connected}) {
    report(your_turn(old_offer));
    frame();
    report(SessionEvent{SessionEvent::Status{state}});
    frame();
    EXPECT_EQ(app.table.legal, old_offer);
  }
  // Another seat's turn stays marked.
  app.table.to_act = 3;
  report(SessionEvent{SessionEvent::Status{ConnState::Reconnecting}});
  frame();
  EXPECT_EQ(app.table.to_act, 3);
}

// A turn still queued when the service answers it, by its clock
// ("timeout_fired") or by taking an action of the player's seat, is never
// offered: shown, a key would act on whatever turn the service offers next.
// A turn offered after the answer is offered as usual.
TEST_F(PacedQueue, ATurnTheServiceAnsweredWhileItWaitedIsNeverOffered) {
  const proto::LegalSet answered = legal_set(true, std::nullopt);
  const proto::LegalSet next = legal_set(false, 40);
  const struct Case {
    const char* name;
    SessionEvent answer;
  } cases[] = {
      {"the clock", SessionEvent{SessionEvent::TimeoutFired{"Check"}}},
      {"the player's action", action_taken(1, 0, TableAction::check(), 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_table_game(app, 2);
    report(hand_started(1));
    report(your_turn(answered));  // waits behind the hand start
    report(c.answer);
    frame();
    EXPECT_FALSE(turn_queued());
    advance(5s);
    frame();
    EXPECT_EQ(app.table.hand_no, 1u);
    EXPECT_FALSE(app.table.legal);
    EXPECT_FALSE(app.turn_started);
    EXPECT_TRUE(app.paced.empty());
    report(action_taken(1, 1, TableAction::raise_to(60), 60));
    report(your_turn(next));
    frame();
    advance(1s);
    frame();
    EXPECT_EQ(app.table.legal, next);
  }
  // An opponent's action leaves a waiting turn alone.
  start_table_game(app, 2);
  report(hand_started(1));
  report(your_turn(answered));
  report(action_taken(1, 1, TableAction::call(), 0));
  frame();
  EXPECT_TRUE(turn_queued());
}

// The record of an action the service never took goes when, after a resume,
// the same turn is offered again; one it did take (replayed before the offer)
// stays and keeps its grade. A later time-out then gets a record of its own.
TEST_F(PacedQueue, AResumeOfferingTheSameTurnAgainDropsTheUntakenDecision) {
  const proto::LegalSet offer = legal_set(false, 20);
  // A new match whose first turn is shown and called.
  auto call_first_turn = [&] {
    start_match_on_players_turn(6, offer);
    ASSERT_TRUE(app.table.legal);
    take_table_decision(app, offer, game::DecisionKind::Call);
  };
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "taken before the drop" : "never taken");
    call_first_turn();
    ASSERT_EQ(app.table.decisions.size(), 1u);
    report(SessionEvent{SessionEvent::Status{ConnState::Reconnecting}});
    report(SessionEvent{SessionEvent::Status{ConnState::Resumed}});
    if (taken) {
      // The replay: the player's call and its grade, a fold and the next hand's offer.
      report(action_taken(1, 0, TableAction::call(), 40));
      report(feedback("yellow", 1.0, 0.9f));
      report(action_taken(1, 1, TableAction::fold(), 40));
      report(hand_ended(1, {{0, 40}}));
      report(hand_started(2));
    }
    report(your_turn(offer));
    frame();
    advance(5s);
    frame();
    ASSERT_TRUE(app.table.legal);
    EXPECT_EQ(app.table.decisions.size(), taken ? 1u : 0u);
    take_table_decision(app, offer, game::DecisionKind::Check);
    report(feedback("green", 0.0, 0.9f));
    // The next turn runs out on the service's clock.
    report(action_taken(app.table.hand_no, 0, TableAction::check(), 40));
    report(your_turn(offer));
    report(SessionEvent{SessionEvent::TimeoutFired{"Fold"}});
    report(feedback("red", 2.5, 0.9f));
    frame();
    const auto& d = app.table.decisions;
    ASSERT_EQ(d.size(), taken ? 3u : 2u);
    if (taken) {
      EXPECT_EQ(d[0].act_text, "跟注 20");
      EXPECT_EQ(d[0].verdict, U'y');
    }
    const auto& checked = d[d.size() - 2];
    EXPECT_EQ(checked.act_text, "过牌");
    EXPECT_EQ(checked.verdict, U'g');
    EXPECT_EQ(d.back().act_text, "超时自动行动");
    EXPECT_TRUE(d.back().is_auto);
    EXPECT_EQ(d.back().verdict, U'r');
    EXPECT_EQ(d.back().ev, 2.5);
  }
  // Without a resume a turn offered again takes nothing away.
  call_first_turn();
  report(your_turn(offer));
  frame();
  EXPECT_EQ(app.table.decisions.size(), 1u);
}

// The time-out mark: set by "timeout_fired" at the table, never in a drill;
// forgotten when a session starts, at a reconnection (the grade is lost with
// the connection) and when the player's decision is logged.
TEST_F(PacedQueue, TimeOutMarkIsForgottenWhenItsGradeCannotCome) {
  const proto::LegalSet offer = legal_set(false, 20);
  auto status = [&](ConnState s) {
    report(SessionEvent{SessionEvent::Status{s}});
    frame();
  };
  const struct Case {
    const char* name;
    std::function<void()> step;
  } cases[] = {
      {"a match start", [&] { start_table_game(app, 6); }},
      {"a drill start", [&] { start_drill_session(app, "flop", std::nullopt, std::nullopt); }},
      {"reconnecting", [&] { status(ConnState::Reconnecting); }},
      {"resumed", [&] { status(ConnState::Resumed); }},
      {"a decision logged", [&] { take_table_decision(app, offer, game::DecisionKind::Call); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_match_on_players_turn(6, offer);
    report(SessionEvent{SessionEvent::TimeoutFired{"Fold"}});
    frame();
    EXPECT_TRUE(app.table.timeout_grade_due);
    c.step();
    EXPECT_FALSE(app.table.timeout_grade_due);
  }
  // A drill's time-out marks nothing at the table, and its grade goes to the drill.
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  report(SessionEvent{SessionEvent::TimeoutFired{"Fold"}});
  frame();
  EXPECT_FALSE(app.table.timeout_grade_due);
}

// A refused action (any code) was never taken: its record goes, and an answer
// to the set offered again is the only record. During a drill the table is
// left alone.
TEST_F(PacedQueue, ARefusedActionLeavesNoRecord) {
  const proto::LegalSet offer = legal_set(false, 20, proto::BetRange{40, 400}, 20);
  for (const char* code : {"not_your_turn", "illegal_amount", "illegal_action", "something_new"}) {
    SCOPED_TRACE(code);
    start_match_on_players_turn(6, offer);
    take_table_decision(app, offer, game::DecisionKind::BetOrRaise);
    ASSERT_EQ(app.table.decisions.size(), 1u);
    report(SessionEvent{SessionEvent::ActionRejected{code, offer}});
    frame();
    EXPECT_TRUE(app.table.decisions.empty());
    take_table_decision(app, offer, game::DecisionKind::Call);
    report(feedback("green", 0.0, 0.9f));
    frame();
    ASSERT_EQ(app.table.decisions.size(), 1u);
    EXPECT_EQ(app.table.decisions[0].act_text, "跟注 20");
    EXPECT_EQ(app.table.decisions[0].verdict, U'g');
  }
  start_match_on_players_turn(6, offer);
  take_table_decision(app, offer, game::DecisionKind::Call);
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  report(SessionEvent{SessionEvent::ActionRejected{"not_your_turn", std::nullopt}});
  frame();
  EXPECT_EQ(app.table.decisions.size(), 1u);
}

// An action that never reached the service is no decision: its record goes,
// a graded one stays, and a drill forgets an answer not yet graded.
TEST_F(PacedQueue, AnActionThatNeverReachedTheServiceLeavesNoRecord) {
  const proto::LegalSet offer = legal_set(false, 20, proto::BetRange{40, 400}, 20);
  const SessionEvent voided{SessionEvent::ActionsVoided{1}};
  start_match_on_players_turn(6, offer);
  take_table_decision(app, offer, game::DecisionKind::Call);
  ASSERT_EQ(app.table.decisions.size(), 1u);
  report(voided);
  frame();
  EXPECT_TRUE(app.table.decisions.empty());

  take_table_decision(app, offer, game::DecisionKind::Call);
  report(feedback("green", 0.0, 0.9f));
  report(voided);
  frame();
  ASSERT_EQ(app.table.decisions.size(), 1u);
  EXPECT_EQ(app.table.decisions[0].verdict, U'g');

  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  app.drill->answer = "跟注 20";
  report(voided);
  frame();
  EXPECT_FALSE(app.drill->answer);
  EXPECT_EQ(app.table.decisions.size(), 1u);  // the old match's records are not the drill's
  app.drill->answer = "跟注 20";
  report(feedback("red", 2.0, 0.9f));
  report(voided);
  frame();
  EXPECT_EQ(app.drill->answer, "跟注 20");  // graded: the service had it
}

// A late check that the service takes for the player's next turn in the same
// hand (after its automatic check the hand came back to the player): the
// record stays through the automatic check and takes that turn's grade; the
// automatic check's grade has its own record.
TEST_F(PacedQueue, ALateCheckTakenOnTheNextTurnIsGradedAsThatTurn) {
  const proto::LegalSet offer = legal_set(true, std::nullopt);
  start_match_on_players_turn(2, offer);
  take_table_decision(app, offer, game::DecisionKind::Check);
  report(SessionEvent{SessionEvent::TimeoutFired{"Check"}});
  report(action_taken(1, 0, TableAction::check(), 40));
  report(feedback("yellow", 0.8, 0.9f));
  report(action_taken(1, 1, TableAction::check(), 40));
  report(your_turn(offer));
  report(action_taken(1, 0, TableAction::check(), 40));  // the late check, on this turn
  report(feedback("green", 0.0, 0.9f));
  frame();
  advance(5s);
  frame();
  const auto& d = app.table.decisions;
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].act_text, "过牌");
  EXPECT_FALSE(d[0].is_auto);
  EXPECT_EQ(d[0].verdict, U'g');
  EXPECT_TRUE(d[1].is_auto);
  EXPECT_EQ(d[1].verdict, U'y');
  EXPECT_FALSE(app.table.unapplied_decision);
}

// The turn clock counts from the turn's receipt by the session thread, not
// from when the paced queue shows it: shown behind the events before it, it
// has run for as long as they were paced. A turn with no receipt counts from
// when it was drained.
TEST_F(PacedQueue, TheTurnClockCountsFromTheTurnsReceipt) {
  const proto::LegalSet offer = legal_set(false, 20);
  for (const bool stamped : {true, false}) {
    SCOPED_TRACE(stamped ? "stamped" : "no receipt");
    start_table_game(app, 6);
    const Instant received = now();
    SessionEvent turn = your_turn(offer);
    if (stamped) turn.received = received;
    report(hand_started(1));
    report(action_taken(1, 3, TableAction::call(), 30));
    report(turn);
    advance(800ms);  // drained a while after it came
    frame();
    const Instant drained = now();
    EXPECT_FALSE(app.table.legal);
    advance(2s);  // 450 ms and 560 ms of pacing
    frame();
    ASSERT_TRUE(app.table.legal);
    ASSERT_TRUE(app.turn_started);
    EXPECT_EQ(*app.turn_started, stamped ? received : drained);
    EXPECT_EQ(turn_clock_view(elapsed_ms(*app.turn_started, now()), 30000).text,
              stamped ? "剩余 27 秒" : "剩余 28 秒");
  }
}

// A turn offered again (after a resume) is the same turn when no game event
// came between and the set is the same: its clock keeps the first offer's
// start, as the service's does. Otherwise the clock starts at the new offer.
TEST_F(PacedQueue, ATurnOfferedAgainKeepsItsStartOnlyWhenItIsTheSameTurn) {
  const proto::LegalSet offer = legal_set(false, 20);
  const struct Case {
    const char* name;
    std::vector<SessionEvent> between;
    proto::LegalSet again;
    bool same;
  } cases[] = {
      {"the same turn", {}, offer, true},
      {"an action between", {action_taken(1, 3, TableAction::raise_to(80), 120)}, legal_set(false, 60), false},
      {"the same set after an action", {action_taken(1, 3, TableAction::call(), 60)}, offer, false},
      {"another set", {}, legal_set(true, std::nullopt), false},
      {"the clock answered between", {SessionEvent{SessionEvent::TimeoutFired{"Fold"}}}, offer, false},
      {"a new match between", {match_started("m-2")}, offer, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_table_game(app, 6);
    const Instant first = now();
    SessionEvent turn = your_turn(offer);
    turn.received = first;
    report(hand_started(1));
    report(turn);
    frame();
    advance(1s);
    frame();
    ASSERT_EQ(app.turn_started, first);
    advance(2s);  // the connection drops and is made again
    report(SessionEvent{SessionEvent::Status{ConnState::Reconnecting}});
    report(SessionEvent{SessionEvent::Status{ConnState::Resumed}});
    for (const auto& e : c.between) report(e);
    const Instant again_at = now();
    SessionEvent again = your_turn(c.again);
    again.received = again_at;
    report(again);
    frame();
    advance(1s);
    frame();
    ASSERT_TRUE(app.table.legal);
    EXPECT_EQ(app.turn_started, c.same ? first : again_at);
  }
}

// The service's clock answered the turn on screen during an outage and
// offered the next one, which is sent again after the resume's replay: its
// clock counts from the service's offer, as long before its receipt as it had
// run on the service's clock, unless that is more than the clock has.
TEST_F(PacedQueue, ATurnOfferedAgainAfterAReplayCountsFromTheServicesOffer) {
  const struct Case {
    const char* name;
    std::optional<uint64_t> already_run_ms;
    std::chrono::milliseconds back;
    const char* left;  // at the first frame that shows it
  } cases[] = {
      {"run 3.5 s", 3500, 3500ms, "剩余 10 秒"},
      {"not told", std::nullopt, 0ms, "剩余 14 秒"},
      {"more than the clock has", 15001, 0ms, "剩余 14 秒"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_table_game(app, 6);
    report(SessionEvent{SessionEvent::ActionTimeout{15000}});
    report(hand_started(1));
    report(your_turn(legal_set(true, std::nullopt)));
    frame();
    advance(1s);
    frame();
    ASSERT_TRUE(app.table.legal);
    advance(14s);  // the connection drops with a second left
    report(SessionEvent{SessionEvent::Status{ConnState::Reconnecting}});
    frame();
    advance(4500ms);  // the service's clock checks and offers the next turn meanwhile
    report(SessionEvent{SessionEvent::Status{ConnState::Resumed}});
    report(action_taken(1, 0, TableAction::check(), 30));
    report(action_taken(1, 3, TableAction::bet_to(40), 70));
    SessionEvent again = your_turn(legal_set(false, 40));
    std::get<SessionEvent::YourTurn>(again.data).already_run_ms = c.already_run_ms;
    const Instant received = now();
    again.received = received;
    report(again);
    frame();
    advance(1120ms);  // the two replayed actions
    frame();
    ASSERT_TRUE(app.table.legal);
    ASSERT_TRUE(app.turn_started);
    EXPECT_EQ(*app.turn_started, received - c.back);
    EXPECT_EQ(turn_clock_view(elapsed_ms(*app.turn_started, now()), app.action_timeout_ms).text, c.left);
  }
}

// The player's action never reached the service, whose clock acted instead
// ("timeout_fired" lost with the connection): the service's action, replayed
// after the resume, is the waiting record's act, marked as the clock's, and
// the grade that follows it is that record's, from the moment it arrives. An
// action equal to the record's leaves the record the player's.
TEST_F(PacedQueue, TheServicesOwnActionInPlaceOfTheRecordedOneIsTheRecords) {
  const proto::LegalSet facing = legal_set(false, 20, proto::BetRange{60, 2000}, 20);
  const proto::LegalSet free = legal_set(true, std::nullopt, proto::BetRange{40, 2000});
  const struct Case {
    const char* name;
    proto::LegalSet offer;
    game::DecisionKind kind;
    TableAction taken;
    const char* act;
    bool is_auto;
  } cases[] = {
      {"a call, folded", facing, game::DecisionKind::Call, TableAction::fold(), "弃牌", true},
      {"a bet, checked", free, game::DecisionKind::BetOrRaise, TableAction::check(), "过牌", true},
      {"a raise of another amount", facing, game::DecisionKind::BetOrRaise, TableAction::raise_to(80), "加注至 80", true},
      {"a call taken", facing, game::DecisionKind::Call, TableAction::call(), "跟注 20", false},
      {"a raise taken", facing, game::DecisionKind::BetOrRaise, TableAction::raise_to(60), "加注至 60", false},
      {"a call with nothing to call, checked", free, game::DecisionKind::Call, TableAction::check(), "过牌", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_match_on_players_turn(6, c.offer);
    app.bet_amount = 60;
    take_table_decision(app, c.offer, c.kind);
    ASSERT_EQ(app.table.decisions.size(), 1u);
    report(SessionEvent{SessionEvent::Status{ConnState::Reconnecting}});
    report(SessionEvent{SessionEvent::Status{ConnState::Resumed}});
    report(action_taken(1, 0, c.taken, 60));
    report(feedback("red", 2.5, 0.9f));
    frame();
    for (int applied = 0; applied < 2; ++applied) {
      const auto& d = app.table.decisions;
      ASSERT_EQ(d.size(), 1u);
      EXPECT_EQ(d[0].act_text, c.act);
      EXPECT_EQ(d[0].is_auto, c.is_auto);
      EXPECT_EQ(d[0].verdict, U'r');
      EXPECT_EQ(d[0].ev, 2.5);
      advance(5s);  // the action is applied: nothing changes
      frame();
    }
  }
}

// A drill reads the service's action for the player's seat as it arrives
// (its grade comes at once after it): when the service took none of the
// answers sent, the answer is its own and reads as the clock's; when it took
// one, the answer is that one.
TEST_F(PacedQueue, ADrillsAnswerIsTheOneTheServiceTook) {
  const proto::LegalSet facing = legal_set(false, 40, proto::BetRange{100, 2000}, 40);
  const proto::LegalSet free = legal_set(true, std::nullopt, proto::BetRange{40, 2000});
  const DrillAnswer call = drill_call_answer(40);
  const DrillAnswer check = drill_call_answer(0);
  const DrillAnswer fold{TableAction::fold(), "弃牌"};
  const DrillAnswer bet{TableAction::bet_to(100), "下注 100"};
  const DrillAnswer call_free{TableAction::call(), "Call"};  // the panel's call with nothing to call
  const struct Case {
    const char* name;
    proto::LegalSet offer;
    std::vector<DrillAnswer> answers;
    TableAction taken;
    const char* line;
  } cases[] = {
      {"a call, folded", facing, {call}, TableAction::fold(), "超时自动弃牌"},
      {"a bet, checked", free, {bet}, TableAction::check(), "超时自动过牌"},
      {"a fold, called", facing, {fold}, TableAction::call(), "超时自动行动"},
      {"no answer, folded", facing, {}, TableAction::fold(), "超时自动弃牌"},
      {"a call taken", facing, {call}, TableAction::call(), "你选择了:跟注 40"},
      {"a check taken", free, {check}, TableAction::check(), "你选择了:过牌"},
      {"a call with nothing to call, checked", free, {call_free}, TableAction::check(), "你选择了:Call"},
      {"the first of two taken", facing, {call, fold}, TableAction::call(), "你选择了:跟注 40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_drill_session(app, "river", std::nullopt, std::nullopt);
    report(SessionEvent{SessionEvent::Status{ConnState::Connected}});
    report(match_started("d-1", true));
    report(your_turn(c.offer));
    frame();
    ASSERT_TRUE(app.drill && app.drill->legal);
    for (const auto& a : c.answers) {
      DrillState copy = *app.drill;
      answer_drill(app, copy, a);
      app.drill = copy;
    }
    report(action_taken(1, 0, c.taken, 0));
    report(feedback("green", 0.5, 0.9f));
    frame();
    ASSERT_TRUE(app.drill->graded);
    EXPECT_EQ(table_answer_line(*app.drill), std::string(c.line) + " · EV 损失 0.5bb");
    advance(5s);  // the event's own time: discarded
    frame();
    EXPECT_EQ(table_answer_line(*app.drill), std::string(c.line) + " · EV 损失 0.5bb");
  }
}

class ServiceEndsTheMatch : public PacedQueue {
 protected:
  void end_by_service() { report(SessionEvent{SessionEvent::SessionEnded{}}); }
  size_t saved_files() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(sessions_folder(), ec)) n += e.is_regular_file();
    return n;
  }
  bool finished() const { return app.table.ended && !app.session && app.page == shell::Page::of(shell::PageKind::Summary); }
  // The first hand dealt and played out, its result shown.
  void play_first_hand() {
    report(hand_started(1));
    report(hand_ended(1, {{1, 30}}));
    frame();
    advance(2s);
    frame();
    ASSERT_TRUE(app.table.hand_result);
  }
};

TEST_F(ServiceEndsTheMatch, AnsweringTheNextDealItFinishesAtOnce) {
  play_first_hand();
  game::mark_deal_requested(app.table);  // "继续": the service answers "session_ended"
  end_by_service();
  frame();
  EXPECT_TRUE(finished());
  ASSERT_TRUE(app.summary);
  EXPECT_EQ(app.hand_log.size(), 1u);
  EXPECT_EQ(saved_files(), 1u);
  const auto cmds = commands_of(0);
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back(), SessionCommand::end_session());
  // Once: a late repeat changes nothing.
  end_by_service();
  frame();
  EXPECT_EQ(saved_files(), 1u);
}

TEST_F(ServiceEndsTheMatch, WhatIsQueuedIsAppliedFirst) {
  report(hand_started(1));
  report(hand_ended(1, {{0, 30}}));
  end_by_service();
  frame();  // nothing was due yet
  EXPECT_TRUE(finished());
  EXPECT_EQ(app.table.hand_no, 1u);
  ASSERT_EQ(app.hand_log.size(), 1u);
  EXPECT_EQ(app.hand_log[0].hand_no, 1u);
  EXPECT_EQ(saved_files(), 1u);
}

TEST_F(ServiceEndsTheMatch, DuringAHandItWaitsForTheHandsEnd) {
  report(hand_started(1));
  end_by_service();
  frame();
  EXPECT_FALSE(finished());
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
  EXPECT_EQ(saved_files(), 0u);
  report(hand_ended(1));
  frame();
  EXPECT_FALSE(finished());  // paced like any other end of a hand
  advance(950ms);
  frame();
  EXPECT_TRUE(finished());
  EXPECT_EQ(app.hand_log.size(), 1u);
  EXPECT_EQ(saved_files(), 1u);
}

TEST_F(ServiceEndsTheMatch, AConnectionThatEndsFirstLeavesTheTable) {
  report(hand_started(1));
  end_by_service();
  report(SessionEvent{SessionEvent::Fatal{"连接已断开"}});
  frame();
  advance(5s);
  frame();
  EXPECT_FALSE(finished());
  EXPECT_TRUE(app.session);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
  EXPECT_EQ(saved_files(), 0u);
}

TEST_F(ServiceEndsTheMatch, ADrillIsLeftAsItIs) {
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  app.page = shell::Page::of(shell::PageKind::Drills);
  end_by_service();
  frame();
  EXPECT_TRUE(app.session);
  EXPECT_TRUE(app.drill);
  EXPECT_FALSE(app.summary);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Drills));
  EXPECT_EQ(saved_files(), 0u);
}

TEST_F(ServiceEndsTheMatch, TheSelfTestRunGoesOnToItsPageWalk) {
  app.smoke = true;
  play_first_hand();
  game::mark_deal_requested(app.table);
  end_by_service();
  ::testing::internal::CaptureStderr();
  frame();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[smoke] 打满 1 手,生成小结\n");
  EXPECT_TRUE(finished());
  EXPECT_EQ(app.smoke_finished_at, now());
}

TEST_F(PacedQueue, MatchStartedAndTimeLimit) {
  app.page = shell::Page::home();
  apply_session_event(app, match_started("m-42"));
  EXPECT_EQ(app.table.match_id, "m-42");
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
  EXPECT_EQ(app.table.status, "已连接,等待发牌…");
  apply_session_event(app, SessionEvent{SessionEvent::ActionTimeout{15000}});
  EXPECT_EQ(app.action_timeout_ms, 15000u);
}

TEST_F(PacedQueue, DrillMatchStartedKeepsOrReplacesTheStreetAndScene) {
  start_drill_session(app, "flop", "sc1", "标签");
  proto::SessionEvent ev = match_started("ignored", true);
  std::get<SessionEvent::MatchStarted>(ev.data).street = "turn";
  apply_session_event(app, ev);
  EXPECT_EQ(app.drill->street, "turn");
  EXPECT_FALSE(app.drill->scene);
  EXPECT_NE(app.table.match_id, "ignored");
  apply_session_event(app, match_started("again", true));
  EXPECT_EQ(app.drill->street, "turn");
}

TEST_F(PacedQueue, PotMismatchWritesOneLine) {
  report(hand_started(1, 0));
  report(action_taken(1, 1, TableAction::call(), 999));
  frame();
  advance(2s);
  ::testing::internal::CaptureStderr();
  frame();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[联调] pot 不一致:本地 "), std::string::npos) << err;
  EXPECT_NE(err.find(" vs 服务端 999 (hand=1 street=0 board=0 bets=[("), std::string::npos) << err;
  EXPECT_NE(err.find("] inv=[("), std::string::npos) << err;
  EXPECT_EQ(err.back(), '\n');
}

}  // namespace
}  // namespace app::practice
