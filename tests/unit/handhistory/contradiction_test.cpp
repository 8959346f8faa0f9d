// A hand whose own lines say two things of it (a copy cut short and the rest
// of another hand pasted after it) fails with what contradicts; real hands
// of every form keep reading as before.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "handhistory/card_list.h"
#include "handhistory/parser.h"
#include "support/hand_texts.h"

namespace {

using namespace handhistory;
using testsupport::kHand5001;
using testsupport::kHand5002;
using testsupport::kRunTwice5010;
using testsupport::kTournament5020;
using testsupport::kTournament5021;

// `text` with the first `from` replaced by `to`; the test fails when `from`
// is not there.
std::string edited(const std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at == std::string::npos) return text;
  return text.substr(0, at) + to + text.substr(at + from.size());
}

// `text` with every `from` replaced by `to`.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
  return text;
}

// `whole` up to the line break after `last` (that line included), then
// `other` from the line that begins with `from`.
std::string joined(const std::string& whole, const std::string& last, const std::string& other, const std::string& from) {
  const size_t cut = whole.find(last);
  const size_t tail = other.find(from);
  EXPECT_NE(cut, std::string::npos) << last;
  EXPECT_NE(tail, std::string::npos) << from;
  if (cut == std::string::npos || tail == std::string::npos) return whole;
  return whole.substr(0, whole.find('\n', cut) + 1) + other.substr(tail);
}

std::vector<CardCode> cards(const char* text) { return std::get<std::vector<CardCode>>(parse_card_list(text)); }

ImportedHand alone(const std::string& text) {
  auto r = parse_hand_history(text);
  EXPECT_TRUE(std::holds_alternative<ReadHistory>(r)) << std::get<std::string>(r);
  if (!std::holds_alternative<ReadHistory>(r)) return {};
  const ReadHistory& read = std::get<ReadHistory>(r);
  EXPECT_TRUE(read.failed.empty());
  EXPECT_EQ(read.hands.size(), 1u);
  return read.hands.empty() ? ImportedHand{} : read.hands[0];
}

// The paste: hand #5001 (Ah Kh) cut after its flop, the next hand's
// showdown joined to it, where the hero shows [2h 2s] and collects $5.00 on
// another board. It was stored at +43.0bb; it fails, and the whole hand
// pasted after it still reads.
TEST(HandContradictions, TwoPartialCopiesAreNotOneHand) {
  const std::string pieces = joined(kHand5001, "Villain: calls $0.40", kHand5002, "*** SHOW DOWN ***");
  auto r = parse_hand_history(pieces + "\n" + kHand5002);
  ASSERT_TRUE(std::holds_alternative<ReadHistory>(r));
  const ReadHistory& read = std::get<ReadHistory>(r);
  EXPECT_EQ(read.failed, (std::vector<FailedHand>{{"5001", "手牌记录前后矛盾:你亮出的 [2h 2s] 不是发给你的底牌 [Ah Kh]"}}));
  ASSERT_EQ(read.hands.size(), 1u);
  EXPECT_EQ(read.hands[0], alone(kHand5002));
  EXPECT_EQ(read.hands[0].hero_net, 2.5);

  // A tournament hand cut at its turn, the next hand's showdown joined.
  auto t = parse_hand_history(joined(kTournament5020, "*** TURN ***", kTournament5021, "*** SHOW DOWN ***"));
  ASSERT_TRUE(std::holds_alternative<std::string>(t));
  EXPECT_EQ(std::get<std::string>(t), "手牌记录前后矛盾:你亮出的 [5c 5h] 不是发给你的底牌 [Th Tc]");
}

// One case per thing a hand's lines may contradict, each a whole hand with
// one line changed, moved, added or left out.
TEST(HandContradictions, EachContradictionFailsWithWhatContradicts) {
  const std::string h = kHand5002;
  const std::string t = kTournament5021;
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"the hero shows cards he was not dealt", edited(h, "Hero: shows [2h 2s]", "Hero: shows [2h 2c]"),
       "手牌记录前后矛盾:你亮出的 [2h 2c] 不是发给你的底牌 [2h 2s]"},
      {"the hero shows one card he was not dealt", edited(h, "Hero: shows [2h 2s]", "Hero: shows [3s]"),
       "手牌记录前后矛盾:你亮出的 [3s] 不是发给你的底牌 [2h 2s]"},
      {"the hero shows other cards before his hole-card line",
       edited(h, "Dealt to Hero [2h 2s]", "Hero: shows [3c 3d]\nDealt to Hero [2h 2s]"),
       "手牌记录前后矛盾:你亮出的 [3c 3d] 不是发给你的底牌 [2h 2s]"},
      {"the summary shows the hero with other cards", edited(t, "Hero (big blind) showed [5c 5h]", "Hero (big blind) showed [5c 5s]"),
       "手牌记录前后矛盾:你亮出的 [5c 5s] 不是发给你的底牌 [5c 5h]"},
      {"the hero dealt twice", edited(h, "Cleo: raises", "Dealt to Hero [3c 3d]\nCleo: raises"),
       "手牌记录前后矛盾:发给你的底牌先是 [2h 2s],又是 [3c 3d]"},
      {"the summary's board is not the board dealt", edited(h, "Board [9c 5h 2d Jh 4s]", "Board [9c 5h 2d Jh 4d]"),
       "手牌记录前后矛盾:总结的牌面 [9c 5h 2d Jh 4d] 与各街发出的 [9c 5h 2d Jh 4s] 不符"},
      {"a street line repeats another board", edited(h, "*** TURN *** [9c 5h 2d]", "*** TURN *** [9c 5h 3d]"),
       "手牌记录前后矛盾:*** TURN *** 的 [9c 5h 3d] 与此前发出的 [9c 5h 2d] 不符"},
      {"a street left out", edited(t, "*** TURN *** [Kc 8h 3s] [5d]\n", ""),
       "手牌记录前后矛盾:*** RIVER *** 的 [Kc 8h 3s 5d] 与此前发出的 [Kc 8h 3s] 不符"},
      {"a street line twice", edited(h, "*** FLOP *** [9c 5h 2d]\n", "*** FLOP *** [9c 5h 2d]\n*** FLOP *** [9c 5h 2d]\n"),
       "手牌记录前后矛盾:*** FLOP *** 出现两次"},
      {"the hole cards twice", edited(h, "Cleo: raises", "*** HOLE CARDS ***\nCleo: raises"),
       "手牌记录前后矛盾:*** HOLE CARDS *** 出现两次"},
      {"the show-down twice", edited(t, "Cy finished", "*** SHOW DOWN ***\nCy finished"),
       "手牌记录前后矛盾:*** SHOW DOWN *** 出现两次"},
      {"the summary twice", edited(h, "Board [", "*** SUMMARY ***\nBoard ["), "手牌记录前后矛盾:*** SUMMARY *** 出现两次"},
      {"a street after the show-down",
       edited(edited(t, "*** RIVER *** [Kc 8h 3s 5d] [Jc]\n", ""), "Cy finished", "*** RIVER *** [Kc 8h 3s 5d] [Jc]\nCy finished"),
       "手牌记录前后矛盾:*** RIVER *** 出现在 *** SHOW DOWN *** 之后"},
      {"the hole cards after the flop", edited(h, "Hero: checks\nCleo: bets $0.45", "*** HOLE CARDS ***\nHero: checks\nCleo: bets $0.45"),
       "手牌记录前后矛盾:*** HOLE CARDS *** 出现在 *** FLOP *** 之后"},
      {"the summary names another player on a seat", edited(h, "Seat 3: Cleo (button)", "Seat 3: Cleon (button)"),
       "手牌记录前后矛盾:总结的「Seat 3: Cleon (button) showed [Ad Jd] and lost with a pair of Jacks」与开头的座位 3「Cleo」不符"},
      {"a copy cut off in a seat line before the name, the rest of the next hand joined",
       std::string(kHand5001).substr(0, std::string(kHand5001).find("Seat 3: ") + 8) + "\n" +
           std::string(kHand5002).substr(std::string(kHand5002).find("*** HOLE CARDS ***")),
       "手牌记录前后矛盾:总结的「Seat 3: Cleo (button) showed [Ad Jd] and lost with a pair of Jacks」与开头的座位 3「」不符"},
      {"the summary names a seat the top does not list", edited(t, "Seat 4: Bo folded", "Seat 5: Bo folded"),
       "手牌记录前后矛盾:总结的「Seat 5: Bo folded before Flop (didn't bet)」在开头没有座位 5"},
      {"the summary puts the button elsewhere", edited(h, "Seat #3 is the button", "Seat #1 is the button"),
       "手牌记录前后矛盾:总结的「Seat 3: Cleo (button) showed [Ad Jd] and lost with a pair of Jacks」标为庄位,开头的庄位却是座位 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = parse_hand_history(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), c.message);
  }
}

// Real hands whose lines look like some of the above and say nothing twice.
TEST(HandContradictions, RealHandsOfEveryFormStillRead) {
  const std::string h = kHand5002;
  struct Case {
    const char* what;
    std::string text;
    double net;
  } cases[] = {
      {"cash, show-down", h, 2.5},
      {"cash, no show-down", kHand5001, 0.75},
      {"tournament, a player sitting out", kTournament5020, 1405},
      {"tournament, show-down and a player out", kTournament5021, 1875},
      {"the board run twice", kRunTwice5010, -0.12},
      {"one card shown of the two dealt", edited(h, "Hero: shows [2h 2s]", "Hero: shows [2s]"), 2.5},
      {"the summary shows the hero's cards in another order",
       edited(h, "Hero (big blind) showed [2h 2s]", "Hero (big blind) showed [2s 2h]"), 2.5},
      {"the hero mucks his own cards", testsupport::kMicroLostAtAShowdown, -0.21},
      {"a header in capitals", edited(h, "PokerStars Hand #5002: Hold'em No Limit", "POKERSTARS HAND #5002: HOLD'EM NO LIMIT"), 2.5},
      {"zoom", testsupport::kSmallWonFromTheSmallBlind, 0.21},
      // A player whose name begins with the hero's shows other cards.
      {"another player's name begins with the hero's", renamed(h, "Cleo", "Hero Two"), 2.5},
      // The button's seat left empty: no summary line is the button.
      {"the button on an empty seat", edited(edited(h, "Seat #3 is the button", "Seat #4 is the button"), "Cleo (button)", "Cleo"),
       2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImportedHand hand = alone(c.text);
    EXPECT_EQ(hand.hero_net, c.net);
  }
  // The run twice keeps its flop as the board, and both shows.
  const ImportedHand twice = alone(kRunTwice5010);
  EXPECT_EQ(twice.board, cards("8c 4h 2d"));
  EXPECT_EQ(twice.streets.size(), 2u);
  EXPECT_EQ(twice.showdown.size(), 2u);
}

}  // namespace
