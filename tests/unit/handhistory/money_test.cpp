// The money of a hand against itself: what the seated players put in against
// the summary's pot and their stacks, their acts against their folds and the
// summary's lines, and the table line that opens every whole hand. Two
// copies of one table's hands joined at a section line say otherwise in one
// of these; real hands of every form still read with their own result.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "handhistory/parser.h"
#include "support/hand_texts.h"

namespace {

using namespace handhistory;
using namespace testsupport;

// `text` with the first `from` replaced by `to`; the test fails when `from`
// is not there.
std::string edited(const std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at == std::string::npos) return text;
  return text.substr(0, at) + to + text.substr(at + from.size());
}

// `head` up to its line that begins with `mark`, then `tail` from its own.
std::string joined_at(const std::string& head, const std::string& mark, const std::string& tail) {
  const size_t cut = head.find("\n" + mark);
  const size_t from = tail.find("\n" + mark);
  EXPECT_NE(cut, std::string::npos) << mark;
  EXPECT_NE(from, std::string::npos) << mark;
  if (cut == std::string::npos || from == std::string::npos) return head;
  return head.substr(0, cut + 1) + tail.substr(from + 1);
}

// The message of a text whose only hand fails.
std::string failure_of(const std::string& text) {
  auto r = parse_hand_history(text);
  EXPECT_TRUE(std::holds_alternative<std::string>(r)) << text;
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
}

// An older text: the turn bet no one called is given back by no line, and
// the pot leaves it out. Hero in 0.10 + 0.20: -0.30. A player sits out.
constexpr const char* kOlderUnmatchedBet =
    "PokerStars Hand #250101: Hold'em No Limit ($0.05/$0.10 USD) - 2024/06/03 19:00:00 ET\n"
    "Table 'Alcor' 6-max Seat #2 is the button\n"
    "Seat 1: Hero ($10 in chips)\n"
    "Seat 2: Gus ($8 in chips)\n"
    "Seat 3: Pat ($12 in chips) is sitting out\n"
    "Gus: posts small blind $0.05\n"
    "Hero: posts big blind $0.10\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Tc 9c]\n"
    "Gus: calls $0.05\n"
    "Hero: checks\n"
    "*** FLOP *** [Ts 6h 2c]\n"
    "Hero: bets $0.20\n"
    "Gus: calls $0.20\n"
    "*** TURN *** [Ts 6h 2c] [Qd]\n"
    "Hero: checks\n"
    "Gus: bets $0.50\n"
    "Hero: folds\n"
    "Gus collected $0.58 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $0.60 | Rake $0.02\n"
    "Board [Ts 6h 2c Qd]\n"
    "Seat 1: Hero (big blind) folded on the Turn\n"
    "Seat 2: Gus (button) (small blind) collected ($0.58)\n";

// The hero calls all in for less than the raise; the rest of it comes back.
// In 50 + 590 = 640, his stack. Net -640.
constexpr const char* kAllInCallForLess =
    "PokerStars Hand #300201: Tournament #8200, $5.00+$0.50 USD Hold'em No Limit - Level III (25/50) - 2024/06/03 20:00:00 ET\n"
    "Table '8200 4' 9-max Seat #1 is the button\n"
    "Seat 1: Kit (3000 in chips)\n"
    "Seat 2: Lou (2400 in chips)\n"
    "Seat 3: Hero (640 in chips)\n"
    "Lou: posts small blind 25\n"
    "Hero: posts big blind 50\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Ah Js]\n"
    "Kit: raises 950 to 1000\n"
    "Lou: folds\n"
    "Hero: calls 590 and is all-in\n"
    "Uncalled bet (360) returned to Kit\n"
    "*** FLOP *** [Kc 7d 2h]\n"
    "*** TURN *** [Kc 7d 2h] [Jd]\n"
    "*** RIVER *** [Kc 7d 2h Jd] [4s]\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [Ah Js] (a pair of Jacks)\n"
    "Kit: shows [Qs Qc] (a pair of Queens)\n"
    "Kit collected 1305 from pot\n"
    "Hero finished the tournament in 3rd place\n"
    "*** SUMMARY ***\n"
    "Total pot 1305 | Rake 0\n"
    "Board [Kc 7d 2h Jd 4s]\n"
    "Seat 1: Kit (button) showed [Qs Qc] and won (1305) with a pair of Queens\n"
    "Seat 2: Lou (small blind) folded before Flop\n"
    "Seat 3: Hero (big blind) showed [Ah Js] and lost with a pair of Jacks\n";

// A split pot whose odd cent goes to the hero: 0.26 less 0.01 rake, 0.13 and
// 0.12. In 0.06 + 0.07: net 0.
constexpr const char* kSplitOddCent =
    "PokerStars Hand #250102: Hold'em No Limit ($0.01/$0.02 USD) - 2024/06/03 21:00:00 ET\n"
    "Table 'Alcor' 6-max Seat #3 is the button\n"
    "Seat 1: Hero ($2 in chips)\n"
    "Seat 2: Ivy ($2.50 in chips)\n"
    "Seat 3: Jon ($1.75 in chips)\n"
    "Hero: posts small blind $0.01\n"
    "Ivy: posts big blind $0.02\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Ac Tc]\n"
    "Jon: folds\n"
    "Hero: raises $0.04 to $0.06\n"
    "Ivy: calls $0.04\n"
    "*** FLOP *** [As Td 5h]\n"
    "Hero: bets $0.07\n"
    "Ivy: calls $0.07\n"
    "*** TURN *** [As Td 5h] [8c]\n"
    "Hero: checks\n"
    "Ivy: checks\n"
    "*** RIVER *** [As Td 5h 8c] [2s]\n"
    "Hero: checks\n"
    "Ivy: checks\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [Ac Tc] (two pair, Aces and Tens)\n"
    "Ivy: shows [Ad Th] (two pair, Aces and Tens)\n"
    "Hero collected $0.13 from pot\n"
    "Ivy collected $0.12 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $0.26 | Rake $0.01\n"
    "Board [As Td 5h 8c 2s]\n"
    "Seat 1: Hero (small blind) showed [Ac Tc] and won ($0.13) with two pair, Aces and Tens\n"
    "Seat 2: Ivy (big blind) showed [Ad Th] and won ($0.12) with two pair, Aces and Tens\n"
    "Seat 3: Jon (button) folded before Flop (didn't bet)\n";

// The hero cashes out his all-in; the pot still goes to its winner. In 20
// (raise to 0.75, call 19.25): the net reads -20 as before, the cash-out
// being no amount of the pot.
constexpr const char* kCashOut =
    "PokerStars Hand #250103: Hold'em No Limit ($0.10/$0.25 USD) - 2024/06/03 22:00:00 ET\n"
    "Table 'Alcor' 6-max Seat #1 is the button\n"
    "Seat 1: Hero ($25 in chips)\n"
    "Seat 2: Kim ($20 in chips)\n"
    "Seat 3: Lev ($31 in chips)\n"
    "Kim: posts small blind $0.10\n"
    "Lev: posts big blind $0.25\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Qd Qc]\n"
    "Hero: raises $0.50 to $0.75\n"
    "Kim: raises $19.25 to $20 and is all-in\n"
    "Lev: folds\n"
    "Hero: calls $19.25\n"
    "Kim: shows [Ah Kh]\n"
    "Hero: shows [Qd Qc]\n"
    "Hero cashed out the hand for $30.52 | Cash Out Fee $0.31\n"
    "*** FLOP *** [9s 6c 2h]\n"
    "*** TURN *** [9s 6c 2h] [4d]\n"
    "*** RIVER *** [9s 6c 2h 4d] [Ks]\n"
    "*** SHOW DOWN ***\n"
    "Kim collected $39.25 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $40.25 | Rake $1\n"
    "Board [9s 6c 2h 4d Ks]\n"
    "Seat 1: Hero (button) showed [Qd Qc] and lost with a pair of Queens, and cashed out the hand for $30.52\n"
    "Seat 2: Kim (small blind) showed [Ah Kh] and won ($39.25) with a pair of Kings\n"
    "Seat 3: Lev (big blind) folded before Flop\n";

// Names with "(" and ":", and chat lines with ":" that are no acts. In 0.10
// + 0.20 + 1.35: won 3.25, net 1.60.
constexpr const char* kNamesWithBracketsAndColons =
    "PokerStars Hand #250104: Hold'em No Limit ($0.05/$0.10 USD) - 2024/06/03 22:30:00 ET\n"
    "Table 'Alcor' 6-max Seat #2 is the button\n"
    "Seat 1: Hero ($10 in chips)\n"
    "Seat 2: Mira (K) ($7.25 in chips)\n"
    "Seat 3: ba:ba ($10 in chips)\n"
    "ba:ba: posts small blind $0.05\n"
    "Hero: posts big blind $0.10\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [8s 8d]\n"
    "Mira (K): raises $0.20 to $0.30\n"
    "ba:ba: calls $0.25\n"
    "ba:ba said, \"Hero: folds: pls\"\n"
    "Hero: calls $0.20\n"
    "*** FLOP *** [Ah 8c 3s]\n"
    "ba:ba: checks\n"
    "Hero: checks\n"
    "Mira (K): bets $0.45\n"
    "ba:ba: folds\n"
    "Hero: raises $0.90 to $1.35\n"
    "Mira (K) said, \"Hero: raises: again\"\n"
    "Mira (K): calls $0.90\n"
    "*** TURN *** [Ah 8c 3s] [Jc]\n"
    "Hero: bets $2\n"
    "Mira (K): folds\n"
    "Uncalled bet ($2) returned to Hero\n"
    "Hero collected $3.25 from pot\n"
    "Hero: doesn't show hand\n"
    "*** SUMMARY ***\n"
    "Total pot $3.60 | Rake $0.35\n"
    "Board [Ah 8c 3s Jc]\n"
    "Seat 1: Hero (big blind) collected ($3.25)\n"
    "Seat 2: Mira (K) (button) folded on the Turn\n"
    "Seat 3: ba:ba (small blind) folded on the Flop\n";

// Side pot-1 and side pot-2 beside the main pot, which split the total. In
// 2100 + 1000, won side pot-2 2000: net -1100.
constexpr const char* kTwoSidePots =
    "PokerStars Hand #300301: Tournament #8300, $1.00+$0.10 USD Hold'em No Limit - Level VI (100/200) - 2024/06/04 20:00:00 ET\n"
    "Table '8300 2' 9-max Seat #4 is the button\n"
    "Seat 1: Hero (5000 in chips)\n"
    "Seat 2: Ola (800 in chips)\n"
    "Seat 3: Pia (2100 in chips)\n"
    "Seat 4: Rex (6400 in chips)\n"
    "Hero: posts small blind 100\n"
    "Ola: posts big blind 200\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Ac Kd]\n"
    "Pia: raises 1900 to 2100 and is all-in\n"
    "Rex: calls 2100\n"
    "Hero: calls 2000\n"
    "Ola: calls 600 and is all-in\n"
    "*** FLOP *** [Kh 9c 4s]\n"
    "Hero: bets 1000\n"
    "Rex: calls 1000\n"
    "*** TURN *** [Kh 9c 4s] [7d]\n"
    "Hero: checks\n"
    "Rex: checks\n"
    "*** RIVER *** [Kh 9c 4s 7d] [2c]\n"
    "Hero: checks\n"
    "Rex: checks\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [Ac Kd] (a pair of Kings)\n"
    "Rex: shows [Qs Qh] (a pair of Queens)\n"
    "Hero collected 2000 from side pot-2\n"
    "Pia: shows [9s 9d] (three of a kind, Nines)\n"
    "Pia collected 3900 from side pot-1\n"
    "Ola: shows [Jc Tc] (high card King)\n"
    "Pia collected 3200 from main pot\n"
    "Ola finished the tournament in 9th place\n"
    "*** SUMMARY ***\n"
    "Total pot 9100 Main pot 3200. Side pot-1 3900. Side pot-2 2000. | Rake 0\n"
    "Board [Kh 9c 4s 7d 2c]\n"
    "Seat 1: Hero (small blind) showed [Ac Kd] and won (2000) with a pair of Kings\n"
    "Seat 2: Ola (big blind) showed [Jc Tc] and lost with high card King\n"
    "Seat 3: Pia showed [9s 9d] and won (7100) with three of a kind, Nines\n"
    "Seat 4: Rex (button) showed [Qs Qh] and lost with a pair of Queens\n";

// A player back from a break posts both blinds: $0.10 plays, $0.05 is dead,
// so his raise to 0.30 puts in 0.20 more. In 0.05 + 0.30; the flop bet comes
// back. Won 0.67, net 0.32.
constexpr const char* kMissedBlindsThenARaise =
    "PokerStars Hand #250105: Hold'em No Limit ($0.05/$0.10 USD) - 2024/06/03 23:00:00 ET\n"
    "Table 'Alcor' 6-max Seat #2 is the button\n"
    "Seat 1: Hero ($10 in chips)\n"
    "Seat 2: Sam ($10 in chips)\n"
    "Seat 3: Tia ($10 in chips)\n"
    "Seat 4: Uli ($10 in chips)\n"
    "Tia: posts small blind $0.05\n"
    "Uli: posts big blind $0.10\n"
    "Hero: posts small & big blinds $0.15\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Ts Th]\n"
    "Hero: raises $0.20 to $0.30\n"
    "Sam: folds\n"
    "Tia: folds\n"
    "Uli: calls $0.20\n"
    "*** FLOP *** [9d 6s 2c]\n"
    "Uli: checks\n"
    "Hero: bets $0.40\n"
    "Uli: folds\n"
    "Uncalled bet ($0.40) returned to Hero\n"
    "Hero collected $0.67 from pot\n"
    "Hero: doesn't show hand\n"
    "*** SUMMARY ***\n"
    "Total pot $0.70 | Rake $0.03\n"
    "Board [9d 6s 2c]\n"
    "Seat 1: Hero collected ($0.67)\n"
    "Seat 2: Sam (button) folded before Flop (didn't bet)\n"
    "Seat 3: Tia (small blind) folded before Flop\n"
    "Seat 4: Uli (big blind) folded on the Flop\n";

// Every form whose money balances reads, with its own result: each fixture
// uses the rule it stands for (the pot left without the unmatched bet, the
// bet returned by a line, stacks met by all-ins, pots that split the total,
// rake and a cash-out beside what was collected, names the seats give whole).
TEST(HandMoney, HandsOfEveryFormStillReadWithTheirResult) {
  struct Case {
    const char* what;
    std::string text;
    double net;
  } cases[] = {
      {"cash, rake, show-down", kHand5002, 2.5},
      {"cash, the turn bet returned by a line", kHand5001, 0.75},
      {"older text: the bet no one called left out of the pot", kOlderUnmatchedBet, -0.3},
      {"tournament antes, a player sitting out posts his", kTournament5020, 1405},
      {"tournament, raised all in for exactly the stack", kTournament5021, 1875},
      {"all in for less, the rest returned", kAllInCallForLess, -640},
      {"split pot, odd cent", kSplitOddCent, 0},
      {"board run twice", kRunTwice5010, -0.12},
      {"cash-out", kCashOut, -20},
      {"names with ( and :, chat lines with :", kNamesWithBracketsAndColons, 1.6},
      {"main pot, side pot-1 and side pot-2", kTwoSidePots, -1100},
      {"small & big blinds, then a raise", kMissedBlindsThenARaise, 0.32},
      {"micro stakes, walk", kHand1001, -0.05},
      {"zoom", kSmallWonFromTheSmallBlind, 0.21},
      {"orbit: folded round", kOrbitFoldedRound300101, -60},
      {"orbit: all in and won", kOrbitAllInWon300104, 1500},
      {"orbit: folded round again", kOrbitFoldedRound300107, -60},
      {"orbit: called and won", kOrbitCalledAndWon251001, 0.78},
      {"orbit: folded, the blinds play", kOrbitFoldedBlindsPlay251005, 0},
      // Blinds and antes are no bets: a blind who folds "didn't bet".
      {"a blind marked (didn't bet)",
       edited(kHand5002, "Villain (small blind) folded before Flop", "Villain (small blind) folded before Flop (didn't bet)"), 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = parse_hand_history(c.text);
    ASSERT_TRUE(std::holds_alternative<ReadHistory>(r)) << std::get<std::string>(r);
    const ReadHistory& read = std::get<ReadHistory>(r);
    EXPECT_TRUE(read.failed.empty());
    ASSERT_EQ(read.hands.size(), 1u);
    EXPECT_EQ(read.hands[0].hero_net, c.net);
  }
}

// Each rule on a whole hand with one figure, line or word changed.
TEST(HandMoney, MoneyThatDoesNotBalanceFailsTheHand) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"the uncalled bet returned is not the bet no one called",
       edited(kHand5001, "Uncalled bet ($1) returned", "Uncalled bet ($0.90) returned"),
       "手牌记录前后矛盾:各家投入共 1.55,与总结的 Total pot 1.45 不符"},
      {"an older text's pot that holds the bet no one called", edited(kOlderUnmatchedBet, "Total pot $0.60", "Total pot $1.10"),
       "手牌记录前后矛盾:各家投入共 0.6,与总结的 Total pot 1.1 不符"},
      {"the side pots added to the total", edited(kTwoSidePots, "Total pot 9100 Main", "Total pot 18200 Main"),
       "手牌记录前后矛盾:各家投入共 9100,与总结的 Total pot 18200 不符"},
      {"more collected than the pot", edited(kSplitOddCent, "Ivy collected $0.12", "Ivy collected $0.14"),
       "手牌记录前后矛盾:各池分得共 0.27,多于总结的 Total pot 0.26"},
      {"a player puts in more than his stack", edited(kHand5002, "Seat 3: Cleo ($9.95 in chips)", "Seat 3: Cleo ($2 in chips)"),
       "手牌记录前后矛盾:Cleo 共投入 2.5,多于座位行的 2"},
      {"a stack of a name with (", edited(kNamesWithBracketsAndColons, "Mira (K) ($7.25 in chips)", "Mira (K) ($1 in chips)"),
       "手牌记录前后矛盾:Mira (K) 共投入 1.65,多于座位行的 1"},
      {"all in for less than his stack", edited(kTournament5021, "Seat 6: Cy (1785 in chips)", "Seat 6: Cy (1885 in chips)"),
       "手牌记录前后矛盾:Cy 标为全下,共投入 1785,座位行却是 1885"},
      {"an all-in call for other than his stack", edited(kAllInCallForLess, "Seat 3: Hero (640 in chips)", "Seat 3: Hero (700 in chips)"),
       "手牌记录前后矛盾:Hero 标为全下,共投入 640,座位行却是 700"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure_of(c.text), c.message);
  }
}

TEST(HandMoney, ActsAfterAFoldFailTheHand) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"a check after a fold", edited(kHand5002, "*** FLOP *** [9c 5h 2d]\n", "*** FLOP *** [9c 5h 2d]\nVillain: checks\n"),
       "手牌记录前后矛盾:Villain 在翻前弃牌,之后又「Villain: checks」"},
      {"a call on the street of the fold", edited(kOrbitFoldedBlindsPlay251005, "Dee: calls $0.20", "Dee: calls $0.20\nEve: calls $0.20"),
       "手牌记录前后矛盾:Eve 在翻前弃牌,之后又「Eve: calls $0.20」"},
      {"a raise after a fold that showed cards",
       edited(kOrbitFoldedBlindsPlay251005, "Hero: folds\nCal: raises $0.20 to $0.30",
              "Hero: folds [7h 2c]\nCal: raises $0.20 to $0.30\nHero: raises $0.60 to $0.90"),
       "手牌记录前后矛盾:Hero 在翻前弃牌,之后又「Hero: raises $0.60 to $0.90」"},
      {"the summary folds him before a street he acted on",
       edited(kOrbitCalledAndWon251001, "Seat 4: Eve folded on the Turn", "Seat 4: Eve folded before Flop"),
       "手牌记录前后矛盾:总结的「Seat 4: Eve folded before Flop」称 Eve 在翻前弃牌,他却在转牌行动"},
      {"the summary folds him a street early", edited(kHand5001, "Villain (big blind) folded on the Turn", "Villain (big blind) folded on the Flop"),
       "手牌记录前后矛盾:总结的「Seat 1: Villain (big blind) folded on the Flop」称 Villain 在翻牌弃牌,他却在转牌行动"},
      {"the summary says he did not bet after his call",
       edited(kSmallLostFromTheBigBlind, "Hero (big blind) folded on the Flop", "Hero (big blind) folded on the Flop (didn't bet)"),
       "手牌记录前后矛盾:总结的「Seat 3: Hero (big blind) folded on the Flop (didn't bet)」称 Hero 没有下注,他却已跟注"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failure_of(c.text), c.message);
  }
}

TEST(HandMoney, AHandWithoutItsButtonIsNotWhole) {
  const std::string table = "Table 'Rigel' 6-max Seat #3 is the button\n";
  EXPECT_EQ(failure_of(edited(kHand5002, table, "")), "手牌记录不完整:缺少 Table 行");
  EXPECT_EQ(failure_of(edited(kHand5002, table, "Table 'Rigel' 6-max\n")), "手牌记录不完整:Table 行缺少 Seat #N is the button");
  EXPECT_EQ(failure_of(edited(kHand5002, table, "Table 'Rigel' 6-max Seat #x is the button\n")),
            "手牌记录不完整:Table 行缺少 Seat #N is the button");
}

// Joins of two hands of one table one orbit apart: each was
// stored under the first hand's id with a result its text does not give.
TEST(HandMoney, JoinsOfOneTablesHandsOneOrbitApartFail) {
  // Folded round, then the tail of the hand the hero won all in: the
  // money balances, but his all-in is not the stack his seat line gives.
  EXPECT_EQ(failure_of(joined_at(kOrbitFoldedRound300101, "*** HOLE CARDS ***", kOrbitAllInWon300104)),
            "手牌记录前后矛盾:Hero 标为全下,共投入 1390,座位行却是 1500");
  // The hero called before the flop, then the tail of the hand he folded:
  // the small blind who folded bets the flop.
  EXPECT_EQ(failure_of(joined_at(kOrbitCalledAndWon251001, "*** FLOP ***", kOrbitFoldedBlindsPlay251005)),
            "手牌记录前后矛盾:Cal 在翻前弃牌,之后又「Cal: bets $0.40」");
  // A copy cut inside its table line, or before it, then the rest of the
  // other hand from its seats: nothing holds the summary's button.
  const std::string first = kOrbitCalledAndWon251001;
  const std::string second = kOrbitFoldedBlindsPlay251005;
  const std::string rest = second.substr(second.find("Seat 1: Hero"));
  EXPECT_EQ(failure_of(first.substr(0, first.find("Seat #1 is the button")) + "\n" + rest),
            "手牌记录不完整:Table 行缺少 Seat #N is the button");
  EXPECT_EQ(failure_of(first.substr(0, first.find("Table 'Mirfak'")) + rest), "手牌记录不完整:缺少 Table 行");
}

// A line whose amount does not read holds nothing to the others: the hand
// reads as before, the amount counting as 0.
TEST(HandMoney, AmountsThatDoNotReadFailNothing) {
  struct Case {
    const char* what;
    std::string text;
    double net;
  } cases[] = {
      {"a call", edited(kHand5002, "Hero: calls $0.45", "Hero: calls $0.45x"), 2.95},
      {"the pot", edited(kHand5002, "Total pot $5.05", "Total pot $5,05"), 2.5},
      {"a stack", edited(kTournament5021, "Seat 6: Cy (1785 in chips)", "Seat 6: Cy (1,785 in chips)"), 1875},
      {"a stack of a name with ( but no \"in chips\"", edited(kTournament5021, "Seat 6: Cy (1785 in chips)", "Seat 6: Cy (x) (1785)"), 1875},
      {"a collected amount", edited(kSplitOddCent, "Ivy collected $0.12", "Ivy collected $0.12.5"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = parse_hand_history(c.text);
    ASSERT_TRUE(std::holds_alternative<ReadHistory>(r)) << std::get<std::string>(r);
    ASSERT_EQ(std::get<ReadHistory>(r).hands.size(), 1u);
    EXPECT_EQ(std::get<ReadHistory>(r).hands[0].hero_net, c.net);
  }
}

}  // namespace
