// The stand-in's dealer as a table of hands, with a replay of every event
// through the client's table arithmetic: the service's pot_after must always
// equal the chips the client sees invested, and its stacks the dealer's.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "proto/positions.h"
#include "standin/dealer.h"
#include "standin/policy.h"
#include "client_model.h"

using standin_test::ClientModel;

using nlohmann::json;
using standin::Act;
using standin::ActKind;
using standin::Check;
using standin::Table;
using standin::TableConfig;

namespace {

// Rank index times four plus suit index, rank character first: "2s" is 0, "Ks" is 44 and "As" is
// 48.
int card(const std::string& s) {
  static const std::string ranks = "23456789TJQKA", suits = "shdc";
  return static_cast<int>(ranks.find(s[0]) * 4 + suits.find(s[1]));
}

// Seat k gets holes[k]; the board follows; unused cards fill the rest.
std::vector<int> deck(const std::vector<std::vector<std::string>>& holes, const std::vector<std::string>& board) {
  std::vector<int> d;
  // Named cards are remembered so that the filler below can't deal them a second time. The named
  // cards themselves must be distinct.
  std::set<int> used;
  for (const auto& h : holes)
    for (const auto& c : h) {
      d.push_back(card(c));
      used.insert(card(c));
    }
  for (const auto& c : board) {
    d.push_back(card(c));
    used.insert(card(c));
  }
  // The filler runs in ascending order, so a call with no holes and no board gives the plain deck
  // 0 to 51. Tests that don't depend on the cards use that.
  for (int c = 0; c < 52; ++c)
    if (!used.count(c)) d.push_back(c);
  return d;
}

struct Step {
  int seat;
  Act act;
};

// One scripted hand with its expected outcome. The steps must run it to its end. Awards don't
// include uncalled chips, which are listed apart, so a lone bettor can appear in both lists.
struct HandCase {
  std::string name;
  std::vector<uint64_t> stacks;
  int button;
  std::vector<std::vector<std::string>> holes;
  std::vector<std::string> board;
  std::vector<Step> steps;
  std::vector<std::pair<int, uint64_t>> awards;           // expected, in order
  std::vector<std::pair<int, uint64_t>> uncalled;         // expected returns, in order
  bool showdown;
};

// Shorthand for the scripts. Fold, check and call carry no amount; the bet and raise helpers below
// take the seat's total for the street, not the chips added.
Act F{ActKind::Fold, 0}, X{ActKind::Check, 0}, C{ActKind::Call, 0};
Act B(uint64_t to) { return {ActKind::BetTo, to}; }
Act R(uint64_t to) { return {ActKind::RaiseTo, to}; }

// Five different ranks that give the pocket aces, kings and queens used below no straight or
// flush, so the higher pair wins.
const std::vector<std::string> kDryBoard = {"2c", "7d", "9h", "Js", "3s"};

// Blinds are 10 and 20. Stacks of 500, 1000 and 2000 all in make a main pot of 3 x 500 = 1500 and
// a side pot of 2 x 500 = 1000. In the split, three seats put in 20 and the folded small blind 10:
// 70 / 3 is 23 with 1 left, which goes to seat 2, the first live seat after the button. In the
// postflop hand, 60 goes in before the flop, then 40 from each seat once the raiser gets 160 back,
// which makes 180.
std::vector<HandCase> cases() {
  return {
      {"everyone folds to the big blind",
       {2000, 2000, 2000, 2000, 2000, 2000}, 0,
       {{"As", "Ks"}, {"2h", "3h"}, {"4d", "5d"}, {"6c", "8c"}, {"Th", "Qh"}, {"Tc", "Qc"}}, kDryBoard,
       // SB 1, BB 2; UTG 3, MP 4, CO 5, BTN 0, SB 1 fold
       {{3, F}, {4, F}, {5, F}, {0, F}, {1, F}},
       {{2, 20}}, {{2, 10}}, false},
      {"heads-up raise takes the blinds back uncalled",
       {2000, 2000}, 0, {{"As", "Ks"}, {"2h", "7d"}}, kDryBoard,
       {{0, R(60)}, {1, F}},
       {{0, 40}}, {{0, 40}}, false},
      {"all-in called by a shorter stack returns the excess",
       {2000, 500}, 0, {{"Ah", "Ad"}, {"Kh", "Kd"}}, kDryBoard,
       {{0, R(2000)}, {1, C}},
       {{0, 1000}}, {{0, 1500}}, true},
      {"side pots: shortest best hand takes the main pot only",
       {500, 1000, 2000}, 0, {{"Ah", "Ad"}, {"Kh", "Kd"}, {"Qh", "Qd"}}, kDryBoard,
       // BTN 0 acts first three-handed; SB 1, BB 2
       {{0, R(500)}, {1, R(1000)}, {2, C}},
       {{0, 1500}, {1, 1000}}, {}, true},
      {"side pots: the biggest stack wins both",
       {500, 1000, 2000}, 0, {{"Kh", "Kd"}, {"Qh", "Qd"}, {"Ah", "Ad"}}, kDryBoard,
       {{0, R(500)}, {1, R(1000)}, {2, C}},
       {{2, 2500}}, {}, true},
      {"three-way split with the odd chip clockwise from the button",
       {2000, 2000, 2000, 2000}, 0, {{"2h", "3d"}, {"4h", "5d"}, {"6h", "7d"}, {"8h", "9d"}},
       {"As", "Ks", "Qs", "Js", "Ts"},
       // SB 1, BB 2, UTG 3
       {{3, C}, {0, C}, {1, F}, {2, X}, {2, X}, {3, X}, {0, X}, {2, X}, {3, X}, {0, X}, {2, X}, {3, X}, {0, X}},
       {{2, 24}, {3, 23}, {0, 23}}, {}, true},
      {"short small blind all in: the big blind checks its excess back",
       {5, 2000}, 0, {{"Ah", "Ad"}, {"Kh", "Kd"}}, kDryBoard,
       {{1, X}},
       {{0, 10}}, {{1, 15}}, true},
      {"postflop bet and fold",
       {2000, 2000, 2000}, 0, {{"Ah", "Ad"}, {"Kh", "Kd"}, {"Qh", "Qd"}}, kDryBoard,
       {{0, C}, {1, C}, {2, X}, {1, B(40)}, {2, C}, {0, R(200)}, {1, F}, {2, F}},
       {{0, 180}}, {{0, 160}}, false},
  };
}

// Plays each script on the dealer first, then feeds the collected events to the client model, and
// compares the two only at the end of the hand.
TEST(StandinDealer, HandsAsATable) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    TableConfig cfg;
    cfg.first_button = c.button;
    cfg.hero = -1;
    Table t(cfg, c.stacks);
    // Takes the stacks from before the blinds, because the model deducts them itself when it sees
    // hand_started.
    ClientModel client(c.stacks);
    // The 64-bit start value makes the sum run in 64 bits; a plain 0 would sum in int.
    const uint64_t chips = std::accumulate(c.stacks.begin(), c.stacks.end(), uint64_t{0});
    std::vector<json> events = t.start_hand(deck(c.holes, c.board));
    for (const auto& s : c.steps) {
      // Stops the test at once, since every later step would be applied to the wrong seat.
      ASSERT_EQ(t.to_act(), s.seat) << "before " << standin::act_text(s.act);
      auto out = t.act(s.seat, s.act);
      ASSERT_EQ(out.check, Check::Ok) << standin::act_text(s.act);
      events.insert(events.end(), out.events.begin(), out.events.end());
    }
    // No step is needed after an all-in is called: the last act must also bring the rest of the
    // board and the awards.
    EXPECT_FALSE(t.hand_running());
    std::vector<std::pair<int, uint64_t>> uncalled, awards;
    bool shown = false;
    int flop_cards = 0;
    for (const auto& e : events) {
      client.apply(e);
      if (e["type"] == "action_taken" && !e["uncalled_returned"].is_null())
        uncalled.push_back({e["uncalled_returned"][0], e["uncalled_returned"][1]});
      if (e["type"] == "street_dealt" && e["street"] == "flop") ++flop_cards;
      if (e["type"] == "hand_ended") {
        for (const auto& a : e["awards"]) awards.push_back({a[0], a[1]});
        shown = !e["showdown"].is_null();
      }
    }
    EXPECT_EQ(awards, c.awards);
    EXPECT_EQ(uncalled, c.uncalled);
    EXPECT_EQ(shown, c.showdown);
    // The flop comes as one event per card, and this holds even when all the chips went in before
    // it.
    if (shown) {
      EXPECT_EQ(flop_cards, 3);
    }
    for (const auto& [local, after] : client.pots) EXPECT_EQ(local, after);
    uint64_t total = 0;
    for (int i = 0; i < t.seat_count(); ++i) {
      EXPECT_EQ(client.seats[i].stack, t.seat(i).stack) << "seat " << i;
      total += t.seat(i).stack;
    }
    // Checked after the awards, so chips left behind in a pot would show up as a shortfall.
    EXPECT_EQ(total, chips);
  }
}

// Follows one betting round in which a short all-in raises the price without reopening the
// betting. The order of the acts matters, as each limit follows from the raise before it.
TEST(StandinDealer, MinimumRaiseAndReopening) {
  TableConfig cfg;
  cfg.first_button = 0;
  Table t(cfg, {2000, 2000, 2000, 2000, 80});  // SB 1, BB 2, UTG 3, seat 4 short
  t.start_hand(deck({}, {}));
  auto l = t.legal(3);
  EXPECT_EQ(l.call_amt, 20u);
  EXPECT_EQ(l.facing, 20u);
  // The big blind of 20 plus a minimum raise of 20.
  EXPECT_EQ(l.min_to, 40u);
  EXPECT_EQ(l.max_to, 2000u);
  // The three refused acts must leave the hand untouched, as seat 3 still has the turn for its
  // raise to 60 below.
  EXPECT_EQ(t.act(3, R(30)).check, Check::IllegalAmount);
  EXPECT_EQ(t.act(3, X).check, Check::IllegalAction);
  EXPECT_EQ(t.act(0, C).check, Check::NotYourTurn);
  ASSERT_EQ(t.act(3, R(60)).check, Check::Ok);  // a raise of 40
  // A full raise would be to 60 + 40 = 100, but the seat has only 80, so the minimum drops to its
  // whole stack.
  EXPECT_EQ(t.legal(4).min_to, 80u);             // the short stack may only shove
  ASSERT_EQ(t.act(4, R(80)).check, Check::Ok);   // all in, 20 more: not a full raise
  EXPECT_EQ(t.legal(0).min_to, 120u);            // next full raise: 80 + 40
  ASSERT_EQ(t.act(0, F).check, Check::Ok);
  ASSERT_EQ(t.act(1, F).check, Check::Ok);
  ASSERT_EQ(t.act(2, F).check, Check::Ok);
  // UTG acted before the short all-in: it may call or fold, not raise.
  l = t.legal(3);
  EXPECT_FALSE(l.can_raise);
  // The short all-in to 80 less the 60 already bet.
  EXPECT_EQ(l.call_amt, 20u);
  // Refused as an action, not as an amount: 200 would be large enough, but this seat has no right
  // to raise.
  EXPECT_EQ(t.act(3, R(200)).check, Check::IllegalAction);
}

// Everyone limps to the big blind, who may still raise; the hand then ends so that a second deal
// can show the button moving.
TEST(StandinDealer, BigBlindOptionAndButtonMoves) {
  TableConfig cfg;
  cfg.first_button = 0;
  Table t(cfg, {2000, 2000, 2000});
  t.start_hand(deck({}, {}));
  ASSERT_EQ(t.act(0, C).check, Check::Ok);
  ASSERT_EQ(t.act(1, C).check, Check::Ok);
  auto l = t.legal(2);
  EXPECT_TRUE(l.can_check);
  // Folding isn't offered when checking is free.
  EXPECT_FALSE(l.can_fold);
  EXPECT_EQ(l.facing, 20u);  // a raise, not a bet
  EXPECT_EQ(l.min_to, 40u);
  auto out = t.act(2, B(60));  // named as a bet: announced as the raise it is
  ASSERT_EQ(out.check, Check::Ok);
  EXPECT_EQ(out.applied, R(60));
  ASSERT_EQ(t.act(0, F).check, Check::Ok);
  ASSERT_EQ(t.act(1, F).check, Check::Ok);
  EXPECT_FALSE(t.hand_running());
  // The second hand uses the same table, so the hand number and button carry on: button 1, small
  // blind 2, and the big blind wraps round to seat 0.
  auto next = t.start_hand(deck({}, {}));
  EXPECT_EQ(next[0]["button"], 1);
  EXPECT_EQ(next[0]["hand_no"], 2);
  EXPECT_EQ(next[0]["blinds_posted"], json::parse("[[2,10],[0,20]]"));
}

TEST(StandinDealer, HeroSeesOnlyItsOwnHoleCards) {
  TableConfig cfg;
  cfg.seats = 6;
  cfg.hero = 0;
  Table t(cfg);
  auto events = t.start_hand(deck({{"As", "Ks"}}, {}));
  // The deal must come second, right after the event that carries the button and blinds.
  ASSERT_EQ(events[1]["type"], "cards_dealt");
  // The whole list is compared, so a second entry for another seat would fail. With these cards it
  // reads [[0,[48,44]]].
  EXPECT_EQ(events[1]["holes"], json::parse("[[0,[" + std::to_string(card("As")) + "," + std::to_string(card("Ks")) + "]]]"));
  EXPECT_EQ(events[0]["button"], 4);  // floor(6 * 0.7)
}

// The labels decisions are recorded under: the seats dealt in are a table of
// their number, counted from the button, so the blinds always read "SB" and
// "BB" ("BTN" and "BB" heads-up); a seat without chips has none.
TEST(StandinDealer, PositionsCountOnlyTheSeatsDealtIn) {
  // A stack size here; inside this test it hides the check act of the same name.
  constexpr uint64_t X = 2000;
  struct Case {
    const char* what;
    std::vector<uint64_t> stacks;
    int first_button;
    // Labels by seat index, empty for a seat without chips. With seats 1 and 3 out and the button
    // on 0, seats 0, 2, 4 and 5 form a four-handed table: BTN, SB, BB, CO.
    std::vector<std::string> want;
  } cases[] = {
      {"full table", {X, X, X, X, X, X}, 4, {"BB", "UTG", "MP", "CO", "BTN", "SB"}},
      {"one out", {X, X, 0, X, X, X}, 4, {"BB", "UTG", "", "CO", "BTN", "SB"}},
      {"button next to a seat out", {X, X, X, X, X, 0}, 4, {"SB", "BB", "UTG", "CO", "BTN", ""}},
      {"two out", {X, 0, X, 0, X, X}, 0, {"BTN", "", "SB", "", "BB", "CO"}},
      {"three out", {X, 0, 0, X, 0, X}, 3, {"BB", "", "", "BTN", "", "SB"}},
      {"two left", {X, 0, 0, 5 * X, 0, 0}, 3, {"BB", "", "", "BTN", "", ""}},
      {"button on a seat out moves on", {X, X, X, X, 0, X}, 4, {"SB", "BB", "UTG", "CO", "", "BTN"}},
      {"a short small blind is dealt in", {X, X, 0, X, X, 5}, 4, {"BB", "UTG", "", "CO", "BTN", "SB"}},
      {"8 seats, one out", {X, X, X, 0, X, X, X, X}, 5, {"UTG", "MP1", "HJ", "", "CO", "BTN", "SB", "BB"}},
      {"9 seats, two out", {X, 0, X, X, X, X, 0, X, X}, 5, {"UTG", "", "MP1", "HJ", "CO", "BTN", "", "SB", "BB"}},
  };
  for (const auto& c : cases) {
    TableConfig cfg;
    cfg.first_button = c.first_button;
    Table t(cfg, c.stacks);
    const auto events = t.start_hand(deck({}, {}));
    std::vector<std::string> got;
    // Read after the blinds are posted, so the small blind that started with 5 must keep its label
    // although posting took its last chips.
    for (int i = 0; i < t.seat_count(); ++i) got.push_back(t.position(i));
    EXPECT_EQ(got, c.want) << c.what;
    const json blinds = events[0]["blinds_posted"];
    ASSERT_EQ(blinds.size(), 2u) << c.what;
    // Counts the seats dealt in. With two left the button posts the small blind, so the first
    // blind's label is BTN instead of SB.
    const int dealt = static_cast<int>(std::count_if(c.want.begin(), c.want.end(), [](auto& p) { return !p.empty(); }));
    EXPECT_EQ(t.position(blinds[0][0].get<int>()), dealt == 2 ? "BTN" : "SB") << c.what;
    EXPECT_EQ(t.position(blinds[1][0].get<int>()), "BB") << c.what;
  }
}

// The stand-in keeps its own copy of the client's name table.
TEST(StandinDealer, PositionNamesAreTheClients) {
  // Compares every distance at each size from 2 to 9, so a name changed in only one of the two
  // tables fails here.
  for (unsigned size = 2; size <= 9; ++size)
    for (unsigned d = 0; d < size; ++d)
      EXPECT_EQ(standin::position_name(static_cast<int>(size), static_cast<int>(d)), proto::position_name(size, d))
          << size << " seats, distance " << d;
}

}  // namespace

namespace {

// Whole matches of the seeded opponents at every table size: chips are kept,
// and the client's arithmetic follows every event.
TEST(StandinDealer, SeededMatchesKeepTheClientsArithmetic) {
  // The seed depends only on the table size, so a failing match can be played again exactly. One
  // generator feeds both the shuffle and the opponents' choices, so an extra draw in either
  // changes everything after it.
  for (int seats = 2; seats <= 9; ++seats) {
    SCOPED_TRACE("seats " + std::to_string(seats));
    standin::Rng rng(1000 + seats);
    TableConfig cfg;
    cfg.seats = seats;
    cfg.hero = -1;
    Table t(cfg);
    // The table is built without explicit stacks, so 2000 here must equal its default starting
    // stack.
    ClientModel client(std::vector<uint64_t>(seats, 2000));
    // Stops early once the table can't deal another hand, which may be well before 60.
    for (int hand = 0; hand < 60 && t.can_deal(); ++hand) {
      std::vector<int> d(52);
      for (int i = 0; i < 52; ++i) d[i] = i;
      // Shuffles from the top down, swapping each card with one at or below its place. The bound
      // is i + 1 so that a card may also stay where it is.
      for (int i = 51; i > 0; --i) std::swap(d[i], d[rng.below(i + 1)]);
      auto events = t.start_hand(d);
      int guard = 0;
      while (t.hand_running()) {
        ASSERT_GE(t.to_act(), 0);
        // Makes a hand that never finishes fail the test instead of hanging it.
        ASSERT_LT(++guard, 500);
        const int seat = t.to_act();
        auto out = t.act(seat, standin::choose_action(t, seat, rng));
        ASSERT_EQ(out.check, Check::Ok);
        events.insert(events.end(), out.events.begin(), out.events.end());
      }
      // The model lives as long as the match, so an error in one hand would carry into the stacks
      // of the next. Checking after every hand shows where it began.
      for (const auto& e : events) client.apply(e);
      for (const auto& [local, after] : client.pots) ASSERT_EQ(local, after);
      uint64_t total = 0;
      for (int i = 0; i < seats; ++i) {
        ASSERT_EQ(client.seats[i].stack, t.seat(i).stack);
        total += t.seat(i).stack;
      }
      // Holds between hands only, when every pot has been paid out; during a hand part of the
      // chips are out of the stacks.
      ASSERT_EQ(total, 2000u * seats);
    }
  }
}

}  // namespace
