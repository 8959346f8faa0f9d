#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "game/decision_log.h"
#include "game/saved_session.h"
#include "game/summary.h"
#include "game/table_model.h"

using game::DecisionKind;
using game::TableModel;

namespace {
TableModel seated() {
  TableModel t;
  game::reset_table(t, 2);
  game::apply_game_event(t, proto::GameEvent{proto::HandStarted{4, 1, {{1, 10}, {0, 20}}}});
  t.seats[0].hole = {proto::CardCode{51}, std::nullopt};
  t.seats[0].stack = 1000;
  t.seats[0].bet = 20;
  return t;
}
}  // namespace

TEST(DecisionLog, ActTexts) {
  proto::LegalSet none;
  proto::LegalSet call0;
  call0.call_amt = 0;
  proto::LegalSet call40;
  call40.call_amt = 40;
  call40.facing = 60;
  struct Case {
    proto::LegalSet legal;
    DecisionKind kind;
    uint64_t amount;
    const char* text;
    uint64_t to_call;
  } cases[] = {
      {none, DecisionKind::Fold, 0, "弃牌", 0},
      {none, DecisionKind::Check, 0, "过牌", 0},
      {none, DecisionKind::Call, 0, "过牌", 0},
      {call0, DecisionKind::Call, 0, "过牌", 0},
      {call40, DecisionKind::Call, 0, "跟注 40", 40},
      {call40, DecisionKind::BetOrRaise, 1020, "全下", 40},
      {call40, DecisionKind::BetOrRaise, 5000, "全下", 40},
      {call40, DecisionKind::BetOrRaise, 1019, "加注至 1019", 40},
      {none, DecisionKind::BetOrRaise, 1019, "下注 1019", 0},
      {call0, DecisionKind::BetOrRaise, 60, "下注 60", 0},
  };
  for (auto& c : cases) {
    TableModel t = seated();
    t.legal = c.legal;
    t.to_act = 0;
    game::log_user_decision(t, c.legal, c.kind, c.amount);
    ASSERT_EQ(t.decisions.size(), 1u);
    const auto& d = t.decisions[0];
    EXPECT_EQ(d.act_text, c.text);
    EXPECT_EQ(d.to_call, c.to_call) << c.text;
    EXPECT_EQ(d.hand_no, 4u);
    EXPECT_EQ(d.street_name, "翻前");
    EXPECT_EQ(d.pos, "BB");
    EXPECT_EQ(d.hole_str, "A♣");
    EXPECT_EQ(d.board_str, "");
    EXPECT_FALSE(d.verdict.has_value());
    EXPECT_FALSE(d.is_auto);
    EXPECT_FALSE(t.legal.has_value());
    EXPECT_EQ(t.to_act, -1);
  }
}

TEST(DecisionLog, FeedbackFillsNewestWaiting) {
  TableModel t = seated();
  proto::LegalSet legal;
  game::log_user_decision(t, legal, DecisionKind::Check, 0);
  game::log_user_decision(t, legal, DecisionKind::Fold, 0);
  game::apply_decision_feedback(t, 'g', 0.4, 0.8f);
  EXPECT_FALSE(t.decisions[0].verdict.has_value());
  EXPECT_EQ(t.decisions[1].verdict, 'g');
  EXPECT_EQ(t.decisions[1].ev, 0.4);
  EXPECT_EQ(t.decisions[1].confidence, 0.8f);

  game::apply_decision_feedback(t, 'n', std::nullopt, 0.1f);
  EXPECT_EQ(t.decisions[0].verdict, 'n');
  EXPECT_FALSE(t.decisions[0].ev.has_value());

  // No waiting record left: a time-out record.
  t.street = 2;
  t.board = {0, 1, 2, 3};
  game::apply_decision_feedback(t, 'r', 2.5, std::nullopt);
  ASSERT_EQ(t.decisions.size(), 3u);
  const auto& a = t.decisions[2];
  EXPECT_EQ(a.act_text, "超时自动行动");
  EXPECT_TRUE(a.is_auto);
  EXPECT_EQ(a.to_call, 0u);
  EXPECT_EQ(a.street, 2u);
  EXPECT_EQ(a.street_name, "转牌");
  EXPECT_EQ(a.board_str, "2♠ 2♥ 2♦ 2♣");
  EXPECT_EQ(a.verdict, 'r');
  EXPECT_EQ(a.ev, 2.5);
  EXPECT_FALSE(a.confidence.has_value());
}

TEST(DecisionLog, AbsentEvKeepsEarlierValue) {
  TableModel t = seated();
  game::log_user_decision(t, {}, DecisionKind::Check, 0);
  t.decisions[0].ev = 0.7;
  game::apply_decision_feedback(t, 'y', std::nullopt, std::nullopt);
  EXPECT_EQ(t.decisions[0].ev, 0.7);
  EXPECT_EQ(t.decisions[0].verdict, 'y');
}

TEST(DecisionLog, DealRequestAndVerdictLetters) {
  TableModel t = seated();
  t.hand_result = game::HandResult{};
  game::mark_deal_requested(t);
  EXPECT_FALSE(t.hand_result.has_value());
  EXPECT_EQ(t.status, "请求发牌…");

  struct Case {
    const char* verdict;
    std::optional<float> confidence;
    char want;
  } cases[] = {{"green", 0.9f, 'g'},        {"red", std::nullopt, 'r'}, {"yellow", 0.5f, 'y'},
               {"purple", std::nullopt, 'y'}, {"green", 0.29f, 'n'},    {"red", 0.3f, 'r'}};
  for (auto& c : cases) EXPECT_EQ(game::verdict_letter(c.verdict, c.confidence), c.want) << c.verdict;
}

// A record whose action the table never saw applied goes when its turn is
// offered again in the same hand and street; once the player's action is
// applied, or the table has moved on, or a grade came, it stays.
TEST(DecisionLog, UnappliedDecisionGoesOnlyOnItsOwnTurn) {
  auto acted = [](uint8_t seat) {
    proto::ActionTaken a;
    a.hand_no = 4;
    a.seat = seat;
    a.street = "preflop";
    a.action = proto::TableAction::call();
    a.pot_after = 40;
    return proto::GameEvent{a};
  };
  const struct Case {
    const char* name;
    std::function<void(TableModel&)> after_click;
    bool dropped;
  } cases[] = {
      {"nothing applied", [](TableModel&) {}, true},
      {"only an opponent acted", [&](TableModel& t) { game::apply_game_event(t, acted(1)); }, true},
      {"the player's action applied", [&](TableModel& t) { game::apply_game_event(t, acted(0)); }, false},
      {"the next street", [](TableModel& t) {
         game::apply_game_event(t, proto::GameEvent{proto::StreetDealt{4, "flop", 7}});
       }, false},
      {"the next hand", [](TableModel& t) {
         game::apply_game_event(t, proto::GameEvent{proto::HandStarted{5, 0, {}}});
       }, false},
      {"graded", [](TableModel& t) { game::apply_decision_feedback(t, 'g', 0.0, 0.9f); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableModel t = seated();
    game::log_user_decision(t, {}, DecisionKind::Check, 0);  // an earlier decision, taken
    game::apply_game_event(t, acted(0));
    game::apply_decision_feedback(t, 'y', 1.0, 0.9f);
    game::log_user_decision(t, {}, DecisionKind::Fold, 0);
    c.after_click(t);
    const std::vector<game::DecisionRec> before = t.decisions;
    EXPECT_EQ(game::drop_unapplied_decision(t), c.dropped);
    if (c.dropped) {
      ASSERT_EQ(t.decisions.size(), 1u);
      EXPECT_EQ(t.decisions[0], before[0]);
    } else {
      EXPECT_EQ(t.decisions, before);
    }
    // Asked once only: a later offer never takes another record.
    EXPECT_FALSE(game::drop_unapplied_decision(t));
  }
  // A time-out grade after the dropped record makes its own record.
  TableModel t = seated();
  game::log_user_decision(t, {}, DecisionKind::Call, 0);
  ASSERT_TRUE(game::drop_unapplied_decision(t));
  game::apply_decision_feedback(t, 'r', 3.0, 0.9f);
  ASSERT_EQ(t.decisions.size(), 1u);
  EXPECT_TRUE(t.decisions[0].is_auto);
  EXPECT_EQ(t.decisions[0].act_text, "超时自动行动");
}

namespace {
proto::GameEvent player_acted(proto::TableAction a) {
  proto::ActionTaken e;
  e.hand_no = 4;
  e.seat = 0;
  e.street = "preflop";
  e.action = a;
  return proto::GameEvent{e};
}
}  // namespace

// When the service applies another action for the player than the one the
// unapplied record holds, that record goes as the action is applied, before
// the hand's record is built; an equal action (by the log's kinds) keeps it.
// An older waiting record is never touched.
TEST(DecisionLog, AnotherActionAppliedForThePlayerTakesItsRecord) {
  using proto::TableAction;
  proto::LegalSet check;
  check.can_check = true;
  proto::LegalSet nothing_to_call;
  nothing_to_call.call_amt = 0;
  proto::LegalSet facing;
  facing.call_amt = 40;
  facing.facing = 60;
  const struct Case {
    const char* name;
    DecisionKind kind;
    const proto::LegalSet& legal;
    uint64_t amount;
    TableAction applied;
    bool removed;
  } cases[] = {
      {"a call, the clock folds", DecisionKind::Call, facing, 0, TableAction::fold(), true},
      {"a call taken", DecisionKind::Call, facing, 0, TableAction::call(), false},
      {"a call, a check applied", DecisionKind::Call, facing, 0, TableAction::check(), true},
      {"a check, the clock checks", DecisionKind::Check, check, 0, TableAction::check(), false},
      {"a fold, the clock checks", DecisionKind::Fold, check, 0, TableAction::check(), true},
      {"a call with nothing to call is a check", DecisionKind::Call, nothing_to_call, 0, TableAction::check(), false},
      {"a check applied as a call of nothing", DecisionKind::Check, check, 0, TableAction::call(), false},
      {"a bet named a raise", DecisionKind::BetOrRaise, check, 120, TableAction::raise_to(120), false},
      {"a raise named a bet", DecisionKind::BetOrRaise, facing, 160, TableAction::bet_to(160), false},
      {"a raise to another total", DecisionKind::BetOrRaise, facing, 160, TableAction::raise_to(200), true},
      {"a bet, the clock checks", DecisionKind::BetOrRaise, check, 120, TableAction::check(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableModel t = seated();
    // An older record whose action was applied and whose grade was lost.
    game::log_user_decision(t, check, DecisionKind::Check, 0);
    game::apply_game_event(t, player_acted(TableAction::check()));
    const game::DecisionRec older = t.decisions[0];
    game::log_user_decision(t, c.legal, c.kind, c.amount);
    const game::DecisionRec own = t.decisions[1];
    // An opponent's action leaves the record waiting for the player's.
    proto::ActionTaken other;
    other.hand_no = 4;
    other.seat = 1;
    other.street = "preflop";
    other.action = TableAction::call();
    game::apply_game_event(t, proto::GameEvent{other});
    ASSERT_TRUE(t.unapplied_decision);
    EXPECT_EQ(t.unapplied_decision->index, 1u);

    game::apply_game_event(t, player_acted(c.applied));
    EXPECT_FALSE(t.unapplied_decision);
    ASSERT_EQ(t.decisions.size(), c.removed ? 1u : 2u);
    EXPECT_EQ(t.decisions[0], older);
    if (!c.removed) {
      EXPECT_EQ(t.decisions[1], own);
    }
    game::apply_game_event(t, proto::GameEvent{proto::HandEnded{4, std::nullopt, {{1, 100}}}});
    ASSERT_EQ(t.hands.size(), 1u);
    EXPECT_EQ(t.hands[0].worst, c.removed ? older : own);  // the last of equal costs
  }
}

// The player's action read as it arrives: when the service took another one,
// the record becomes the service's (marked automatic) and is settled, so
// that the same action, applied later from the paced queue, leaves it in
// place, whether its grade came before or after. An equal action leaves the
// record the player's, waiting for the application.
TEST(DecisionLog, ARecordThatTookTheServicesActionStaysWhenItIsApplied) {
  using proto::TableAction;
  proto::LegalSet facing;
  facing.call_amt = 40;
  facing.facing = 60;
  const struct Case {
    const char* name;
    TableAction taken;
    bool graded_first;
    bool changed;
    const char* act;
  } cases[] = {
      {"a call, folded, graded first", TableAction::fold(), true, true, "弃牌"},
      {"a call, folded, graded after", TableAction::fold(), false, true, "弃牌"},
      {"a call, raised, graded after", TableAction::raise_to(200), false, true, "加注至 200"},
      {"a call taken, graded after", TableAction::call(), false, false, "跟注 40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableModel t = seated();
    game::log_user_decision(t, facing, DecisionKind::Call, 0);
    EXPECT_EQ(game::take_services_action(t, c.taken), c.changed);
    EXPECT_EQ(t.unapplied_decision.has_value(), !c.changed) << "settled only when it changed";
    if (c.graded_first) game::apply_decision_feedback(t, U'r', 1.5, 0.9f);
    game::apply_game_event(t, player_acted(c.taken));
    if (!c.graded_first) game::apply_decision_feedback(t, U'r', 1.5, 0.9f);
    ASSERT_EQ(t.decisions.size(), 1u) << "the record went as its action was applied";
    EXPECT_EQ(t.decisions[0].act_text, c.act);
    EXPECT_EQ(t.decisions[0].is_auto, c.changed);
    EXPECT_EQ(t.decisions[0].verdict, U'r');
    EXPECT_FALSE(t.unapplied_decision);
  }
}

// A refused action's record goes, also when a time-out's record came after
// it; an older waiting record stays, and once the index is gone nothing else
// is taken.
TEST(DecisionLog, RefusedActionTakesOnlyItsOwnRecord) {
  TableModel t = seated();
  game::log_user_decision(t, {}, DecisionKind::Check, 0);
  game::apply_game_event(t, player_acted(proto::TableAction::check()));
  game::log_user_decision(t, {}, DecisionKind::Fold, 0);
  t.timeout_grade_due = true;
  game::apply_decision_feedback(t, 'r', 1.5, 0.9f);
  ASSERT_EQ(t.decisions.size(), 3u);
  const game::DecisionRec older = t.decisions[0];
  const game::DecisionRec automatic = t.decisions[2];
  EXPECT_TRUE(game::drop_refused_decision(t));
  EXPECT_EQ(t.decisions, (std::vector<game::DecisionRec>{older, automatic}));
  EXPECT_FALSE(t.unapplied_decision);
  EXPECT_FALSE(game::drop_refused_decision(t));
  EXPECT_EQ(t.decisions.size(), 2u);
}

// A graded record is never taken away, whichever rule meets it: its grade is
// one the service sent. The case: the player folds as the service's clock
// checks for them; the clock's check is graded on its own record, the fold
// (taken on the player's next turn) on the fold's; then the check is applied.
TEST(DecisionLog, AGradedRecordIsNeverErased) {
  proto::LegalSet check;
  check.can_check = true;
  const struct Case {
    const char* name;
    std::function<bool(TableModel&)> rule;
  } cases[] = {
      {"another action applied", [](TableModel& t) {
         return game::settle_unapplied_decision(t, proto::TableAction::check());
       }},
      {"refused", [](TableModel& t) { return game::drop_refused_decision(t); }},
      {"offered again after a resume", [](TableModel& t) { return game::drop_unapplied_decision(t); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableModel t = seated();
    game::log_user_decision(t, check, DecisionKind::Fold, 0);
    t.timeout_grade_due = true;                         // "timeout_fired"
    game::apply_decision_feedback(t, 'y', 0.8, 0.9f);   // the clock's check
    game::apply_decision_feedback(t, 'r', 2.5, 0.9f);   // the fold
    const std::vector<game::DecisionRec> graded = t.decisions;
    ASSERT_EQ(graded.size(), 2u);
    EXPECT_EQ(graded[0].act_text, "弃牌");
    EXPECT_EQ(graded[0].verdict, U'r');
    EXPECT_TRUE(graded[1].is_auto);

    EXPECT_FALSE(c.rule(t));
    EXPECT_EQ(t.decisions, graded);
    EXPECT_FALSE(t.unapplied_decision);
    // The fold applied after it finds nothing left to settle.
    game::apply_game_event(t, player_acted(proto::TableAction::fold()));
    EXPECT_EQ(t.decisions, graded);
    const game::SessionSummary s = game::build_session_summary(t);
    EXPECT_EQ(s.cnt_g + s.cnt_y + s.cnt_r, 2u);
  }
}

// A grade that finds the time-out mark makes its own automatic record and
// leaves the waiting ones alone; the next grade fills the newest waiting
// record again. Logging a decision forgets the mark.
TEST(DecisionLog, TimeOutGradeHasItsOwnRecord) {
  TableModel t = seated();
  game::log_user_decision(t, {}, DecisionKind::Check, 0);
  const game::DecisionRec waiting = t.decisions[0];
  t.timeout_grade_due = true;
  game::apply_decision_feedback(t, 'y', 1.0, 0.9f);
  EXPECT_FALSE(t.timeout_grade_due);
  ASSERT_EQ(t.decisions.size(), 2u);
  EXPECT_EQ(t.decisions[0], waiting);
  EXPECT_TRUE(t.decisions[1].is_auto);
  EXPECT_EQ(t.decisions[1].act_text, "超时自动行动");
  EXPECT_EQ(t.decisions[1].verdict, U'y');
  EXPECT_EQ(t.decisions[1].ev, 1.0);
  game::apply_decision_feedback(t, 'g', 0.0, 0.9f);
  EXPECT_EQ(t.decisions[0].verdict, U'g');

  t.timeout_grade_due = true;
  game::log_user_decision(t, {}, DecisionKind::Fold, 0);
  EXPECT_FALSE(t.timeout_grade_due);
  game::apply_decision_feedback(t, 'r', 3.0, 0.9f);
  ASSERT_EQ(t.decisions.size(), 3u);
  EXPECT_EQ(t.decisions[2].act_text, "弃牌");
  EXPECT_EQ(t.decisions[2].verdict, U'r');
}

namespace {
proto::GameEvent flop_card(proto::CardCode c) { return proto::GameEvent{proto::StreetDealt{4, "flop", c}}; }
proto::GameEvent hand_end() { return proto::GameEvent{proto::HandEnded{4, std::nullopt, {{1, 30}}}}; }
}  // namespace

// The service's clock acted on the flop while the table still shows the
// hand before it: the grade's record stands on the hand and street the grade
// names, with the flop's board once the table has dealt all three cards.
TEST(DecisionLog, AClocksGradeStandsWhereTheServiceMadeIt) {
  TableModel t = seated();
  game::apply_decision_feedback(t, 'r', 1.83, 0.9f, {4, 1, true});
  ASSERT_EQ(t.decisions.size(), 1u);
  const game::DecisionRec& d = t.decisions[0];
  EXPECT_EQ(d.hand_no, 4u);
  EXPECT_EQ(d.street, 1u);
  EXPECT_EQ(d.street_name, "翻牌");
  EXPECT_EQ(d.act_text, "超时自动行动");
  EXPECT_TRUE(d.is_auto);
  EXPECT_EQ(d.verdict, U'r');
  for (proto::CardCode c : {0, 4}) {
    game::apply_game_event(t, flop_card(c));
    EXPECT_TRUE(t.decisions[0].awaiting_table);
    EXPECT_EQ(t.decisions[0].board_str, "");
  }
  game::apply_game_event(t, flop_card(8));
  EXPECT_FALSE(t.decisions[0].awaiting_table);
  EXPECT_EQ(t.decisions[0].board_str, "2♠ 3♠ 4♠");
  EXPECT_EQ(t.decisions[0].hole_str, "A♣");
  EXPECT_EQ(t.decisions[0].pos, t.seats[0].pos);
  // A later card leaves it as it was made.
  game::apply_game_event(t, proto::GameEvent{proto::StreetDealt{4, "turn", 12}});
  EXPECT_EQ(t.decisions[0].board_str, "2♠ 3♠ 4♠");
  EXPECT_EQ(t.decisions[0].street_name, "翻牌");
}

// A service that deals a hand's number again after later hands: the clock's
// grade of that number's river waits for a river the table never deals, and
// the hand record of that number, which takes it as its costliest, is held
// as its saved file holds it.
TEST(DecisionLog, AHandRecordHoldsNoRecordStillWaitingForTheTable) {
  TableModel t = seated();
  for (proto::CardCode c : {0, 4, 8}) game::apply_game_event(t, flop_card(c));
  game::apply_game_event(t, proto::GameEvent{proto::StreetDealt{4, "turn", 12}});
  game::apply_game_event(t, hand_end());
  t.hands.emplace_back().hand_no = 6;
  game::apply_decision_feedback(t, 'r', 2.0, 0.9f, {4, 3, true});
  ASSERT_TRUE(t.decisions.back().awaiting_table);
  ASSERT_TRUE(t.hands[0].worst);
  EXPECT_EQ(t.hands[0].worst->ev, 2.0);
  game::SavedSession saved;
  saved.hand_log = t.hands;
  EXPECT_EQ(game::read_saved_session(game::write_saved_session(saved)), saved);
}

// A grade that lands after its hand's record was built: the record is
// placed from that hand, and the hand's costliest decision, verdict and EV
// (and the result shown) are taken again. Until then the hand, whose
// decision had no grade, was not called green.
TEST(DecisionLog, ALateGradeUpdatesItsHandsRecord) {
  TableModel t = seated();
  game::log_user_decision(t, {}, DecisionKind::Check, 0);
  for (proto::CardCode c : {0, 4, 8}) game::apply_game_event(t, flop_card(c));
  game::apply_game_event(t, proto::GameEvent{proto::StreetDealt{4, "turn", 12}});
  game::apply_game_event(t, hand_end());
  ASSERT_EQ(t.hands.size(), 1u);
  EXPECT_EQ(t.hands[0].verdict, U'n');
  ASSERT_TRUE(t.hands[0].worst);
  EXPECT_FALSE(t.hands[0].worst->verdict);

  game::apply_game_event(t, proto::GameEvent{proto::HandStarted{5, 0, {{0, 10}, {1, 20}}}});
  // The player's check, then the clock's action on the turn of hand 4.
  game::apply_decision_feedback(t, 'y', 0.4, 0.9f, {4, 0, false});
  EXPECT_EQ(t.hands[0].verdict, U'y');
  game::apply_decision_feedback(t, 'r', 2.5, 0.9f, {4, 2, true});
  ASSERT_EQ(t.decisions.size(), 2u);
  const game::DecisionRec& d = t.decisions[1];
  EXPECT_FALSE(d.awaiting_table);
  EXPECT_EQ(d.hand_no, 4u);
  EXPECT_EQ(d.street_name, "转牌");
  EXPECT_EQ(d.board_str, "2♠ 3♠ 4♠ 5♠");
  EXPECT_EQ(d.hole_str, "A♣");
  EXPECT_EQ(d.pos, t.hands[0].pos);
  EXPECT_EQ(t.hands[0].worst, d);
  EXPECT_EQ(t.hands[0].verdict, U'r');
  EXPECT_EQ(t.hands[0].ev, 2.5);
}

// Whose a grade is, when the service says so: the clock's grade goes to the
// record the service's own action took, never to the player's waiting
// record, and the player's grade never to the clock's record.
TEST(DecisionLog, AGradeThatSaysWhoseItIsFindsThatRecord) {
  struct Case {
    const char* name;
    bool is_auto;
    bool clock_record_waits;
    size_t records_after;
    size_t graded;  // index of the record the grade lands on
  };
  const Case cases[] = {
      {"clock's grade, the service's action took a record", true, true, 2, 1},
      {"clock's grade, no record of its own", true, false, 2, 1},
      {"player's grade beside a waiting clock's record", false, true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableModel t = seated();
    game::log_user_decision(t, {}, DecisionKind::Check, 0);  // record 0 waits for the player's grade
    if (c.clock_record_waits) {
      game::log_user_decision(t, {}, DecisionKind::Check, 0);
      ASSERT_TRUE(game::take_services_action(t, proto::TableAction::fold()));
    }
    t.timeout_grade_due = !c.is_auto;  // the grade's own word wins
    game::apply_decision_feedback(t, 'r', 3.0, 0.9f, {4, 0, c.is_auto});
    EXPECT_FALSE(t.timeout_grade_due);
    ASSERT_EQ(t.decisions.size(), c.records_after);
    for (size_t i = 0; i < t.decisions.size(); ++i)
      EXPECT_EQ(t.decisions[i].verdict.has_value(), i == c.graded) << i;
    EXPECT_EQ(t.decisions[c.graded].is_auto, c.is_auto);
  }
}

namespace {
// An "action_taken" of the player's seat on hand 4's `street`.
proto::ActionTaken players_seat_action(const char* street, proto::TableAction a) {
  proto::ActionTaken e;
  e.hand_no = 4;
  e.seat = 0;
  e.street = street;
  e.action = a;
  return e;
}
}  // namespace

// A record of the clock made ahead of the table, by its action or its grade,
// takes the position and the hole cards once the table deals its hand's
// cards to the player, whatever street it waits for, and the board once its
// street is dealt. Built before that (a match left early), it holds what the
// table had dealt.
TEST(DecisionLog, AClocksRecordTakesTheSeatWhenItsHandIsDealtAndTheBoardWithItsStreet) {
  const struct Case {
    const char* name;
    uint8_t street;
    bool by_grade;
  } cases[] = {
      {"preflop, by its grade", 0, true},
      {"preflop, by its action", 0, false},
      {"flop, by its grade", 1, true},
      {"flop, by its action", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableModel t;
    game::reset_table(t, 6);
    // The table shows hand 3, dealt; hand 4 has not started there.
    game::apply_game_event(t, proto::GameEvent{proto::HandStarted{3, 3, {{4, 10}, {5, 20}}}});
    game::apply_game_event(t, proto::GameEvent{proto::CardsDealt{3, {{0, {12, 16}}}}});
    if (c.by_grade) {
      game::apply_decision_feedback(t, 'y', 0.5, 0.9f, {4, c.street, true});
    } else {
      game::receive_players_seat_action(t, players_seat_action(c.street == 0 ? "preflop" : "flop", proto::TableAction::fold()));
    }
    ASSERT_EQ(t.decisions.size(), 1u);
    const game::DecisionRec& d = t.decisions[0];
    EXPECT_TRUE(d.awaiting_table);
    EXPECT_EQ(d.pos, "") << "hand 3's seat is not hand 4's";
    EXPECT_EQ(d.hole_str, "");
    game::apply_game_event(t, proto::GameEvent{proto::HandStarted{4, 4, {{5, 10}, {0, 20}}}});
    EXPECT_TRUE(d.awaiting_table) << "its hand's cards are not dealt yet";
    EXPECT_EQ(d.hole_str, "");
    game::apply_game_event(t, proto::GameEvent{proto::CardsDealt{4, {{0, {48, 46}}}}});
    EXPECT_EQ(d.pos, "BB");
    EXPECT_EQ(d.hole_str, "A♠ K♦");
    EXPECT_EQ(d.board_str, "");
    EXPECT_EQ(d.awaiting_table, c.street == 1);
    // Left here: the summary holds the seat and cards, and no board yet.
    const game::SessionSummary s = game::build_session_summary(t);
    ASSERT_EQ(s.top.size(), 1u);
    EXPECT_EQ(s.top[0].hole_str, "A♠ K♦");
    EXPECT_EQ(s.top[0].pos, "BB");
    for (proto::CardCode card : {0, 4, 8}) game::apply_game_event(t, flop_card(card));
    EXPECT_FALSE(d.awaiting_table);
    EXPECT_EQ(d.board_str, c.street == 1 ? "2♠ 3♠ 4♠" : "");
    EXPECT_EQ(d.hole_str, "A♠ K♦");
  }
}

// Exactly one record per action the service's clock took for the player:
// whichever of the action (an "action_taken" of the player's seat after
// "timeout_fired", or one the player did not answer) and its grade arrives
// first makes the automatic record, and the other fills it; a grade that never
// comes leaves it ungraded, and its hand reads as not graded. The player's own
// action makes none.
TEST(DecisionLog, EachActionOfTheClockHasOneRecord) {
  using proto::TableAction;
  enum Step { Fired, Action, Grade, GradeUnnamed, Click, OtherClick };
  const struct Case {
    const char* name;
    std::vector<Step> steps;
    size_t clock_records;
    size_t graded;
    size_t records;
  } cases[] = {
      {"fired, action, grade", {Fired, Action, Grade}, 1, 1, 1},
      {"fired, action, its grade never comes", {Fired, Action}, 1, 0, 1},
      {"an action nobody answered, then its grade", {Action, Grade}, 1, 1, 1},
      {"the grade ahead of its action", {Fired, Grade, Action}, 1, 1, 1},
      {"a grade naming no place, after the action", {Fired, Action, GradeUnnamed}, 1, 1, 1},
      {"a grade naming no place, ahead of the action", {Fired, GradeUnnamed, Action}, 1, 1, 1},
      {"two actions of one street, then their grades", {Fired, Action, Grade, Fired, Action, Grade}, 2, 2, 2},
      {"two grades ahead of their actions", {Fired, Grade, Fired, Grade, Action, Action}, 2, 2, 2},
      {"two actions, the first grade lost", {Fired, Action, Fired, Action, Grade}, 2, 1, 2},
      {"the player's own action", {Click, Action}, 0, 0, 1},
      {"a click crossing the clock's action", {Click, Fired, Action, Grade}, 1, 1, 2},
      {"another action than the click, the clock's", {OtherClick, Action, Grade}, 1, 1, 1},
  };
  proto::LegalSet facing;
  facing.call_amt = 40;
  facing.facing = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableModel t = seated();
    for (const Step s : c.steps) {
      switch (s) {
        case Fired: t.timeout_grade_due = t.clock_action_due = true; break;
        case Action: game::receive_players_seat_action(t, players_seat_action("preflop", TableAction::fold())); break;
        case Grade: game::apply_decision_feedback(t, 'y', 0.7, 0.9f, {4, 0, true}); break;
        case GradeUnnamed: game::apply_decision_feedback(t, 'y', 0.7, 0.9f); break;
        case Click: game::log_user_decision(t, facing, DecisionKind::Fold, 0); break;
        case OtherClick: game::log_user_decision(t, facing, DecisionKind::Call, 0); break;
      }
    }
    const auto& d = t.decisions;
    EXPECT_EQ(d.size(), c.records);
    EXPECT_EQ(std::count_if(d.begin(), d.end(), [](const game::DecisionRec& r) { return r.is_auto; }),
              static_cast<std::ptrdiff_t>(c.clock_records));
    EXPECT_EQ(std::count_if(d.begin(), d.end(), [](const game::DecisionRec& r) { return r.verdict.has_value(); }),
              static_cast<std::ptrdiff_t>(c.graded));
    EXPECT_TRUE(t.clock_grades_ahead.empty());
    for (const auto& r : d)
      if (r.is_auto) EXPECT_EQ(r.hand_no, 4u);
    game::apply_game_event(t, hand_end());
    ASSERT_EQ(t.hands.size(), 1u);
    // Never green: the graded decisions' verdict, or 'n' with none graded.
    EXPECT_EQ(t.hands[0].verdict, c.graded ? U'y' : U'n') << static_cast<char>(t.hands[0].verdict);
    ASSERT_TRUE(t.hand_result);
    EXPECT_EQ(t.hand_result->verdict, t.hands[0].verdict);
    // Late grades: the hand shown and its record are graded again.
    for (size_t i = c.graded; i < c.records; ++i) game::apply_decision_feedback(t, 'y', 0.7, 0.9f);
    EXPECT_EQ(t.hands[0].verdict, c.records ? U'y' : U'g');
    EXPECT_EQ(t.hand_result->verdict, t.hands[0].verdict);
  }
}
