/*
 * Drives a table through hands by feeding events to apply_game_event, then checks the state left
 * behind: position labels, stacks and bets, street logs, hand records, the hand result and the pot
 * trace. State builds up inside one TableModel, so events go in playing order: start, cards,
 * actions and streets, end. A start clears the per-hand fields, while stacks and finished hands
 * carry over. User decisions are logged during a hand and may then be graded, and the hand end
 * picks the costliest graded one. Small helpers build the events, and the tables of cases use a
 * fresh model for each case.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/decision_log.h"
#include "game/summary.h"
#include "game/table_model.h"

using game::TableModel;
using proto::GameEvent;
using proto::TableAction;

namespace {

// Returns a new model by value, so a case can overwrite stacks or bets without touching the next
// one. The expected stacks in the tests start from 2000 chips a seat: posting 10 leaves 1990.
TableModel table(uint8_t seats) {
  TableModel t;
  game::reset_table(t, seats);
  return t;
}

// An empty blinds list is valid and starts a hand with nothing posted, which many tests use to
// keep stacks and logs untouched.
GameEvent start(uint32_t hand, uint8_t button, std::vector<proto::SeatAmount> blinds) {
  return GameEvent{proto::HandStarted{hand, button, std::move(blinds)}};
}
// One event carries one card, so a flop takes three calls with the same street name.
GameEvent street(const char* name, proto::CardCode card) { return GameEvent{proto::StreetDealt{1, name, card}}; }
// pot_after is the pot figure carried by the event, which the model hands back beside its own sum.
// uncalled names the seat that gets chips back, and that need not be the seat that acts.
GameEvent act(uint8_t seat, const char* st, TableAction a, uint64_t pot_after = 0,
              std::optional<proto::SeatAmount> uncalled = std::nullopt, bool allin = false) {
  proto::ActionTaken e;
  e.seat = seat;
  e.street = st;
  e.action = a;
  e.pot_after = pot_after;
  e.uncalled_returned = uncalled;
  e.is_allin = allin;
  return GameEvent{e};
}
// The first field is 1 whatever number the hand was started with; hands 2 and 3 are closed with it
// too. Leaving sd out means the hand ended without a showdown.
GameEvent end(std::vector<proto::SeatAmount> awards, std::optional<std::vector<proto::ShowdownEntry>> sd = {}) {
  return GameEvent{proto::HandEnded{1, std::move(sd), std::move(awards)}};
}

// Labels come in seat order, not in position order, and a seat that sits out contributes an empty
// string, so the result always has one entry per seat.
std::vector<std::string> labels(const TableModel& t) {
  std::vector<std::string> out;
  for (auto& s : t.seats) out.push_back(s.pos);
  return out;
}

}  // namespace

TEST(TableModel, ResetAndDefaultSeats) {
  // The default button is not a fixed distance from the last seat: at 6 seats it is seat 4, next
  // to last, but at 8 seats it is seat 5, third from last.
  struct Case {
    uint8_t n;
    uint8_t button;
  } cases[] = {{2, 1}, {6, 4}, {8, 5}, {9, 6}, {3, 2}, {1, 0}};
  for (auto& c : cases) {
    TableModel t = table(c.n);
    EXPECT_EQ(t.button, c.button) << int(c.n);
    EXPECT_EQ(t.seats.size(), c.n);
    EXPECT_EQ(t.hand_limit, 20u);
  }
  // Seat 9 gets the same name as seat 1, because the names start over after seat 8. A name
  // therefore does not identify a seat at a table this large.
  auto seats = game::make_default_seats(10);
  EXPECT_EQ(seats[0].name, "你");
  EXPECT_TRUE(seats[0].is_user);
  EXPECT_EQ(seats[1].name, "老周");
  EXPECT_EQ(seats[8].name, "阿肥");
  EXPECT_EQ(seats[9].name, "老周");
  EXPECT_FALSE(seats[9].is_user);
  EXPECT_EQ(seats[9].stack, 2000u);
}

TEST(TableModel, PositionLabelsPerTableSize) {
  // Labels run clockwise from the button and wrap past the last seat. With 5 seats and button 2,
  // seat 2 is BTN, 3 is SB, 4 is BB, then 0 is UTG and 1 is CO. With two seats there is no SB
  // label: the button is BTN and the other seat BB.
  struct Case {
    uint8_t n;
    uint8_t button;
    std::vector<std::string> want;
  } cases[] = {
      {2, 1, {"BB", "BTN"}},
      {2, 0, {"BTN", "BB"}},
      {6, 4, {"BB", "UTG", "MP", "CO", "BTN", "SB"}},
      {7, 0, {"BTN", "SB", "BB", "UTG", "MP1", "HJ", "CO"}},
      {3, 0, {"BTN", "SB", "BB"}},
      {4, 0, {"BTN", "SB", "BB", "CO"}},
      {5, 0, {"BTN", "SB", "BB", "UTG", "CO"}},
      {5, 2, {"UTG", "CO", "BTN", "SB", "BB"}},
      {8, 5, {"UTG", "MP1", "MP2", "HJ", "CO", "BTN", "SB", "BB"}},
      {9, 6, {"UTG", "MP1", "MP2", "MP3", "HJ", "CO", "BTN", "SB", "BB"}},
  };
  for (auto& c : cases) {
    TableModel t = table(c.n);
    // No blinds are posted, so the labels can only come from the button and the seat count.
    game::apply_game_event(t, start(1, c.button, {}));
    EXPECT_EQ(labels(t), c.want) << int(c.n) << " seats, button " << int(c.button);
  }
}

// Seats without chips sit out: the others are labelled as a table of their
// number, counted from the button over them alone, and a seat that sits out
// loses the label it had.
TEST(TableModel, PositionLabelsOfTheSeatsDealtIn) {
  constexpr uint64_t X = 2000;
  // Worked example, 8 seats with 1 and 2 out and button 5: six seats are dealt in, so the six-seat
  // names apply. Seat 5 is BTN, 6 is SB, 7 is BB, and after the wrap seat 0 is UTG, 3 is MP and 4
  // is CO.
  struct Case {
    const char* what;
    std::vector<uint64_t> stacks;
    uint8_t button;
    std::vector<std::string> want;
  } cases[] = {
      {"6 seats, one out", {X, X, 0, X, X, X}, 4, {"BB", "UTG", "", "CO", "BTN", "SB"}},
      {"6 seats, two out", {X, 0, X, 0, X, X}, 0, {"BTN", "", "SB", "", "BB", "CO"}},
      {"6 seats, three out", {X, 0, 0, X, 0, X}, 3, {"BB", "", "", "BTN", "", "SB"}},
      {"button next to a seat out", {X, X, X, X, X, 0}, 4, {"SB", "BB", "UTG", "CO", "BTN", ""}},
      {"two left, the player on the button", {X, 0, 0, 5 * X, 0, 0}, 0, {"BTN", "", "", "BB", "", ""}},
      {"two left, the player in the big blind", {X, 0, 0, 5 * X, 0, 0}, 3, {"BB", "", "", "BTN", "", ""}},
      {"8 seats, two out: the six-seat names", {X, 0, 0, X, X, X, X, X}, 5, {"UTG", "", "", "MP", "CO", "BTN", "SB", "BB"}},
      {"9 seats, one out: the eight-seat names", {X, X, X, 0, X, X, X, X, X}, 6,
       {"UTG", "MP1", "MP2", "", "HJ", "CO", "BTN", "SB", "BB"}},
      // The seat before the button is the cutoff whatever the number dealt in.
      {"8 seats, one out: the seven-seat names", {X, X, X, 0, X, X, X, X}, 5,
       {"UTG", "MP1", "HJ", "", "CO", "BTN", "SB", "BB"}},
      {"9 seats, two out: the seven-seat names", {X, 0, X, X, X, X, 0, X, X}, 5,
       {"UTG", "", "MP1", "HJ", "CO", "BTN", "", "SB", "BB"}},
      {"9 seats, four out: the five-seat names", {X, 0, 0, 0, X, X, X, X, 0}, 6,
       {"BB", "", "", "", "UTG", "CO", "BTN", "SB", ""}},
      {"8 seats, four out: the four-seat names", {0, X, 0, X, 0, X, 0, X}, 5,
       {"", "BB", "", "CO", "", "BTN", "", "SB"}},
      {"a short stack is dealt in", {X, X, 0, X, X, 5}, 4, {"BB", "UTG", "", "CO", "BTN", "SB"}},
  };
  for (const auto& c : cases) {
    TableModel t = table(static_cast<uint8_t>(c.stacks.size()));
    // Every seat gets an old label first, so an empty label afterwards proves that the hand start
    // cleared it and did not just leave the seat alone.
    for (size_t i = 0; i < c.stacks.size(); ++i) {
      t.seats[i].stack = c.stacks[i];
      t.seats[i].pos = "UTG";  // a label from an earlier hand
    }
    game::apply_game_event(t, start(7, c.button, {}));
    EXPECT_EQ(labels(t), c.want) << c.what;
  }
}

// The labels come before the blinds: a stack all in on its blind keeps its
// label, and a short big blind posting less than the small blind is still
// the big blind in the hand log.
TEST(TableModel, BlindsPostedByShortStacksKeepTheirLabels) {
  TableModel t = table(6);
  // Seat 2 has no chips and sits out. The stacks of 7 and 15 equal the blinds posted below, so
  // both seats are down to 0 once the blinds are in, which would look like sitting out if labels
  // were worked out afterwards.
  t.seats[2].stack = 0;
  t.seats[5].stack = 7;
  t.seats[0].stack = 15;
  // Button 4: seat 5 posts the small blind, seat 0 the big one; both all in.
  game::apply_game_event(t, start(9, 4, {{5, 7}, {0, 15}}));
  EXPECT_EQ(labels(t), (std::vector<std::string>{"BB", "UTG", "", "CO", "BTN", "SB"}));
  EXPECT_EQ(t.seats[5].stack, 0u);
  EXPECT_EQ(t.seats[0].stack, 0u);
  ASSERT_EQ(t.street_logs[0].acts.size(), 2u);
  EXPECT_EQ(t.street_logs[0].acts[0].actor, "阿豹·SB");
  EXPECT_EQ(t.street_logs[0].acts[1].actor, "你·BB");
}

// A seat out next to the button: the player posts the small blind, and the
// hand log, the decision record, the hand record and the summary's position
// row all say "SB".
TEST(TableModel, TheLabelsOfABustedTableReachTheRecords) {
  TableModel t = table(6);
  // With seat 5 empty and the button on seat 4, the small blind moves on to seat 0 and the big
  // blind to seat 1.
  t.seats[5].stack = 0;
  game::apply_game_event(t, start(3, 4, {{0, 10}, {1, 20}}));
  EXPECT_EQ(t.street_logs[0].acts[0].actor, "你·SB");
  EXPECT_EQ(t.street_logs[0].acts[1].actor, "老周·BB");
  proto::LegalSet legal;
  // The user has posted 10 against a big blind of 20, so calling costs 10 more.
  legal.call_amt = 10;
  legal.can_fold = true;
  // The decision is logged before its fold event is applied, while the hand is still running, and
  // it keeps the seat's label from that moment.
  game::log_user_decision(t, legal, game::DecisionKind::Fold, 0);
  game::apply_game_event(t, act(0, "preflop", TableAction::fold(), 30));
  game::apply_game_event(t, end({{1, 30}}));
  // ASSERT ends the test here if the list is empty; an EXPECT would go on and index past its end.
  ASSERT_EQ(t.decisions.size(), 1u);
  EXPECT_EQ(t.decisions[0].pos, "SB");
  ASSERT_EQ(t.hands.size(), 1u);
  EXPECT_EQ(t.hands[0].pos, "SB");
  const game::SessionSummary s = game::build_session_summary(t);
  ASSERT_EQ(s.range.size(), 1u);
  EXPECT_EQ(s.range[0].pos, "SB");
  EXPECT_EQ(s.range[0].n, 1u);
}

TEST(TableModel, HandStartPostsBlinds) {
  TableModel t = table(6);
  // Leftovers of an earlier hand: an action text, a fold, a board and a pot. The hand start has to
  // clear all of them.
  t.seats[2].act = "弃牌";
  t.seats[2].folded = true;
  t.board = {1, 2, 3};
  t.pot_total = 500;
  game::apply_game_event(t, start(1, 4, {{5, 10}, {0, 20}}));
  EXPECT_EQ(t.hand_no, 1u);
  // The bet to match is the larger post, not the sum of the two.
  EXPECT_EQ(t.current_bet, 20u);
  EXPECT_EQ(t.seats[5].stack, 1990u);
  EXPECT_EQ(t.seats[0].bet, 20u);
  EXPECT_EQ(t.seats[0].invested, 20u);
  EXPECT_TRUE(t.board.empty());
  // The pot total stays 0 although 30 chips are posted: at this point they count only in the
  // seats' bet and invested amounts.
  EXPECT_EQ(t.pot_total, 0u);
  EXPECT_FALSE(t.seats[2].folded);
  // Posts go to the street log only; they leave the seats' action text empty.
  for (auto& s : t.seats) EXPECT_EQ(s.act, "");
  ASSERT_EQ(t.street_logs.size(), 1u);
  EXPECT_EQ(t.street_logs[0].name, "翻前");
  ASSERT_EQ(t.street_logs[0].acts.size(), 2u);
  // The last field is true for the user's seat and false for the others.
  EXPECT_EQ(t.street_logs[0].acts[0], (game::ActEntry{"阿豹·SB", "小盲 10", false}));
  EXPECT_EQ(t.street_logs[0].acts[1], (game::ActEntry{"你·BB", "大盲 20", true}));
  EXPECT_EQ(t.status, "发牌中…");

  // A single blind is named by its poster's label too.
  game::apply_game_event(t, start(2, 4, {{0, 20}}));
  EXPECT_EQ(t.street_logs[0].acts[0].text, "大盲 20");
  // Stacks carry over between hands: 2000 less 20 in hand 1 and 20 in hand 2 leaves 1960.
  EXPECT_EQ(t.seats[0].stack, 1960u);
}

// A post is named by the label of the seat that posts it, not by its amount:
// a short big blind posting less than the small blind, or as much, is still
// the big blind; with two dealt in the button posts the small blind. Only a
// seat labelled neither is named by the amount (the smallest is the small).
TEST(TableModel, BlindWordsFollowTheLabels) {
  constexpr uint64_t X = 2000;
  // Two cases show why the amount alone is not enough. With two dealt in, a button post of 10
  // beside a big blind of 5 is still the small blind, though it is the larger. At a full table the
  // button and UTG have no blind label, so the amount decides: the button's 5 is the smallest post
  // and is named small, while the straddle of 40 is named big.
  struct Case {
    const char* what;
    std::vector<uint64_t> stacks;
    uint8_t button;
    std::vector<proto::SeatAmount> blinds;
    std::vector<std::string> want;
  } cases[] = {
      {"full blinds", {X, X, X, X, X, X}, 4, {{5, 10}, {0, 20}}, {"阿豹·SB 小盲 10", "你·BB 大盲 20"}},
      {"a big blind short of the small", {X, X, X, X, X, 5}, 3, {{4, 10}, {5, 5}},
       {"鱼哥·SB 小盲 10", "阿豹·BB 大盲 5"}},
      {"a big blind as short as the small", {X, X, X, X, X, 10}, 3, {{4, 10}, {5, 10}},
       {"鱼哥·SB 小盲 10", "阿豹·BB 大盲 10"}},
      {"a big blind posted first", {X, X, X, X, X, X}, 4, {{0, 20}, {5, 10}}, {"你·BB 大盲 20", "阿豹·SB 小盲 10"}},
      {"two dealt in: the button posts the small", {X, 0, 0, X, 0, 0}, 3, {{3, 10}, {0, 20}},
       {"石头姐·BTN 小盲 10", "你·BB 大盲 20"}},
      {"two dealt in, a short big blind", {5, 0, 0, X, 0, 0}, 3, {{3, 10}, {0, 5}},
       {"石头姐·BTN 小盲 10", "你·BB 大盲 5"}},
      {"heads-up table", {X, X}, 1, {{1, 10}, {0, 20}}, {"老周·BTN 小盲 10", "你·BB 大盲 20"}},
      {"a lone small blind", {X, X, X, X, X, X}, 4, {{5, 10}}, {"阿豹·SB 小盲 10"}},
      {"a button post at a full table", {X, X, X, X, X, X}, 4, {{5, 10}, {0, 20}, {4, 5}},
       {"阿豹·SB 小盲 10", "你·BB 大盲 20", "鱼哥·BTN 小盲 5"}},
      {"a straddle", {X, X, X, X, X, X}, 4, {{5, 10}, {0, 20}, {1, 40}},
       {"阿豹·SB 小盲 10", "你·BB 大盲 20", "老周·UTG 大盲 40"}},
  };
  for (const auto& c : cases) {
    TableModel t = table(static_cast<uint8_t>(c.stacks.size()));
    // Stacks are set before the start event, because the start decides from them who is dealt in.
    for (size_t i = 0; i < c.stacks.size(); ++i) t.seats[i].stack = c.stacks[i];
    game::apply_game_event(t, start(4, c.button, c.blinds));
    std::vector<std::string> got;
    for (const auto& a : t.street_logs.at(0).acts) {
      got.push_back(a.actor + " " + a.text);
      // A post is not an action of the player, so its log entry carries no action kind.
      EXPECT_EQ(a.kind, game::ActKind::None) << c.what;
    }
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(TableModel, StreetsAndLogs) {
  TableModel t = table(2);
  game::apply_game_event(t, start(1, 1, {{1, 10}, {0, 20}}));
  // Seat 9 does not exist at this two-seat table; its cards are dropped and seat 0 still gets its
  // own.
  game::apply_game_event(t, GameEvent{proto::CardsDealt{1, {{0, {48, 49}}, {9, {1, 2}}}}});
  EXPECT_EQ(t.seats[0].hole[0], 48);
  game::apply_game_event(t, act(1, "preflop", TableAction::call(), 40));
  // The first flop card opens a new street log and the next two join it, so three events give one
  // log with three cards.
  for (proto::CardCode c : {10, 20, 30}) game::apply_game_event(t, street("flop", c));
  ASSERT_EQ(t.street_logs.size(), 2u);
  EXPECT_EQ(t.street_logs[1].name, "翻牌");
  EXPECT_EQ(t.street_logs[1].cards, (std::vector<proto::CardCode>{10, 20, 30}));
  EXPECT_EQ(t.pot_total, 40u);
  // A new street clears the bets in front of the seats, while the 40 chips stay in the pot total.
  EXPECT_EQ(t.seats[0].bet, 0u);
  EXPECT_EQ(t.street, 1);
  EXPECT_EQ(t.status, "发牌…");
  game::apply_game_event(t, street("turn", 40));
  ASSERT_EQ(t.street_logs.size(), 3u);
  EXPECT_EQ(t.street_logs[2].name, "转牌");
  // A street log holds the whole board up to that street, so the turn log has the three flop cards
  // as well as its own.
  EXPECT_EQ(t.street_logs[2].cards.size(), 4u);
  // Unknown names deal on street 0; the street may move backwards here.
  game::apply_game_event(t, street("weird", 41));
  EXPECT_EQ(t.street, 0);
  EXPECT_EQ(t.street_logs.back().name, "翻前");
  // An action never moves the street back.
  game::apply_game_event(t, street("river", 42));
  // The action names the flop while the table is on the river: the street stays 3, and the check
  // is added to the latest log.
  game::apply_game_event(t, act(0, "flop", TableAction::check()));
  EXPECT_EQ(t.street, 3);
  EXPECT_EQ(t.street_logs.back().acts.back().text, "过牌");
}

TEST(TableModel, ActionsTable) {
  using K = game::ActKind;
  // A call pays the current bet less the seat's own bet: 60 - 10 = 50. With only 30 chips against
  // 100, it pays 30, and the text gives the whole street bet, 10 + 30 = 40, while the bet to match
  // stays 100. A seat already ahead, 80 against 60, pays 0, so the unsigned subtraction must not
  // wrap. Bets and raises name the street total, so raising to 180 with 20 in costs 160. The
  // event's all-in flag marks the seat but leaves the text as it is.
  struct Case {
    const char* name;
    uint64_t stack, bet, current_bet;
    TableAction action;
    bool is_allin;
    std::string text;
    uint64_t stack_after, bet_after, invested_delta, current_after;
    bool all_in;
    game::ActKind kind;  // the hand log keeps the service's kind beside the text
  } cases[] = {
      {"fold", 1000, 0, 20, TableAction::fold(), false, "弃牌", 1000, 0, 0, 20, false, K::Fold},
      {"check", 1000, 20, 20, TableAction::check(), false, "过牌", 1000, 20, 0, 20, false, K::Check},
      {"call", 1000, 10, 60, TableAction::call(), false, "跟注 50", 950, 60, 50, 60, false, K::Call},
      {"call over stack", 30, 10, 100, TableAction::call(), false, "全下 40", 0, 40, 30, 100, true, K::Call},
      {"call when ahead", 1000, 80, 60, TableAction::call(), false, "跟注 0", 1000, 80, 0, 60, false, K::Call},
      {"bet", 1000, 0, 0, TableAction::bet_to(60), false, "下注 60", 940, 60, 60, 60, false, K::Bet},
      {"raise", 1000, 20, 60, TableAction::raise_to(180), false, "加注至 180", 840, 180, 160, 180, false, K::Raise},
      {"raise to 500 with 300", 300, 0, 200, TableAction::raise_to(500), false, "全下 500", 0, 500, 500, 500, true,
       K::Raise},
      {"bet exactly stack", 300, 0, 0, TableAction::bet_to(300), false, "全下 300", 0, 300, 300, 300, true, K::Bet},
      {"flagged all-in keeps text", 1000, 0, 0, TableAction::bet_to(60), true, "下注 60", 940, 60, 60, 60, true,
       K::Bet},
  };
  for (auto& c : cases) {
    TableModel t = table(3);
    // Button 2 of 3 without blinds: nobody has chips in, so seat 1 is the only investor and the
    // pot sum below depends on it alone.
    game::apply_game_event(t, start(1, 2, {}));
    // These values have to be set after the hand start, which would otherwise reset the bets and
    // the current bet.
    t.seats[1].stack = c.stack;
    t.seats[1].bet = c.bet;
    t.seats[1].invested = c.bet;
    t.current_bet = c.current_bet;
    // A legal set and a seat to act are put in place so that the checks at the end can see the
    // action clear them.
    t.legal = proto::LegalSet{};
    t.to_act = 1;
    auto pots = game::apply_game_event(t, act(1, "preflop", c.action, 777, std::nullopt, c.is_allin));
    const auto& s = t.seats[1];
    EXPECT_EQ(s.act, c.text) << c.name;
    EXPECT_EQ(s.stack, c.stack_after) << c.name;
    EXPECT_EQ(s.bet, c.bet_after) << c.name;
    EXPECT_EQ(s.invested, c.bet + c.invested_delta) << c.name;
    EXPECT_EQ(t.current_bet, c.current_after) << c.name;
    EXPECT_EQ(s.all_in, c.all_in) << c.name;
    ASSERT_TRUE(pots.has_value());
    // The pair is the model's own sum of invested chips, then the event's pot_after. The 777
    // matches no sum in the table, so swapping the two would fail.
    EXPECT_EQ(pots->first, c.bet + c.invested_delta) << c.name;
    EXPECT_EQ(pots->second, 777u);
    EXPECT_EQ(t.street_logs[0].acts.back().text, c.text);
    EXPECT_EQ(t.street_logs[0].acts.back().kind, c.kind) << c.name;
    EXPECT_FALSE(t.legal.has_value());
    EXPECT_EQ(t.to_act, -1);
    EXPECT_EQ(t.status, "等待 老周 行动");
  }
}

TEST(TableModel, UncalledBetReturned) {
  TableModel t = table(2);
  game::apply_game_event(t, start(1, 1, {{1, 10}, {0, 20}}));
  // Seat 1 already has 10 in, so raising to 300 costs 290 and leaves 1700.
  game::apply_game_event(t, act(1, "preflop", TableAction::raise_to(300), 320));
  auto pots = game::apply_game_event(t, act(0, "preflop", TableAction::fold(), 40, proto::SeatAmount{1, 280}));
  // The returned 280 comes off the bet and goes back to the stack: 300 - 280 = 20 and 1700 + 280 =
  // 1980. The current bet drops with it, and each seat has 20 invested, which matches the pot of
  // 40.
  EXPECT_EQ(t.seats[1].bet, 20u);
  EXPECT_EQ(t.seats[1].stack, 1980u);
  EXPECT_EQ(t.current_bet, 20u);
  EXPECT_EQ(pots, (std::pair<uint64_t, uint64_t>{40, 40}));
  EXPECT_EQ(t.status, "");
}

TEST(TableModel, HandEnd) {
  TableModel t = table(3);
  // Button 2 of 3 makes the user in seat 0 the small blind with 10 chips, all of which are lost
  // when the user folds.
  game::apply_game_event(t, start(1, 2, {{0, 10}, {1, 20}}));
  game::apply_game_event(t, GameEvent{proto::CardsDealt{1, {{0, {51, 47}}}}});
  game::apply_game_event(t, act(2, "preflop", TableAction::call(), 50));
  game::apply_game_event(t, act(0, "preflop", TableAction::fold(), 50));
  // Loss of 10 chips: -0.5 bb; pot 50 chips: 2.5 bb.
  game::apply_game_event(t, end({{1, 25}, {2, 25}, {0, 0}},
                                std::vector<proto::ShowdownEntry>{{1, {1, 2}, 5}, {2, {3, 4}, 5}}));
  ASSERT_EQ(t.hands.size(), 1u);
  const auto& h = t.hands[0];
  EXPECT_EQ(h.pos, "SB");  // 3 seats: "BTN", "SB", "BB" from the button
  EXPECT_EQ(h.hole, (std::vector<proto::CardCode>{51, 47}));
  EXPECT_EQ(h.pot_bb, 2.5);
  EXPECT_EQ(h.result_bb, -0.5);
  // No decision was logged in this hand, so there is no worst one and the record falls back to
  // verdict 'g' with an EV of 0.
  EXPECT_FALSE(h.worst.has_value());
  EXPECT_EQ(h.verdict, 'g');
  EXPECT_EQ(h.ev, 0.0);
  // The hand ended before the flop, so the record holds just the preflop log.
  EXPECT_EQ(h.streets.size(), 1u);
  EXPECT_TRUE(t.seats[1].winner);
  EXPECT_TRUE(t.seats[2].winner);
  EXPECT_FALSE(t.seats[0].winner);
  EXPECT_TRUE(t.seats[1].shown);
  ASSERT_TRUE(t.hand_result.has_value());
  const auto& r = *t.hand_result;
  // Rows follow the order of the awards. An award of 0 still gets a row, but does not make its
  // seat a winner.
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0], (game::WinnerRow{"老周", "2♥ 2♦", "", true, 25}));
  // The user folded and is not in the showdown list; these cards come from the earlier deal.
  EXPECT_EQ(r.rows[2], (game::WinnerRow{"你", "A♣ K♣", "", false, 0}));
  EXPECT_TRUE(r.showdown);
  EXPECT_FALSE(r.session_over);
  EXPECT_EQ(r.result_bb, -0.5);
  EXPECT_EQ(t.status, "摊牌…");
  EXPECT_EQ(t.pot_total, 50u);
}

TEST(TableModel, ResultRounding) {
  // Amounts are divided by the big blind of 20 and rounded to one decimal, with halves going away
  // from zero: -15 / 20 = -0.75 gives -0.8, and 25 / 20 = 1.25 gives 1.3. The chip result is the
  // award less the invested chips, 45 - 20 = 25, and is not rounded.
  struct Case {
    uint64_t invested;
    uint64_t award;
    uint64_t pot;
    double result_bb;
    double pot_bb;
    int64_t result_chips;  // kept exact beside the rounded big blinds
  } cases[] = {
      {15, 0, 30, -0.8, 1.5, -15},
      {5, 0, 10, -0.3, 0.5, -5},
      {20, 45, 45, 1.3, 2.3, 25},
      {0, 0, 0, 0.0, 0.0, 0},
      {1215, 0, 2430, -60.8, 121.5, -1215},
  };
  for (auto& c : cases) {
    TableModel t = table(2);
    game::apply_game_event(t, start(1, 1, {}));
    // Set between start and end: the start would clear these values, and the end reads them.
    t.seats[0].invested = c.invested;
    t.pot_total = c.pot;
    game::apply_game_event(t, end({{0, c.award}}));
    EXPECT_EQ(t.hands[0].result_bb, c.result_bb) << c.invested << "/" << c.award;
    EXPECT_EQ(t.hands[0].result_chips, c.result_chips) << c.invested << "/" << c.award;
    EXPECT_EQ(t.hands[0].pot_bb, c.pot_bb) << c.pot;
  }
}

TEST(TableModel, WorstDecisionAndSessionOver) {
  TableModel t = table(2);
  // With a limit of 2, the end of the first hand must leave the session open and the end of the
  // second must close it.
  t.hand_limit = 2;
  game::apply_game_event(t, start(1, 1, {}));
  proto::LegalSet legal;
  game::log_user_decision(t, legal, game::DecisionKind::Check, 0);
  // Feedback carries no decision number and goes to the decision logged last, so each log call is
  // followed by its own feedback.
  game::apply_decision_feedback(t, 'y', 1.2, 0.9f);
  game::log_user_decision(t, legal, game::DecisionKind::Fold, 0);
  // Both decisions carry the same EV loss of 1.2; the hand takes the later fold graded 'r' over
  // the check graded 'y'.
  game::apply_decision_feedback(t, 'r', 1.2, 0.9f);
  game::apply_game_event(t, end({{1, 10}, {0, 0}}));
  ASSERT_TRUE(t.hands[0].worst.has_value());
  EXPECT_EQ(t.hands[0].worst->act_text, "弃牌");
  EXPECT_EQ(t.hands[0].verdict, 'r');
  EXPECT_EQ(t.hands[0].ev, 1.2);
  EXPECT_FALSE(t.hand_result->session_over);
  EXPECT_FALSE(t.hand_result->showdown);
  // Award 0 marks nobody.
  EXPECT_TRUE(t.hand_result->rows[0].winner);
  EXPECT_FALSE(t.hand_result->rows[1].winner);

  // A new start drops the previous result. The decisions of hand 1 also stay out of hand 2, which
  // ends with no worst decision.
  game::apply_game_event(t, start(2, 0, {}));
  EXPECT_FALSE(t.hand_result.has_value());
  game::apply_game_event(t, end({}));
  EXPECT_TRUE(t.hand_result->session_over);
  EXPECT_FALSE(t.hand_result->busted);
  EXPECT_FALSE(t.hands[1].worst.has_value());

  TableModel b = table(2);
  game::apply_game_event(b, start(1, 1, {}));
  // Emptied after the start, so the user is dealt in and loses everything during the hand. A user
  // without chips ends the session at once, long before the limit of 20 hands.
  b.seats[0].stack = 0;
  game::apply_game_event(b, end({{1, 100}}));
  EXPECT_TRUE(b.hand_result->busted);
  EXPECT_TRUE(b.hand_result->session_over);
}

// A decision the service left ungraded (confidence below 0.3) is never its
// hand's costliest, whatever EV it carries; a hand with only such decisions
// is marked as ungraded, with no EV loss.
TEST(TableModel, UngradedDecisionsAreNeverTheHandsCostliest) {
  // The raw grade as the service sends it; verdict_letter turns the word and the confidence into
  // the letter that is stored.
  struct Grade {
    const char* verdict;
    double ev;
    float confidence;
  };
  // The limit is exact: 0.29 counts as ungraded and 0.3 as graded. In the first case the loss of
  // 50 is skipped for its confidence of 0.2, so the call with 0.66 is the costliest.
  struct Case {
    const char* what;
    std::vector<Grade> grades;
    std::optional<std::string> worst;  // the act text of the costliest decision
    char32_t verdict;
    double ev;
  } cases[] = {
      {"an ungraded 50 beside a graded 0.66", {{"red", 50.0, 0.2f}, {"yellow", 0.66, 0.9f}}, "跟注 20", U'y', 0.66},
      {"an ungraded decision after a graded one", {{"green", 0.0, 0.8f}, {"red", 14.08, 0.29f}}, "过牌", U'g', 0.0},
      {"only ungraded decisions", {{"red", 3.86, 0.2f}, {"red", 50.0, 0.1f}}, std::nullopt, U'n', 0.0},
      {"graded at 0.3", {{"red", 3.86, 0.3f}}, "过牌", U'r', 3.86},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableModel t = table(2);
    game::apply_game_event(t, start(1, 1, {}));
    // The first decision is a check and the second a call of 20, so the act text alone shows which
    // one was picked.
    for (size_t i = 0; i < c.grades.size(); ++i) {
      proto::LegalSet legal;
      if (i == 1) legal.call_amt = 20;
      game::log_user_decision(t, legal, i == 1 ? game::DecisionKind::Call : game::DecisionKind::Check, 0);
      const Grade& g = c.grades[i];
      game::apply_decision_feedback(t, static_cast<char32_t>(game::verdict_letter(g.verdict, g.confidence)), g.ev,
                                    g.confidence);
    }
    game::apply_game_event(t, end({{1, 10}, {0, 0}}));
    ASSERT_EQ(t.hands.size(), 1u);
    const game::HandRec& h = t.hands[0];
    EXPECT_EQ(h.worst ? std::optional<std::string>(h.worst->act_text) : std::nullopt, c.worst);
    EXPECT_EQ(h.verdict, c.verdict);
    EXPECT_EQ(h.ev, c.ev);
    // The hand result must name the same decision as the hand record.
    EXPECT_EQ(t.hand_result->worst, h.worst);
  }
}

TEST(TableModel, SeatsOutsideTableAreIgnored) {
  TableModel t = table(2);
  // Button 9 and blind seat 7 are both outside a two-seat table: the button is kept, the post is
  // skipped, and only the user's 20 is logged.
  game::apply_game_event(t, start(1, 9, {{7, 10}, {0, 20}}));
  EXPECT_EQ(t.button, 1);  // the previous button stays
  EXPECT_EQ(t.street_logs[0].acts.size(), 1u);
  game::apply_game_event(t, GameEvent{proto::CardsDealt{1, {{200, {1, 2}}}}});
  // Neither the acting seat 5 nor the refund seat 9 exists, so no chips move: the model's sum
  // stays at the user's 20, and pot_after is still passed through.
  auto pots = game::apply_game_event(t, act(5, "preflop", TableAction::raise_to(100), 20, proto::SeatAmount{9, 5}));
  EXPECT_EQ(pots, (std::pair<uint64_t, uint64_t>{20, 20}));
  game::apply_game_event(t, end({{3, 500}, {0, 30}}, std::vector<proto::ShowdownEntry>{{4, {1, 2}, 0}}));
  // Only awards to existing seats get a row. The user's stack ends at 2000 - 20 + 30 = 2010.
  EXPECT_EQ(t.hand_result->rows.size(), 1u);
  EXPECT_EQ(t.seats[0].stack, 2010u);

  // A table without seats still closes a hand.
  TableModel empty;
  // Each of these events names seat 0, which an empty table does not have; the hand must still
  // leave one record.
  game::apply_game_event(empty, start(1, 0, {{0, 10}}));
  game::apply_game_event(empty, act(0, "flop", TableAction::call()));
  game::apply_game_event(empty, end({{0, 10}}));
  EXPECT_EQ(empty.hands.size(), 1u);
}

TEST(TableModel, PotTraceLine) {
  TableModel t = table(2);
  // The variable is removed before the first action and set before the second, both on the same
  // table, so the trace setting can change while a hand is running.
  game::apply_game_event(t, start(3, 1, {{1, 10}, {0, 20}}));
  ::unsetenv("VELMOR_POT_TRACE");
  testing::internal::CaptureStderr();
  game::apply_game_event(t, act(1, "preflop", TableAction::call(), 40));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ::setenv("VELMOR_POT_TRACE", "", 1);
  // Capturing has to begin before the event, since the line is written while the action is
  // applied.
  testing::internal::CaptureStderr();
  game::apply_game_event(t, act(0, "preflop", TableAction::raise_to(120), 140));
  std::string line = testing::internal::GetCapturedStderr();
  ::unsetenv("VELMOR_POT_TRACE");
  // local is the model's own sum: the user's 120 plus the button's 10 blind and 10 call make 140,
  // equal to pot_after here. The inv list shows each seat's chips under its label, in seat order.
  EXPECT_EQ(line,
            "[pot] h3 s0 seat0 RaiseTo(120) to=\"加注至 120\" pot_after=140 local=140 "
            "inv=[(\"BB\", 120), (\"BTN\", 20)]\n");
  EXPECT_EQ(game::format_seat_amounts(t, false), "[(\"BB\", 120), (\"BTN\", 20)]");
}
