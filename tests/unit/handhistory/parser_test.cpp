#include "handhistory/parser.h"

#include <gtest/gtest.h>

#include "handhistory/card_list.h"
#include "support/hand_texts.h"
#include "util/unicode.h"

namespace {

using namespace handhistory;
using Hands = std::vector<ImportedHand>;
using testsupport::kHand1001;
using testsupport::kHand2002Rest;
using testsupport::kSummaryEnd;
using testsupport::kTableLine;

Hands parse_ok(const std::string& text) {
  auto r = parse_hand_history(text);
  if (auto* m = std::get_if<std::string>(&r)) ADD_FAILURE() << *m;
  return std::holds_alternative<ReadHistory>(r) ? std::get<ReadHistory>(r).hands : Hands{};
}

std::string parse_fail(const std::string& text) {
  auto r = parse_hand_history(text);
  EXPECT_TRUE(std::holds_alternative<std::string>(r));
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
}

const std::string kCash =
    "PokerStars Hand #123: Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/01\r\n"
    "Table 'Aaltje II' 6-max Seat #5 is the button\r\n"
    "Seat 1: Hero ($2.04 in chips)\r\n"
    "Seat 3: Villain ($0.70 in chips)\r\n"
    "Hero: posts small blind $0.05\r\n"
    "Villain: posts big blind $0.10\r\n"
    "*** HOLE CARDS ***\r\n"
    "Dealt to Hero [Ah Kd]\r\n"
    "Hero: calls $0.05\r\n"
    "Villain: checks\r\n"
    "*** FLOP *** [2c 5d 9h]\r\n"
    "Villain: bets $0.20\r\n"
    "Hero: raises $0.40 to $0.60\r\n"
    "Villain: calls $0.40 and is all-in\r\n"
    "*** TURN *** [2c 5d 9h] [Js]\r\n"
    "*** RIVER *** [2c 5d 9h Js] [Qs]\r\n"
    "*** SHOW DOWN ***\r\n"
    "Villain: shows [9d 9c] (three of a kind, Nines)\r\n"
    "Hero: shows [Ah] (junk)\r\n"
    "Villain collected $1.35 from pot\r\n"
    "*** SUMMARY ***\r\n"
    "Total pot $1.40 | Rake $0.05\r\n"
    "Board [2c 5d 9h Js Qs]\r\n"
    "Seat 3: Villain (big blind) showed [9d 9c] and won ($1.35)\r\n";

TEST(HandHistory, CashHand) {
  Hands hands = parse_ok(kCash);
  ASSERT_EQ(hands.size(), 1u);
  const ImportedHand& h = hands[0];
  EXPECT_EQ(h.hand_id, "123");
  EXPECT_DOUBLE_EQ(h.bb, 0.1);
  EXPECT_EQ(h.table, "Aaltje");
  ASSERT_EQ(h.seats.size(), 3u);
  EXPECT_EQ(h.seats[0].no, 1u);
  EXPECT_EQ(h.seats[0].name, "Hero");
  EXPECT_DOUBLE_EQ(h.seats[0].chips, 2.04);
  EXPECT_EQ(h.seats[2].name, "Villain");
  EXPECT_EQ(h.seats[2].chips, 0);
  EXPECT_EQ(h.hero, "Hero");
  EXPECT_EQ(h.hole, (std::array<CardCode, 2>{49, 46}));
  ASSERT_EQ(h.streets.size(), 4u);
  EXPECT_EQ(h.streets[0].name, "翻前");
  EXPECT_TRUE(h.streets[0].cards.empty());
  using Acts = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(h.streets[0].acts, (Acts{{"Hero", "小盲 0.05"}, {"Villain", "大盲 0.1"}, {"Hero", "跟注 0.05"}, {"Villain", "过牌"}}));
  EXPECT_EQ(h.streets[1].name, "翻牌");
  EXPECT_EQ(h.streets[1].acts, (Acts{{"Villain", "下注 0.2"}, {"Hero", "加注至 0.6"}, {"Villain", "跟注 0.4"}}));
  EXPECT_EQ(h.streets[2].name, "转牌");
  EXPECT_EQ(h.streets[2].cards.size(), 4u);
  EXPECT_EQ(h.streets[3].name, "河牌");
  EXPECT_EQ(h.board.size(), 5u);
  ASSERT_EQ(h.showdown.size(), 1u);
  EXPECT_EQ(h.showdown[0].name, "Villain");
  EXPECT_EQ(h.showdown[0].description, "three of a kind, Nines");
  ASSERT_EQ(h.collected.size(), 1u);
  EXPECT_DOUBLE_EQ(h.collected[0].amount, 1.35);
  // Preflop 0.05 + 0.05, flop raise to 0.6: -0.70, to the cent.
  EXPECT_EQ(h.hero_net, -0.7);
  EXPECT_EQ(h.saved_at, 0u);
}

TEST(HandHistory, StakeUncalledAndCollected) {
  const std::string text =
      "PokerStars Hand #9: Hold'em No Limit (10/20)\n" +
      std::string(kTableLine) +
      "Hero: posts big blind 20\n"
      "Dealt to Hero [Ah Kd]\n"
      "V: raises 20 to 40\n"
      "Hero: raises 40 to 60\n"
      "V: folds\n"
      "Uncalled bet (40) returned to Hero\n"
      "Hero collected 45 from pot\n" +
      std::string(kSummaryEnd);
  Hands hands = parse_ok(text);
  ASSERT_EQ(hands.size(), 1u);
  EXPECT_DOUBLE_EQ(hands[0].hero_net, 25);
  EXPECT_DOUBLE_EQ(hands[0].bb, 20);
  EXPECT_EQ(hands[0].streets.size(), 1u);  // blinds open the preflop street once
  EXPECT_TRUE(hands[0].board.empty());
}

// Real-shaped hands whose net depends on antes, blinds posted out of turn and
// side pots. Each net is worked out by hand from the text.
struct NetCase {
  const char* name;
  const char* text;
  double net;
};

const NetCase kNetCases[] = {
    // In: ante 10 + preflop raise to 600; the flop bet of 700 comes back.
    // Won 1290 (antes 40 + small blind 50 + 600 + 600). Net 1290 - 610 = 680.
    {"tournament ante, big blind, raise",
     "PokerStars Hand #230001: Tournament #9001, $1.00+$0.10 USD Hold'em No Limit - Level IV (50/100) - 2024/03/02 21:15:00 ET\n"
     "Table '9001 3' 9-max Seat #1 is the button\n"
     "Seat 1: Ann (2000 in chips)\n"
     "Seat 2: Bo (2000 in chips)\n"
     "Seat 3: Hero (3000 in chips)\n"
     "Seat 4: Cy (1500 in chips)\n"
     "Ann: posts the ante 10\n"
     "Bo: posts the ante 10\n"
     "Hero: posts the ante 10\n"
     "Cy: posts the ante 10\n"
     "Bo: posts small blind 50\n"
     "Hero: posts big blind 100\n"
     "*** HOLE CARDS ***\n"
     "Dealt to Hero [Ac Kc]\n"
     "Cy: raises 100 to 200\n"
     "Ann: folds\n"
     "Bo: folds\n"
     "Hero: raises 400 to 600\n"
     "Cy: calls 400\n"
     "*** FLOP *** [Kd 7s 2h]\n"
     "Hero: bets 700\n"
     "Cy: folds\n"
     "Uncalled bet (700) returned to Hero\n"
     "Hero collected 1290 from pot\n"
     "*** SUMMARY ***\n"
     "Total pot 1290 | Rake 0\n"
     "Board [Kd 7s 2h]\n"
     "Seat 1: Ann (button) folded before Flop (didn't bet)\n"
     "Seat 2: Bo (small blind) folded before Flop\n"
     "Seat 3: Hero (big blind) collected (1290)\n"
     "Seat 4: Cy folded on the Flop\n",
     680},
    // In: ante 10 + big blind 100 - 50 returned = 60. Won 130 (antes 30 +
    // small blind 50 + the 50 of the big blind it matched). Net 130 - 60 = 70.
    {"walk with an ante",
     "PokerStars Hand #230002: Tournament #9001, $1.00+$0.10 USD Hold'em No Limit - Level IV (50/100) - 2024/03/02 21:16:00 ET\n"
     "Table '9001 3' 9-max Seat #1 is the button\n"
     "Seat 1: Ann (1990 in chips)\n"
     "Seat 2: Bo (1940 in chips)\n"
     "Seat 3: Hero (3680 in chips)\n"
     "Ann: posts the ante 10\n"
     "Bo: posts the ante 10\n"
     "Hero: posts the ante 10\n"
     "Bo: posts small blind 50\n"
     "Hero: posts big blind 100\n"
     "*** HOLE CARDS ***\n"
     "Dealt to Hero [7c 2d]\n"
     "Ann: folds\n"
     "Bo: folds\n"
     "Uncalled bet (50) returned to Hero\n"
     "Hero collected 130 from pot\n"
     "*** SUMMARY ***\n"
     "Total pot 130 | Rake 0\n"
     "Seat 1: Ann (button) folded before Flop (didn't bet)\n"
     "Seat 2: Bo (small blind) folded before Flop\n"
     "Seat 3: Hero (big blind) collected (130)\n",
     70},
    // Small & big blinds $0.75 at $0.25/$0.50: $0.50 live, $0.25 dead. In:
    // 0.25 dead + raise to 1.75; the flop bet of $3 comes back. Won $4.28
    // (pot 0.25 + 0.50 + 0.25 + 1.75 + 1.75 = 4.50, rake 0.22).
    // Net 4.28 - 2.00 = 2.28.
    {"small & big blinds, then a raise",
     "PokerStars Hand #250003: Hold'em No Limit ($0.25/$0.50 USD) - 2024/03/02 21:20:00 ET\n"
     "Table 'Aludra IV' 6-max Seat #4 is the button\n"
     "Seat 1: Sam ($50 in chips)\n"
     "Seat 2: Bea ($48.10 in chips)\n"
     "Seat 3: Hero ($50 in chips)\n"
     "Seat 4: Dan ($61.35 in chips)\n"
     "Sam: posts small blind $0.25\n"
     "Bea: posts big blind $0.50\n"
     "Hero: posts small & big blinds $0.75\n"
     "*** HOLE CARDS ***\n"
     "Dealt to Hero [Qs Qd]\n"
     "Hero: raises $1.25 to $1.75\n"
     "Dan: calls $1.75\n"
     "Sam: folds\n"
     "Bea: folds\n"
     "*** FLOP *** [2c 7d Jh]\n"
     "Hero: bets $3\n"
     "Dan: folds\n"
     "Uncalled bet ($3) returned to Hero\n"
     "Hero collected $4.28 from pot\n"
     "*** SUMMARY ***\n"
     "Total pot $4.50 | Rake $0.22\n"
     "Board [2c 7d Jh]\n"
     "Seat 1: Sam (small blind) folded before Flop\n"
     "Seat 2: Bea (big blind) folded before Flop\n"
     "Seat 3: Hero collected ($4.28)\n"
     "Seat 4: Dan (button) folded on the Flop\n",
     2.28},
    // In: $3.20 (raise to 0.30, call of 2.90). Main pot 3 x $1 = $3.00 less
    // $0.15 rake = $2.85; side pot-1 2 x $2.20 = $4.40 less $0.22 = $4.18.
    // Won 2.85 + 4.18 = 7.03. Net 7.03 - 3.20 = 3.83.
    {"side pot-1 and the main pot",
     "PokerStars Hand #250004: Hold'em No Limit ($0.05/$0.10 USD) - 2024/03/02 21:25:00 ET\n"
     "Table 'Naos' 9-max Seat #1 is the button\n"
     "Seat 1: Hero ($5 in chips)\n"
     "Seat 2: Short ($1 in chips)\n"
     "Seat 3: Mid ($3.20 in chips)\n"
     "Short: posts small blind $0.05\n"
     "Mid: posts big blind $0.10\n"
     "*** HOLE CARDS ***\n"
     "Dealt to Hero [Ah As]\n"
     "Hero: raises $0.20 to $0.30\n"
     "Short: raises $0.70 to $1 and is all-in\n"
     "Mid: raises $2.20 to $3.20 and is all-in\n"
     "Hero: calls $2.90\n"
     "*** FLOP *** [2c 7d Jh]\n"
     "*** TURN *** [2c 7d Jh] [4s]\n"
     "*** RIVER *** [2c 7d Jh 4s] [9c]\n"
     "*** SHOW DOWN ***\n"
     "Mid: shows [Kd Kh] (a pair of Kings)\n"
     "Short: shows [Qc Qh] (a pair of Queens)\n"
     "Hero: shows [Ah As] (a pair of Aces)\n"
     "Hero collected $4.18 from side pot-1\n"
     "Hero collected $2.85 from main pot\n"
     "*** SUMMARY ***\n"
     "Total pot $7.40 Main pot $2.85. Side pot-1 $4.18. | Rake $0.37\n"
     "Board [2c 7d Jh 4s 9c]\n"
     "Seat 1: Hero (button) showed [Ah As] and won ($7.03) with a pair of Aces\n"
     "Seat 2: Short (small blind) showed [Qc Qh] and lost with a pair of Queens\n"
     "Seat 3: Mid (big blind) showed [Kd Kh] and lost with a pair of Kings\n",
     3.83},
    // Stack 1500: ante 10, then all in for 1490 from the small blind. Nothing
    // won. Net -(10 + 1490) = -1500, the whole stack.
    {"all-in loss of the whole stack",
     "PokerStars Hand #230005: Tournament #9001, $1.00+$0.10 USD Hold'em No Limit - Level IV (50/100) - 2024/03/02 21:30:00 ET\n"
     "Table '9001 3' 9-max Seat #3 is the button\n"
     "Seat 1: Hero (1500 in chips)\n"
     "Seat 2: Bo (2200 in chips)\n"
     "Seat 3: Ann (1800 in chips)\n"
     "Hero: posts the ante 10\n"
     "Bo: posts the ante 10\n"
     "Ann: posts the ante 10\n"
     "Hero: posts small blind 50\n"
     "Bo: posts big blind 100\n"
     "*** HOLE CARDS ***\n"
     "Dealt to Hero [Jh Jc]\n"
     "Ann: folds\n"
     "Hero: raises 1390 to 1490 and is all-in\n"
     "Bo: calls 1390\n"
     "*** FLOP *** [Ad 8s 3c]\n"
     "*** TURN *** [Ad 8s 3c] [5h]\n"
     "*** RIVER *** [Ad 8s 3c 5h] [Kd]\n"
     "*** SHOW DOWN ***\n"
     "Hero: shows [Jh Jc] (a pair of Jacks)\n"
     "Bo: shows [As Qd] (a pair of Aces)\n"
     "Bo collected 3010 from pot\n"
     "Hero finished the tournament in 3rd place\n"
     "*** SUMMARY ***\n"
     "Total pot 3010 | Rake 0\n"
     "Board [Ad 8s 3c 5h Kd]\n"
     "Seat 1: Hero (small blind) showed [Jh Jc] and lost with a pair of Jacks\n"
     "Seat 2: Bo (big blind) showed [As Qd] and won (3010) with a pair of Aces\n"
     "Seat 3: Ann (button) folded before Flop (didn't bet)\n",
     -1500},
};

TEST(HandHistory, NetOfRealHands) {
  for (const NetCase& c : kNetCases) {
    Hands hands = parse_ok(c.text);
    ASSERT_EQ(hands.size(), 1u) << c.name;
    EXPECT_EQ(hands[0].hero_net, c.net) << c.name;
  }
}

// Micro stakes, where a tenth of the unit is several big blinds: the net is
// kept to the cent.
TEST(HandHistory, NetOfMicroStakesHandsIsExactToTheCent) {
  const struct {
    const char* text;
    double net;
    const char* written;  // in the hand file
  } cases[] = {
      {testsupport::kMicroWonFromTheBigBlind, 0.26, "0.26"},
      {testsupport::kMicroLostAtAShowdown, -0.21, "-0.21"},
      {testsupport::kSmallWonFromTheSmallBlind, 0.21, "0.21"},
      {testsupport::kSmallLostFromTheBigBlind, -0.15, "-0.15"},
      {testsupport::kWon637, 6.37, "6.37"},
      {testsupport::kLost035, -0.35, "-0.35"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    Hands hands = parse_ok(c.text);
    ASSERT_EQ(hands.size(), 1u);
    EXPECT_EQ(hands[0].hero_net, c.net);
    // Written in the shortest form that reads back as the same value.
    const std::string json = imported_hand_json(hands[0]);
    EXPECT_NE(json.find(std::string("\"hero_net\":") + c.written + ","), std::string::npos) << json;
    EXPECT_EQ(parse_imported_hand_file(json), hands[0]);
  }
}

// A player short of the blind or ante posts what he has left: the line ends
// with "and is all-in" after the amount.
struct AllInPostCase {
  const char* name;
  const char* text;
  std::vector<std::pair<std::string, std::string>> hero_acts;  // preflop
  double net;
};

const AllInPostCase kAllInPosts[] = {
    // Stack 58: ante 8, then the big blind with the last 50. Lost: -58.
    {"big blind",
     "PokerStars Hand #240001: Tournament #9002, $2.00+$0.20 USD Hold'em No Limit - Level II (25/50) - 2024/03/09 20:05:00 ET\n"
     "Table '9002 1' 9-max Seat #2 is the button\n"
     "Seat 1: Ann (1200 in chips)\n"
     "Seat 2: Bo (900 in chips)\n"
     "Seat 3: Cy (800 in chips)\n"
     "Seat 4: Hero (58 in chips)\n"
     "Ann: posts the ante 8\n"
     "Bo: posts the ante 8\n"
     "Cy: posts the ante 8\n"
     "Hero: posts the ante 8\n"
     "Cy: posts small blind 25\n"
     "Hero: posts big blind 50 and is all-in\n"
     "*** HOLE CARDS ***\n"
     "Dealt to Hero [7h 2c]\n"
     "Ann: raises 100 to 150\n"
     "Bo: folds\n"
     "Cy: folds\n"
     "Uncalled bet (100) returned to Ann\n"
     "*** FLOP *** [Ks 9d 4c]\n"
     "*** TURN *** [Ks 9d 4c] [Jh]\n"
     "*** RIVER *** [Ks 9d 4c Jh] [3s]\n"
     "*** SHOW DOWN ***\n"
     "Hero: shows [7h 2c] (high card King)\n"
     "Ann: shows [Ac Qd] (high card Ace)\n"
     "Ann collected 157 from pot\n"
     "*** SUMMARY ***\n"
     "Total pot 157 | Rake 0\n"
     "Board [Ks 9d 4c Jh 3s]\n"
     "Seat 1: Ann showed [Ac Qd] and won (157) with high card Ace\n"
     "Seat 2: Bo (button) folded before Flop (didn't bet)\n"
     "Seat 3: Cy (small blind) folded before Flop\n"
     "Seat 4: Hero (big blind) showed [7h 2c] and lost with high card King\n",
     {{"Hero", "前注 8"}, {"Hero", "大盲 50"}},
     -58},
    // Stack 18: ante 8, small blind with the last 10; the big blind's other 40
    // come back. Won the main pot: antes 24 + 10 + 10 = 44. Net 44 - 18 = 26.
    {"small blind",
     "PokerStars Hand #240002: Tournament #9002, $2.00+$0.20 USD Hold'em No Limit - Level II (25/50) - 2024/03/09 20:07:00 ET\n"
     "Table '9002 1' 9-max Seat #1 is the button\n"
     "Seat 1: Ann (1100 in chips)\n"
     "Seat 2: Hero (18 in chips)\n"
     "Seat 3: Bo (870 in chips)\n"
     "Ann: posts the ante 8\n"
     "Hero: posts the ante 8\n"
     "Bo: posts the ante 8\n"
     "Hero: posts small blind 10 and is all-in\n"
     "Bo: posts big blind 50\n"
     "*** HOLE CARDS ***\n"
     "Dealt to Hero [Ad 6s]\n"
     "Ann: folds\n"
     "Uncalled bet (40) returned to Bo\n"
     "*** FLOP *** [Qc 8h 6d]\n"
     "*** TURN *** [Qc 8h 6d] [2s]\n"
     "*** RIVER *** [Qc 8h 6d 2s] [Tc]\n"
     "*** SHOW DOWN ***\n"
     "Bo: shows [Kh 4h] (high card King)\n"
     "Hero: shows [Ad 6s] (a pair of Sixes)\n"
     "Hero collected 44 from pot\n"
     "*** SUMMARY ***\n"
     "Total pot 44 | Rake 0\n"
     "Board [Qc 8h 6d 2s Tc]\n"
     "Seat 1: Ann (button) folded before Flop (didn't bet)\n"
     "Seat 2: Hero (small blind) showed [Ad 6s] and won (44) with a pair of Sixes\n"
     "Seat 3: Bo (big blind) showed [Kh 4h] and lost with high card King\n",
     {{"Hero", "前注 8"}, {"Hero", "小盲 10"}},
     26},
    // Stack 5: all of it as the ante. Lost: -5.
    {"ante",
     "PokerStars Hand #240003: Tournament #9002, $2.00+$0.20 USD Hold'em No Limit - Level II (25/50) - 2024/03/09 20:09:00 ET\n"
     "Table '9002 1' 9-max Seat #1 is the button\n"
     "Seat 1: Ann (1100 in chips)\n"
     "Seat 2: Bo (870 in chips)\n"
     "Seat 3: Cy (640 in chips)\n"
     "Seat 4: Hero (5 in chips)\n"
     "Ann: posts the ante 8\n"
     "Bo: posts the ante 8\n"
     "Cy: posts the ante 8\n"
     "Hero: posts the ante 5 and is all-in\n"
     "Bo: posts small blind 25\n"
     "Cy: posts big blind 50\n"
     "*** HOLE CARDS ***\n"
     "Dealt to Hero [9c 9d]\n"
     "Ann: folds\n"
     "Bo: calls 25\n"
     "Cy: checks\n"
     "*** FLOP *** [Ah Kh 3d]\n"
     "Bo: checks\n"
     "Cy: checks\n"
     "*** TURN *** [Ah Kh 3d] [5c]\n"
     "Bo: checks\n"
     "Cy: checks\n"
     "*** RIVER *** [Ah Kh 3d 5c] [Jd]\n"
     "Bo: checks\n"
     "Cy: checks\n"
     "*** SHOW DOWN ***\n"
     "Bo: shows [As 2s] (a pair of Aces)\n"
     "Cy: shows [Qs Qc] (a pair of Queens)\n"
     "Bo collected 109 from side pot\n"
     "Hero: shows [9c 9d] (a pair of Nines)\n"
     "Bo collected 20 from main pot\n"
     "*** SUMMARY ***\n"
     "Total pot 129 Main pot 20. Side pot 109. | Rake 0\n"
     "Board [Ah Kh 3d 5c Jd]\n"
     "Seat 1: Ann (button) folded before Flop (didn't bet)\n"
     "Seat 2: Bo (small blind) showed [As 2s] and won (129) with a pair of Aces\n"
     "Seat 3: Cy (big blind) showed [Qs Qc] and lost with a pair of Queens\n"
     "Seat 4: Hero showed [9c 9d] and lost with a pair of Nines\n",
     {{"Hero", "前注 5"}},
     -5},
    // Sitting down with $0.12 at $0.05/$0.10: both blinds with all of it,
    // $0.10 live, $0.02 dead. Lost: -0.12.
    {"small & big blinds",
     "PokerStars Hand #250011: Hold'em No Limit ($0.05/$0.10 USD) - 2024/03/09 21:10:00 ET\n"
     "Table 'Wezen' 6-max Seat #1 is the button\n"
     "Seat 1: Sam ($10 in chips)\n"
     "Seat 2: Bea ($9.85 in chips)\n"
     "Seat 3: Dan ($10.20 in chips)\n"
     "Seat 4: Hero ($0.12 in chips)\n"
     "Bea: posts small blind $0.05\n"
     "Dan: posts big blind $0.10\n"
     "Hero: posts small & big blinds $0.12 and is all-in\n"
     "*** HOLE CARDS ***\n"
     "Dealt to Hero [Td 8d]\n"
     "Sam: folds\n"
     "Bea: folds\n"
     "Dan: checks\n"
     "*** FLOP *** [Ac 7s 2d]\n"
     "*** TURN *** [Ac 7s 2d] [Kc]\n"
     "*** RIVER *** [Ac 7s 2d Kc] [4h]\n"
     "*** SHOW DOWN ***\n"
     "Dan: shows [7c 6c] (a pair of Sevens)\n"
     "Hero: shows [Td 8d] (high card Ace)\n"
     "Dan collected $0.27 from pot\n"
     "*** SUMMARY ***\n"
     "Total pot $0.27 | Rake $0\n"
     "Board [Ac 7s 2d Kc 4h]\n"
     "Seat 1: Sam (button) folded before Flop (didn't bet)\n"
     "Seat 2: Bea (small blind) folded before Flop\n"
     "Seat 3: Dan (big blind) showed [7c 6c] and won ($0.27) with a pair of Sevens\n"
     "Seat 4: Hero showed [Td 8d] and lost with high card Ace\n",
     {{"Hero", "前注 0.12"}},
     -0.12},
};

TEST(HandHistory, PostsThatEndAllIn) {
  for (const AllInPostCase& c : kAllInPosts) {
    Hands hands = parse_ok(c.text);
    ASSERT_EQ(hands.size(), 1u) << c.name;
    std::vector<std::pair<std::string, std::string>> hero_acts;
    for (const auto& act : hands[0].streets.at(0).acts)
      if (act.first == "Hero") hero_acts.push_back(act);
    EXPECT_EQ(hero_acts, c.hero_acts) << c.name;
    EXPECT_EQ(hands[0].hero_net, c.net) << c.name;
  }
}

// Calls, bets and raises that end with "and is all-in" read their first
// number or their target, as before.
TEST(HandHistory, CallsBetsAndRaisesThatEndAllIn) {
  const std::string text =
      "PokerStars Hand #240004: Tournament #9002, $2.00+$0.20 USD Hold'em No Limit - Level II (25/50)\n" +
      std::string(kTableLine) +
      "Dealt to Hero [Ah Ad]\n"
      "Hero: posts big blind 50\n"
      "V: raises 100 to 150\n"
      "Hero: calls 100 and is all-in\n"
      "*** FLOP *** [2c 5d 9h]\n"
      "W: bets 30 and is all-in\n"
      "X: raises 45 to 75 and is all-in\n"
      "V collected 500 from pot\n" +
      std::string(kSummaryEnd);
  Hands hands = parse_ok(text);
  ASSERT_EQ(hands.size(), 1u);
  using Acts = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(hands[0].streets.at(0).acts,
            (Acts{{"Hero", "大盲 50"}, {"V", "加注至 150"}, {"Hero", "跟注 100"}}));
  EXPECT_EQ(hands[0].streets.at(1).acts, (Acts{{"W", "下注 30"}, {"X", "加注至 75"}}));
  EXPECT_DOUBLE_EQ(hands[0].hero_net, -150);
}

// The net of amounts as written: in exact hundredths when every amount of
// the net allows it, else the binary sum to its nearest hundredth.
TEST(HandHistory, NetIsExactToTheCent) {
  // Four limpers; the hero bets $0.45 on the flop, one calls. Pot $1.45,
  // rake $0.05: won $1.40 for $0.10 + $0.45 in: 0.85.
  const std::string head =
      "PokerStars Hand #250012: Hold'em No Limit ($0.05/$0.10 USD) - 2024/03/09 21:20:00 ET\n"
      "Table 'Wezen' 6-max Seat #5 is the button\n"
      "Seat 1: Hero ($10 in chips)\n"
      "Seat 2: Uma ($10 in chips)\n"
      "Seat 3: Mo ($10 in chips)\n"
      "Seat 4: Cal ($10 in chips)\n"
      "Seat 5: Ben ($10 in chips)\n"
      "Seat 6: Sid ($10 in chips)\n"
      "Sid: posts small blind $0.05\n"
      "Hero: posts big blind $0.10\n"
      "*** HOLE CARDS ***\n"
      "Dealt to Hero [8c 8h]\n"
      "Uma: calls $0.10\n"
      "Mo: calls $0.10\n"
      "Cal: calls $0.10\n"
      "Ben: calls $0.10\n"
      "Sid: folds\n"
      "Hero: checks\n"
      "*** FLOP *** [8s Kd 3c]\n"
      "Hero: bets $0.45\n"
      "Uma: calls $0.45\n"
      "Mo: folds\n"
      "Cal: folds\n"
      "Ben: folds\n"
      "*** TURN *** [8s Kd 3c] [Qh]\n"
      "Hero: checks\n"
      "Uma: checks\n"
      "*** RIVER *** [8s Kd 3c Qh] [2s]\n"
      "Hero: checks\n"
      "Uma: checks\n"
      "*** SHOW DOWN ***\n"
      "Hero: shows [8c 8h] (three of a kind, Eights)\n"
      "Uma: shows [Kc Js] (a pair of Kings)\n";
  struct Case {
    const char* collected;
    double net;
  } cases[] = {
      {"Hero collected $1.40 from pot\n", 0.85},
      {"Hero collected $1.400 from pot\n", 0.85},  // the same value
      {"Hero collected 1.4e0 from pot\n", 0.85},   // the same value
      {"Hero collected $1.30 from pot\n", 0.75},
      {"Hero collected $0.40 from pot\n", -0.15},
      {"Hero collected $0.54 from pot\n", -0.01},
      // A third decimal place: the binary sum (1.4049 - 0.55) to the cent.
      {"Hero collected $1.4049 from pot\n", 0.85},
      {"Hero collected $1.4051 from pot\n", 0.86},
  };
  for (const Case& c : cases) {
    Hands hands = parse_ok(head + c.collected + "*** SUMMARY ***\nTotal pot $1.45 | Rake $0.05\n");
    ASSERT_EQ(hands.size(), 1u) << c.collected;
    // The double nearest the decimal, as the file writes and reads it back.
    EXPECT_EQ(hands[0].hero_net, c.net) << c.collected;
    // What is shown and saved keeps its value.
    EXPECT_DOUBLE_EQ(hands[0].bb, 0.1);
    EXPECT_EQ(hands[0].streets.at(1).acts.at(0), (std::pair<std::string, std::string>{"Hero", "下注 0.45"}));
  }
  // Hundredths past 64 bits: binary sums as before.
  Hands big = parse_ok("PokerStars Hand #3: Hold'em (1/2)\n" + std::string(kTableLine) + "Dealt to Hero [Ah Kd]\nHero: posts big blind 2\n"
                       "Hero collected 6e16 from pot\nHero collected 6e16 from side pot\n" + std::string(kSummaryEnd));
  ASSERT_EQ(big.size(), 1u);
  EXPECT_DOUBLE_EQ(big[0].hero_net, 1.2e17);
}

// A stack is the nearest double to its text, whichever way it was read.
TEST(HandHistory, SeatStacksKeepTheirValue) {
  struct Case {
    const char* stack;
    double chips;
  } cases[] = {
      {"$25.87", 25.87},
      {"$48.10", 48.1},
      {"¥0.07", 0.07},
      {"2587", 2587},
      {"1.5e2", 150},
      {"-3.20", -3.2},
      // More than two decimal places: as read.
      {"1.234", 1.234},
      // Hundredths a double cannot hold: as read, not rounded twice.
      {"170990438915027.95", 170990438915027.95},
      {"$92233720368547758.07", 92233720368547758.07},
      {"chips", 0},
  };
  for (const Case& c : cases) {
    Hands hands = parse_ok(std::string("PokerStars Hand #1: (1/2)\n") + kTableLine + "Seat 2: Hero (" + c.stack +
                           " in chips)\nDealt to Hero [Ah Kd]\n" + kSummaryEnd);
    ASSERT_EQ(hands.size(), 1u) << c.stack;
    ASSERT_EQ(hands[0].seats.size(), 1u) << c.stack;
    EXPECT_EQ(hands[0].seats[0].chips, c.chips) << c.stack;
    const auto back = parse_imported_hand_file(imported_hand_json(hands[0]));
    ASSERT_TRUE(back.has_value()) << c.stack;
    EXPECT_EQ(back->seats, hands[0].seats) << c.stack;
  }
}

TEST(HandHistory, AmountsTooLargeToStore) {
  const std::string tail = "\n" + std::string(kTableLine) + "Dealt to Hero [Ah Kd]\nHero collected 1 from pot\n" + kSummaryEnd;
  // A big blind whose cents overflow cannot be stored: refused like any unreadable one.
  EXPECT_EQ(parse_fail("PokerStars Hand #1: Hold'em (1e306/2e306)" + tail), "手牌头缺少盲注级别(如 ($0.05/$0.10 USD))");
  EXPECT_FALSE(read_amount("2e306").has_value());
  // Just below the limit it reads.
  Hands ok = parse_ok("PokerStars Hand #2: Hold'em (1e306/1e306)" + tail);
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_DOUBLE_EQ(ok[0].bb, 1e306);
  // Other amounts past the limit count as 0, like unreadable ones.
  Hands zero = parse_ok("PokerStars Hand #3: Hold'em (1/2)\n" + std::string(kTableLine) +
                        "Dealt to Hero [Ah Kd]\nHero collected 1e307 from pot\n" + kSummaryEnd);
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].hero_net, 0);
  // Readable amounts whose sum leaves the double range refuse the hand.
  std::string many = "PokerStars Hand #4: Hold'em (1/2)\n" + std::string(kTableLine) + "Dealt to Hero [Ah Kd]\n";
  for (int i = 0; i < 200; ++i) many += "Hero collected 1e306 from pot\n";
  many += kSummaryEnd;
  EXPECT_EQ(parse_fail(many), "手牌金额超出可记录的范围");
}

TEST(HandHistory, NetIsNotRoundedToTenths) {
  const std::string text =
      "PokerStars Zoom Hand #10: Hold'em ($0.25/$0.50)\n" +
      std::string(kTableLine) +
      "Dealt to Hero [Ah Kd]\n"
      "Hero: posts big blind 0.5\n"
      "Hero collected 1.25 from pot\n" +
      std::string(kSummaryEnd);
  Hands hands = parse_ok(text);
  ASSERT_EQ(hands.size(), 1u);
  EXPECT_EQ(hands[0].hero_net, 0.75);
}

TEST(HandHistory, HeaderFailures) {
  const std::string tail = "\nDealt to Hero [Ah Kd]\n";
  for (const char* h : {"PokerStars Hand #1: (0/0)", "PokerStars Hand #1: (10 20)", "PokerStars Hand #1: no stakes",
                        "PokerStars Hand #1: (10/x)", "PokerStars Hand #1: ( )"})
    EXPECT_EQ(parse_fail(h + tail), "手牌头缺少盲注级别(如 ($0.05/$0.10 USD))") << h;
  EXPECT_EQ(parse_fail("hello\nworld"),
            "未识别到 PokerStars 手牌记录:文本需以「PokerStars Hand #…」开头。请在 PokerStars 客户端「请求历史记录」后复制粘贴到此处。");
  EXPECT_EQ(parse_fail(""),
            "未识别到 PokerStars 手牌记录:文本需以「PokerStars Hand #…」开头。请在 PokerStars 客户端「请求历史记录」后复制粘贴到此处。");
}

TEST(HandHistory, TournamentHeader) {
  Hands hands = parse_ok(
      "  PokerStars Hand #208: Tournament #77, $1+$0.10 USD Hold'em No Limit - Level I (10/20)\n" + std::string(kTableLine) +
      "Dealt to Hero [Ah Kd]\n" + kSummaryEnd);
  ASSERT_EQ(hands.size(), 1u);
  EXPECT_EQ(hands[0].hand_id, "208");
  EXPECT_DOUBLE_EQ(hands[0].bb, 20);
}

TEST(HandHistory, HoleCardFailures) {
  const std::string head = "PokerStars Hand #1: (1/2)\n" + std::string(kTableLine);
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"Dealt to Hero [Ah]", "底牌行应有 2 张牌,得到 1 张"},
      {"Dealt to Hero [Ah Ah]", "牌面存在重复牌,请检查文本"},
      {"Dealt to  [Ah Kd]", "未识别到「你」的玩家名"},
      {"Dealt to Hero", "底牌行应有 2 张牌,得到 0 张"},
      {"Hero: folds", "未找到你的底牌行(需含「Dealt to 玩家名 [两张牌]」);请确认粘贴的是你本人参战的手牌"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_fail(head + c.line + "\n" + kSummaryEnd), c.message) << c.line;
  EXPECT_EQ(parse_fail(head + "Dealt to Hero [Ah Kd]\n*** FLOP *** [2c 5d Zz]"),
            "牌面「Zz」的点数无法识别(支持 2-9/T/J/Q/K/A)");
}

TEST(HandHistory, FailedHandsAreSkippedAndFirstMessageReturned) {
  const std::string good = "PokerStars Hand #1: (1/2)\n" + std::string(kTableLine) + "Dealt to Hero [Ah Kd]\n" + kSummaryEnd;
  const std::string no_hole = "PokerStars Hand #2: (1/2)\n" + std::string(kTableLine) + "Hero: folds\n" + kSummaryEnd;
  const std::string no_stakes = "PokerStars Hand #3: none\nDealt to Hero [Ah Kd]\n" + std::string(kSummaryEnd);
  testing::internal::CaptureStderr();
  Hands hands = parse_ok(good + no_hole);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(hands.size(), 1u);
  EXPECT_EQ(err,
            "[handhistory] 1 手解析失败:未找到你的底牌行(需含「Dealt to 玩家名 [两张牌]」);请确认粘贴的是你本人参战的手牌\n");
  EXPECT_EQ(parse_fail(no_stakes + no_hole), "手牌头缺少盲注级别(如 ($0.05/$0.10 USD))");
}

std::vector<CardCode> cards(const char* text) { return std::get<std::vector<CardCode>>(parse_card_list(text)); }
std::vector<CardCode> hole_of(const ImportedHand& h) { return {h.hole.begin(), h.hole.end()}; }

constexpr const char* kUnsupportedHeader =
    "不支持的手牌头(仅支持「PokerStars Hand #」与「PokerStars Zoom Hand #」)";

void expect_hand_1001(const ImportedHand& h) {
  EXPECT_EQ(h.hand_id, "1001");
  EXPECT_DOUBLE_EQ(h.bb, 0.1);
  EXPECT_EQ(h.table, "Alpha");
  EXPECT_EQ(h.hero, "Hero");
  EXPECT_EQ(hole_of(h), cards("Ah Kh"));
  EXPECT_TRUE(h.board.empty());
  ASSERT_EQ(h.streets.size(), 1u);
  // The blinds and the fold, nothing of the other hand.
  EXPECT_EQ(h.streets[0].acts,
            (std::vector<std::pair<std::string, std::string>>{{"Hero", "小盲 0.05"}, {"Villain", "大盲 0.1"}, {"Hero", "弃牌"}}));
  ASSERT_EQ(h.seats.size(), 2u);
  EXPECT_EQ(h.seats[1].name, "Villain");
  ASSERT_EQ(h.collected.size(), 1u);
  EXPECT_EQ(h.collected[0].name, "Villain");
  EXPECT_EQ(h.hero_net, -0.05);  // the small blind
}

TEST(HandHistory, EveryHeaderFormEndsTheHandBeforeIt) {
  struct Case {
    std::string header;
    bool read;  // a form the parser reads
  } cases[] = {
      {"PokerStars Game #", false},
      {"PokerStars Home Game Hand #", false},
      {"  \tPokerStars Game #", false},
      {"PokerStars Hand #", true},
      {"PokerStars Zoom Hand #", true},
      // Headers in another letter case end the hand before them all the same.
      {"POKERSTARS GAME #", false},
      {"pokerstars game #", false},
      {"\uFEFFPOKERSTARS HOME GAME HAND #", false},
      {"POKERSTARS HAND #", true},
      {"pokerstars hand #", true},
      {"PokerStars ZOOM HAND #", true},
      {"pOkErStArS zoom hand #", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    auto r = parse_hand_history(kHand1001 + c.header + kHand2002Rest);
    ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
    const ReadHistory& read = std::get<ReadHistory>(r);
    ASSERT_EQ(read.hands.size(), c.read ? 2u : 1u);
    expect_hand_1001(read.hands[0]);
    if (!c.read) {
      EXPECT_EQ(read.failed, (std::vector<FailedHand>{{"2002", kUnsupportedHeader}}));
      continue;
    }
    EXPECT_TRUE(read.failed.empty());
    const ImportedHand& h = read.hands[1];
    EXPECT_EQ(h.hand_id, "2002");
    EXPECT_EQ(h.table, "Beta");
    EXPECT_EQ(h.hero, "Other");
    EXPECT_EQ(hole_of(h), cards("7d 8d"));
    EXPECT_EQ(h.board, cards("2c 3c 4c"));
    EXPECT_EQ(h.streets.size(), 2u);
    EXPECT_EQ(h.seats.size(), 2u);
    EXPECT_DOUBLE_EQ(h.hero_net, 3);  // collected 6 of the 3 left in after the uncalled bet
  }
}

// Where a header stands in a line, its id, and whether the line starts with
// it (after white space and characters that show nothing) under a form read.
TEST(HandHistory, HeaderLinesOfTheFamily) {
  constexpr size_t kNone = std::string::npos;
  struct Case {
    std::string line;
    size_t at;  // of the first header, kNone when none
    const char* id;
    bool starts;  // is_hand_header
    bool read;    // starts_hand
  } cases[] = {
      // The forms the client writes.
      {"PokerStars Hand #1: (1/2)", 0, "1", true, true},
      {"PokerStars Zoom Hand #226590117822: Hold'em No Limit ($0.02/$0.05) - 2021/02/03 8:41:09 CET [2021/02/03 2:41:09 ET]",
       0, "226590117822", true, true},
      {"PokerStars Hand #208: Tournament #77, $1+$0.10 USD Hold'em No Limit - Level I (10/20)", 0, "208", true, true},
      {"PokerStars Hand #230001: Tournament #9001, Freeroll  Hold'em No Limit - Match Round I, Level I (10/20)", 0, "230001",
       true, true},
      {"PokerStars Game #27853955079: Hold'em No Limit ($0.01/$0.02) - 2009/05/05 22:25:05 ET", 0, "27853955079", true,
       false},
      {"PokerStars Game #27853955080: Tournament #160417133, $0.25+$0.00 Hold'em No Limit - Level I (10/20)", 0,
       "27853955080", true, false},
      {"PokerStars Home Game Hand #169960406834: {Club #1234567} Hold'em No Limit (0.05/0.10)", 0, "169960406834", true,
       false},
      // White space and characters that show nothing before it.
      {"  \tPokerStars Hand #1: (1/2)", 3, "1", true, true},
      {"\u3000PokerStars Hand #1: (1/2)", 3, "1", true, true},
      {"\uFEFFPokerStars Hand #1: (1/2)", 3, "1", true, true},
      {"\u200BPokerStars Hand #1: (1/2)", 3, "1", true, true},
      {"\u200CPokerStars Zoom Hand #1: (1/2)", 3, "1", true, true},
      {"\u200DPokerStars Hand #1: (1/2)", 3, "1", true, true},
      {"\u2060PokerStars Game #1: (1/2)", 3, "1", true, false},
      {" \uFEFF\u200B PokerStars Hand #1: (1/2)", 8, "1", true, true},
      // Inside a line: a file cut off and joined to the next.
      {"Seat 5: Hero (button) showed [Ah Kd] and won ($1.2PokerStars Hand #2: (1/2)", 50, "2", false, false},
      {"x\uFEFFPokerStars Hand #2: (1/2)", 4, "2", false, false},
      {"PokerStars Fan said, \"PokerStars Hand #3: (1/2)", 22, "3", false, false},
      // No header: a chat line, a tournament summary, and near misses.
      {"PokerStars Fan said, \"nice table #2 lol\"", kNone, "", false, false},
      {"PokerStars Fan said, \"nice table #2: lol\"", kNone, "", false, false},
      {"PokerStars Tournament #2869198721, No Limit Hold'em", kNone, "", false, false},
      {"PokerStars Hand #1 (1/2)", kNone, "", false, false},  // no ":"
      {"PokerStars Hand #: (1/2)", kNone, "", false, false},  // no digits
      {"PokerStars Game #: (1/2)", kNone, "", false, false},
      {"PokerStars Hand #12a: (1/2)", kNone, "", false, false},
      {"PokerStars Hand #1 : (1/2)", kNone, "", false, false},
      {"PokerStars Hand # 1: (1/2)", kNone, "", false, false},
      {"PokerStars  Hand #1: (1/2)", kNone, "", false, false},
      {"PokerStars Hand  #1: (1/2)", kNone, "", false, false},
      {"PokerStars Hand2 #1: (1/2)", kNone, "", false, false},
      {"PokerStars One Two Three Four #1: (1/2)", 0, "1", true, false},
      {"PokerStars One Two Three Four Five #1: (1/2)", kNone, "", false, false},
      {"PokerStars #1: (1/2)", kNone, "", false, false},
      {"PokerStars#1: (1/2)", kNone, "", false, false},
      {"PokerStars said: see hand #1", kNone, "", false, false},
      {"PokerStars Game 1: (1/2)", kNone, "", false, false},
      {"Hero: PokerStars Game #1", kNone, "", false, false},
      // Any letter case, as tracking tools export them.
      {"pokerstars Hand #1: (1/2)", 0, "1", true, true},
      {"pokerstars hand #5: (1/2)", 0, "5", true, true},
      {"POKERSTARS ZOOM HAND #7: (1/2)", 0, "7", true, true},
      {"\uFEFFPokerStars HAND #8: (1/2)", 3, "8", true, true},
      {"POKERSTARS GAME #13177128246:  HOLD'EM NO LIMIT ($2/$4) - 2007/11/11 - 13:27:23 (ET)", 0, "13177128246", true,
       false},
      {"pokerstars home game hand #9: (1/2)", 0, "9", true, false},
      {"Seat 5: Hero (button) showed [Ah Kd] and won ($1.2POKERSTARS HAND #2: (1/2)", 50, "2", false, false},
      {"POKERSTARS TOURNAMENT #2869198721, No Limit Hold'em", kNone, "", false, false},
      {"POKERSTARS FAN said, \"nice table #2 lol\"", kNone, "", false, false},
      {"POKERSTARSHAND #1: (1/2)", kNone, "", false, false},
      // A line cut after a name that starts with the brand, the next file joined.
      {"PokerStars POKERSTARS HAND #1001: (1/2)", 11, "1001", false, false},
      {"PokerStars PokerStars Game #1: (1/2)", 11, "1", false, false},
      {"PokerStars FPOKERSTARS HAND #7: (1/2)", 12, "7", false, false},
      {"see PokerStars Handpokerstars hand #2002: (1/2)", 19, "2002", false, false},
      {"PokerStars Hand #1", kNone, "", false, false},
      {"PokerStars Hand #", kNone, "", false, false},
      {"PokerStars ", kNone, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto header = find_hand_header(c.line);
    ASSERT_EQ(header.has_value(), c.at != kNone);
    if (header) {
      EXPECT_EQ(header->at, c.at);
      EXPECT_EQ(header->id, c.id);
    }
    EXPECT_EQ(is_hand_header(c.line), c.starts);
    EXPECT_EQ(starts_hand(c.line), c.read);
  }
  // The next header after one.
  const std::string two = "PokerStars Hand #1: (1/2)PokerStars Game #2: (1/2)";
  const auto second = find_hand_header(two, 1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->at, 25u);
  EXPECT_EQ(second->form, "Game");
  EXPECT_FALSE(find_hand_header(two, 26).has_value());
}

// Two saved history files joined into one paste: the second starts with a
// byte-order mark, or a character that shows nothing stands before a header.
TEST(HandHistory, ACharacterThatShowsNothingNeverHidesAHeader) {
  for (const char* mark : {"\uFEFF", "\u200B", "\u200C", "\u200D", "\u2060", "\uFEFF\u200B", " \uFEFF"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(mark)));
    const std::string second = std::string(mark) + "PokerStars Hand #" + kHand2002Rest;
    auto r = parse_hand_history(kHand1001 + second);
    ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
    const ReadHistory& read = std::get<ReadHistory>(r);
    ASSERT_EQ(read.hands.size(), 2u);
    EXPECT_TRUE(read.failed.empty());
    expect_hand_1001(read.hands[0]);
    EXPECT_EQ(read.hands[1].hand_id, "2002");
    EXPECT_EQ(read.hands[1].hero, "Other");
    EXPECT_EQ(read.hands[1].hero_net, 3);

    // At the start of the text: the first hand, and a hand alone.
    Hands first = parse_ok(mark + std::string(kHand1001) + second);
    ASSERT_EQ(first.size(), 2u);
    expect_hand_1001(first[0]);
    Hands alone = parse_ok(second);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].hand_id, "2002");
  }
}

constexpr const char* kNoSummary = "手牌记录不完整:缺少 *** SUMMARY ***";
constexpr const char* kNoTotalPot = "手牌记录不完整:*** SUMMARY *** 缺少 Total pot 行";

// A file cut off in the middle of a line and joined to the next: the next
// file's header starts its hand where it stands, and the text before it stays
// with the hand before, which is read only if it reached its summary's pot.
TEST(HandHistory, AHeaderInsideALineStartsAHandThere) {
  const std::string head = std::string(kHand1001).substr(0, std::string(kHand1001).find("Villain collected"));
  struct Case {
    std::string cut;  // the last line of the first file, without its line break
    const char* failed;  // the first hand's message; none when it is read
    size_t seats;
  } cases[] = {
      {"Villain collected $0.10 from pot", kNoSummary, 0},
      {"Villain collected $0.10 from pot\n*** SUMMARY ***\nSeat 2: Villain (big blind) collected ($0.1", kNoTotalPot, 0},
      {"\uFEFF", kNoSummary, 0},
      {"Villain collected $0.10 from pot\n*** SUMMARY ***\nTotal pot $0.10 | Rake $0\nSeat 2: Villain (big blind) collected ($0.1",
       nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    for (const char* joined : {"PokerStars Hand #", "PokerStars Zoom Hand #", "POKERSTARS HAND #", "pokerstars zoom hand #"}) {
      SCOPED_TRACE(joined);
      auto r = parse_hand_history(head + c.cut + joined + kHand2002Rest);
      ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
      const ReadHistory& read = std::get<ReadHistory>(r);
      ASSERT_EQ(read.hands.size(), c.failed ? 1u : 2u);
      if (c.failed) {
        EXPECT_EQ(read.failed, (std::vector<FailedHand>{{"1001", c.failed}}));
      } else {
        EXPECT_TRUE(read.failed.empty());
        const ImportedHand& first = read.hands[0];
        EXPECT_EQ(first.hand_id, "1001");
        EXPECT_EQ(first.collected, (std::vector<ImportCollected>{{"Villain", 0.1}}));
        EXPECT_EQ(first.seats.size(), c.seats);
        EXPECT_EQ(first.hero_net, -0.05);
      }
      const ImportedHand& second = read.hands.back();
      EXPECT_EQ(second.hand_id, "2002");
      EXPECT_EQ(second.table, "Beta");
      EXPECT_EQ(hole_of(second), cards("7d 8d"));
      EXPECT_EQ(second.board, cards("2c 3c 4c"));
      EXPECT_EQ(second.seats.size(), 2u);
      EXPECT_EQ(second.hero_net, 3);
    }
  }
  // A header of a form not read, inside a line, fails on its own.
  auto r = parse_hand_history(head + "Villain collected $0.10 from pot\n*** SUMMARY ***\nTotal pot $0.10 | Rake $0PokerStars Game #" +
                              kHand2002Rest);
  ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
  EXPECT_EQ(std::get<ReadHistory>(r).hands.size(), 1u);
  EXPECT_EQ(std::get<ReadHistory>(r).failed, (std::vector<FailedHand>{{"2002", kUnsupportedHeader}}));
}

// A hand whose text stops anywhere before its summary's pot, the next file
// joined at the cut, is never stored: it fails as cut short, or, cut inside a
// bracket group or its hole-card line, with that line's message. Never a record with another result,
// and the next hand reads as it does alone.
TEST(HandHistory, AHandCutOffBeforeItsEndIsNotStored) {
  const std::string whole = testsupport::kMicroWonFromTheBigBlind;  // nets +0.26
  const ImportedHand alone = parse_ok(whole).at(0);
  const ImportedHand next = parse_ok("PokerStars Hand #" + std::string(kHand2002Rest)).at(0);
  const size_t pot_line = whole.find("Total pot");
  const std::string cut_group = "牌面「[";
  size_t stored = 0;
  for (size_t cut = whole.find('\n') + 1; cut < whole.size(); ++cut) {
    for (const char* sep : {"", "\n"}) {
      const std::string text = whole.substr(0, cut) + sep + "PokerStars Hand #" + kHand2002Rest;
      SCOPED_TRACE(text);
      auto r = parse_hand_history(text);
      ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
      const ReadHistory& read = std::get<ReadHistory>(r);
      ASSERT_FALSE(read.hands.empty());
      EXPECT_EQ(read.hands.back(), next);
      if (read.hands.size() == 2) {
        ++stored;
        // Only once its pot line is there, and then with its own result.
        EXPECT_GE(cut, pot_line + std::string_view("Total pot").size());
        EXPECT_EQ(read.hands[0].hero_net, 0.26);
        EXPECT_EQ(read.hands[0].board, alone.board);
        EXPECT_EQ(read.hands[0].streets, alone.streets);
        EXPECT_TRUE(read.failed.empty());
        continue;
      }
      ASSERT_EQ(read.failed.size(), 1u);
      EXPECT_EQ(read.failed[0].hand_id, "214870013307");
      const std::string& m = read.failed[0].message;
      // Cut in its hole-card line before the bracket, the line holds no cards;
      // cut in its pot's figure, the pot is not what went in.
      const bool in_pot_figure = cut > pot_line && cut < whole.find('\n', pot_line);
      EXPECT_TRUE(m == kNoSummary || m == kNoTotalPot || m.starts_with(cut_group) || m == "底牌行应有 2 张牌,得到 0 张" ||
                  (in_pot_figure && m.starts_with("手牌记录前后矛盾:各家投入共 0.55,与总结的 Total pot ")))
          << m;
    }
  }
  EXPECT_GT(stored, 0u);
}

// A bracket group that the text never closes fails its hand with the card
// message, whole hand or not: its cards would read as fewer than it held.
TEST(HandHistory, ACardGroupLeftOpenFailsItsHand) {
  const std::string whole = testsupport::kMicroLostAtAShowdown;
  struct Case {
    const char* line;
    const char* cut;
    const char* message;
  } cases[] = {
      {"Dealt to Hero [Ks 9s]", "Dealt to Hero [Ks 9", "牌面「[Ks 9」不完整(应为如 Ah/Kd/Qs)"},
      {"Dealt to Hero [Ks 9s]", "Dealt to Hero [Ks 9s", "牌面「[Ks 9s」不完整(应为如 Ah/Kd/Qs)"},
      {"*** FLOP *** [9d 5c 3h]", "*** FLOP *** [9d 5c", "牌面「[9d 5c」不完整(应为如 Ah/Kd/Qs)"},
      {"*** RIVER *** [9d 5c 3h Qc] [6s]", "*** RIVER *** [9d 5c 3h Qc] [6", "牌面「[6」不完整(应为如 Ah/Kd/Qs)"},
      {"*** RIVER *** [9d 5c 3h Qc] [6s]", "*** RIVER *** [9d 5c 3h Q", "牌面「[9d 5c 3h Q」不完整(应为如 Ah/Kd/Qs)"},
      {"Board [9d 5c 3h Qc 6s]", "Board [9d 5c 3h Qc 6s", "牌面「[9d 5c 3h Qc 6s」不完整(应为如 Ah/Kd/Qs)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    std::string text = whole;
    ASSERT_NE(text.find(c.line), std::string::npos);
    text.replace(text.find(c.line), std::string_view(c.line).size(), c.cut);
    EXPECT_EQ(parse_fail(text), c.message);
  }
  // The freeroll file cut off on its river and joined to the next file.
  const std::string river = "*** RIVER *** [9d 5c 3h Qc] [6s]";
  const std::string cut = whole.substr(0, whole.find(river)) + "*** RIVER *** [4d Kh J" + "PokerStars Hand #" + kHand2002Rest;
  auto r = parse_hand_history(cut);
  ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
  EXPECT_EQ(std::get<ReadHistory>(r).failed,
            (std::vector<FailedHand>{{"214870020544", "牌面「[4d Kh J」不完整(应为如 Ah/Kd/Qs)"}}));
  ASSERT_EQ(std::get<ReadHistory>(r).hands.size(), 1u);
  EXPECT_EQ(std::get<ReadHistory>(r).hands[0].hand_id, "2002");
}

// A chat line quoting a header (its closing quote ends the line) splits
// nothing; a header joined onto a chat line cut off in its quote starts its hand.
TEST(HandHistory, AChatLineQuotingAHeaderSplitsNothing) {
  const std::string whole = testsupport::kMicroWonFromTheBigBlind;  // nets +0.26
  const size_t turn = whole.find("*** TURN ***");
  for (const char* chat : {"kobold77 said, \"see PokerStars Hand #123: lol\"", "Hero said, \"PokerStars Hand #5: is a fake\"",
                           "kobold77 said, \"POKERSTARS ZOOM HAND #7: (1/2)\"  ",
                           "kobold77 said, \"PokerStars Hand #8: (1/2) PokerStars Game #9: (1/2)\""}) {
    SCOPED_TRACE(chat);
    std::string text = whole;
    text.insert(turn, std::string(chat) + "\n");
    auto r = parse_hand_history(text);
    ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
    const ReadHistory& read = std::get<ReadHistory>(r);
    EXPECT_TRUE(read.failed.empty());
    ASSERT_EQ(read.hands.size(), 1u);
    EXPECT_EQ(read.hands[0].hand_id, "214870013307");
    EXPECT_EQ(read.hands[0].hero_net, 0.26);
  }
  // Cut off inside the quote and joined to the next file: the header counts.
  const std::string joined = whole.substr(0, turn) + "kobold77 said, \"see you PokerStars Hand #" + kHand2002Rest;
  auto r = parse_hand_history(joined);
  ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
  const ReadHistory& read = std::get<ReadHistory>(r);
  EXPECT_EQ(read.failed, (std::vector<FailedHand>{{"214870013307", kNoSummary}}));
  ASSERT_EQ(read.hands.size(), 1u);
  EXPECT_EQ(read.hands[0].hand_id, "2002");
  EXPECT_EQ(read.hands[0].hero_net, 3);
}

// A player named "PokerStars Fan" chatting, and a tournament summary pasted
// with the tournament's hands: neither ends a hand, neither is a failed hand.
TEST(HandHistory, ChatLinesAndTournamentSummariesAreNoHands) {
  // The chat before the hand's last lines: the net needs them.
  std::string hand = kHand1001;
  hand.insert(hand.find("Uncalled bet"), "PokerStars Fan said, \"nice table #2 lol\"\nPokerStars Fan said, \"table #3: gl\"\n");
  for (const std::string& text : {hand, hand + testsupport::kTournamentSummary,
                                  std::string(testsupport::kTournamentSummary) + "\n" + hand,
                                  hand + testsupport::kTournamentSummary + "\n" + kHand1001}) {
    SCOPED_TRACE(text);
    auto r = parse_hand_history(text);
    ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
    const ReadHistory& read = std::get<ReadHistory>(r);
    EXPECT_TRUE(read.failed.empty());
    ASSERT_GE(read.hands.size(), 1u);
    expect_hand_1001(read.hands[0]);
  }
}

// When each hand was played, for the hands an import keeps.
TEST(HandHistory, HandsCarryTheTimeTheirHeaderGives) {
  const std::string tail = "\n" + std::string(kTableLine) + "Dealt to Hero [Ah Kd]\n" + kSummaryEnd;
  struct Case {
    std::string header;
    std::optional<uint64_t> played_at;
  } cases[] = {
      {"PokerStars Hand #1: Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/01 10:00:00 ET", 20240101100000},
      // The local time, then the ET time: the ET one.
      {"PokerStars Zoom Hand #1: Hold'em No Limit ($0.02/$0.05) - 2021/02/03 8:41:09 CET [2021/02/03 2:41:09 ET]",
       20210203024109},
      {"PokerStars Hand #1: Hold'em No Limit ($0.02/$0.05) - 2019/01/01 3:00:00 CET [2018/12/31 21:00:00 ET]",
       20181231210000},
      {"PokerStars Hand #1: Tournament #2, $1+$0.10 USD Hold'em No Limit - Level I (10/20) - 2012/12/31 23:59:59 ET",
       20121231235959},
      {"PokerStars Hand #1: Hold'em (1/2)", std::nullopt},
      {"PokerStars Hand #1: Hold'em (1/2) - 2024/13/01 10:00:00 ET", std::nullopt},
      {"PokerStars Hand #1: Hold'em (1/2) - 2024/01/32 10:00:00 ET", std::nullopt},
      {"PokerStars Hand #1: Hold'em (1/2) - 2024/01/01 24:00:00 ET", std::nullopt},
      {"PokerStars Hand #1: Hold'em (1/2) - 2024/01/01 10:60:00 ET", std::nullopt},
      {"PokerStars Hand #1: Hold'em (1/2) - 12024/01/01 10:00:00 ET", std::nullopt},
      {"PokerStars Hand #1: Hold'em (1/2) - 2024/01/01 10:00:000 ET", std::nullopt},
      {"PokerStars Hand #1: Hold'em (1/2) - 2024/01/01 10:00 ET", std::nullopt},
      {"PokerStars Hand #1: Hold'em (1/2) - 2024/1/1 1:02:03 ET", 20240101010203},
  };
  for (const Case& c : cases) {
    auto r = parse_hand_history(c.header + tail);
    ASSERT_TRUE(std::holds_alternative<ReadHistory>(r)) << c.header;
    const ReadHistory& read = std::get<ReadHistory>(r);
    ASSERT_EQ(read.played_at.size(), 1u) << c.header;
    EXPECT_EQ(read.played_at[0], c.played_at) << c.header;
  }
  // One per hand read, in the hands' order; failed hands have none.
  auto r = parse_hand_history(cases[0].header + tail + "PokerStars Hand #2: none" + tail + cases[1].header + tail);
  ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
  EXPECT_EQ(std::get<ReadHistory>(r).played_at,
            (std::vector<std::optional<uint64_t>>{cases[0].played_at, cases[1].played_at}));
}

TEST(HandHistory, FailedHandsAreReturnedWithTheirIds) {
  const std::string tail = "\n" + std::string(kTableLine) + "Dealt to Hero [Ah Kd]\n" + kSummaryEnd;
  const std::string text = "PokerStars Game #7: (1/2)" + tail +                // a form not read
                           "PokerStars Hand #8: (1/2)" + tail +                // read
                           "PokerStars Hand #11: Hold'em" + tail +             // no stakes
                           "PokerStars Home Game Hand #9: (1/2)\nHero: folds\n"  // not read, whatever it holds
                           "PokerStars Hand #10: (1/2)\n" + kTableLine + "Hero: folds\n" + kSummaryEnd;  // no hole cards
  auto r = parse_hand_history(text);
  ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
  const ReadHistory& read = std::get<ReadHistory>(r);
  ASSERT_EQ(read.hands.size(), 1u);
  EXPECT_EQ(read.hands[0].hand_id, "8");
  EXPECT_EQ(read.failed, (std::vector<FailedHand>{
                             {"7", kUnsupportedHeader},
                             {"11", "手牌头缺少盲注级别(如 ($0.05/$0.10 USD))"},
                             {"9", kUnsupportedHeader},
                             {"10", "未找到你的底牌行(需含「Dealt to 玩家名 [两张牌]」);请确认粘贴的是你本人参战的手牌"},
                         }));
}

TEST(HandHistory, NoHandReadGivesOneMessage) {
  const std::string no_hands =
      "未识别到 PokerStars 手牌记录:文本需以「PokerStars Hand #…」开头。请在 PokerStars 客户端「请求历史记录」后复制粘贴到此处。";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      // No header of any form: the text is not a hand history.
      {"Hero: posts small blind $0.05\nDealt to Hero [Ah Kh]\n", no_hands},
      {"PokerStars said: see hand #1\nDealt to Hero [Ah Kh]\n", no_hands},
      {"PokerStars Hand #: Hold'em No Limit (10/20)\nDealt to Hero [Ah Kd]\n", no_hands},  // no id: no header
      {testsupport::kTournamentSummary, no_hands},
      {"PokerStars Fan said, \"nice table #2 lol\"\nDealt to Hero [Ah Kd]\n", no_hands},
      // Only headers of forms not read: the first failure's message.
      {"PokerStars Game #" + std::string(kHand2002Rest), kUnsupportedHeader},
      {"PokerStars Home Game Hand #1: (1/2)\nDealt to Hero [Ah Kd]\nPokerStars Hand #2: (1/2)\nHero: folds\n",
       kUnsupportedHeader},
      {"PokerStars Hand #2: (1/2)\n" + std::string(kTableLine) + "Hero: folds\n" + kSummaryEnd +
           "PokerStars Game #1: (1/2)\nDealt to Hero [Ah Kd]\n",
       "未找到你的底牌行(需含「Dealt to 玩家名 [两张牌]」);请确认粘贴的是你本人参战的手牌"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_fail(c.text), c.message) << c.text;
}

TEST(HandHistory, ActsAndLinesOfNoInterest) {
  const std::string text =
      "PokerStars Hand #5: (1/2)\n" +
      std::string(kTableLine) +
      "Dealt to Hero [Ah Kd]\n"
      "Hero: folds [Ah Kd]\n"
      "Hero: mucks hand\n"
      "V: posts the ante 5\n"
      "W: posts small & big blinds $0.15\n"
      "V: raises 40\n"
      "W: raises 40 to 60 and is all-in\n"
      "X: raises big\n"
      "X: bets lots\n"
      "X: bets\n"
      "X: is all-in\n"
      "Hero collected $1.20 from side pot-1\n"
      "Seat 3: Villain (big blind) folded before Flop\n"
      "Seat x: Nobody (5 in chips)\n"
      "Board [2c 5d 9h]\n" +
      std::string(kSummaryEnd);
  Hands hands = parse_ok(text);
  ASSERT_EQ(hands.size(), 1u);
  const ImportedHand& h = hands[0];
  using Acts = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(h.streets.at(0).acts, (Acts{{"V", "前注 5"},
                                        {"W", "前注 0.15"},
                                        {"V", "加注至 40"},
                                        {"W", "加注至 60"},
                                        {"X", "加注至 0"},
                                        {"X", "下注 0"},
                                        {"X", "全下"}}));
  // A numbered side pot counts like "side pot" and "main pot".
  EXPECT_EQ(h.collected, (std::vector<ImportCollected>{{"Hero", 1.2}}));
  ASSERT_EQ(h.seats.size(), 2u);
  EXPECT_EQ(h.seats[0].no, 3u);
  EXPECT_EQ(h.seats[0].name, "Villain");
  EXPECT_EQ(h.seats[0].chips, 0);
  EXPECT_EQ(h.seats[1].no, 0u);
  EXPECT_DOUBLE_EQ(h.seats[1].chips, 5);
  EXPECT_EQ(h.board.size(), 3u);
  EXPECT_EQ(h.streets.size(), 1u);
}

TEST(HandHistory, Helpers) {
  EXPECT_EQ(extract_delimited_groups("[Ah Kd] x [ 7s ]", '[', ']'), (std::vector<std::string>{"Ah Kd", "7s"}));
  EXPECT_EQ(extract_delimited_groups("[]", '[', ']'), (std::vector<std::string>{""}));
  EXPECT_EQ(extract_delimited_groups("[Ah", '[', ']'), (std::vector<std::string>{}));
  EXPECT_EQ(first_parenthesized_text("shows [Ah Kd] (a pair of Kings)"), "a pair of Kings");
  EXPECT_EQ(trim_currency_signs("$$1.5¥"), "1.5");
  EXPECT_EQ(trim_parentheses("(($2))"), "$2");
  EXPECT_EQ(read_amount("$0.10"), 0.1);
  EXPECT_EQ(read_amount("-1e2"), -100);
  for (const char* bad : {"", "inf", "nan", "1,000", "€5", "0x10", "1e", ".", "1.2.3"})
    EXPECT_FALSE(read_amount(bad).has_value()) << bad;
  EXPECT_EQ(parse_first_number("  "), 0);
  EXPECT_EQ(parse_last_number("posts big blind $0.10"), 0.1);
}

TEST(HandHistory, HostileInputDoesNotBreak) {
  std::string text = "PokerStars Hand #1: %s%n{} ($1/$2)\nTable '%s%n{}' Seat #1 is the button\nDealt to %s [Ah Kd]\n";
  text += std::string(1000, '[') + "\n" + std::string(1000, ']') + "\nx: shows [\xff\xfe 9z]\n" + kSummaryEnd;
  Hands hands = parse_ok(text);
  ASSERT_EQ(hands.size(), 1u);
  EXPECT_EQ(hands[0].table, "%s%n{}");
  EXPECT_EQ(hands[0].hero, "%s");
}

// A hand is saved as a file at once: what the paste gives must be what the
// file gives back, and the file's name must be one the folder scans list.
TEST(HandHistory, BytesThatAreNoUtf8ReadAsReplacementCharacters) {
  const std::string text =
      "PokerStars Hand #7: (1/2)\nTable '\x8E' Seat #1 is the button\nSeat 1: Her\x8E\xDF (100 in chips)\nDealt to Her\x8E\xDF [Ah Kd]\n"
      "Her\x8E\xDF: raises \xC0" "4 to 6\n" +
      std::string(kSummaryEnd);
  Hands hands = parse_ok(text);
  ASSERT_EQ(hands.size(), 1u);
  const ImportedHand& h = hands[0];
  EXPECT_EQ(h.table, "\xEF\xBF\xBD");
  EXPECT_EQ(h.hero, "Her\xEF\xBF\xBD\xEF\xBF\xBD");
  ASSERT_EQ(h.seats.size(), 1u);
  EXPECT_EQ(h.seats[0].name, h.hero);
  EXPECT_TRUE(util::is_valid_utf8(hand_file_name(h, 0, 1)));
  const auto back = parse_imported_hand_file(imported_hand_json(h));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, h);
}

}  // namespace
