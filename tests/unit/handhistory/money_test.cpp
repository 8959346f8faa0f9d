// A hand against itself: the table line that opens every whole hand. Two
// copies of one table's hands joined say otherwise in it; real hands of
// every form still read with their own result.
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

// The message of a text whose only hand fails.
std::string failure_of(const std::string& text) {
  auto r = parse_hand_history(text);
  EXPECT_TRUE(std::holds_alternative<std::string>(r)) << text;
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
}

TEST(HandMoney, AHandWithoutItsButtonIsNotWhole) {
  const std::string table = "Table 'Rigel' 6-max Seat #3 is the button\n";
  EXPECT_EQ(failure_of(edited(kHand5002, table, "")), "手牌记录不完整:缺少 Table 行");
  EXPECT_EQ(failure_of(edited(kHand5002, table, "Table 'Rigel' 6-max\n")), "手牌记录不完整:Table 行缺少 Seat #N is the button");
  EXPECT_EQ(failure_of(edited(kHand5002, table, "Table 'Rigel' 6-max Seat #x is the button\n")),
            "手牌记录不完整:Table 行缺少 Seat #N is the button");
}

// The joins of two hands of one table one orbit apart: each was
// stored under the first hand's id with a result its text does not give.
TEST(HandMoney, JoinsOfOneTablesHandsOneOrbitApartFail) {
  // (c) A copy cut inside its table line, or before it, then the rest of the
  // other hand from its seats: nothing holds the summary's button.
  const std::string first = kOrbitCalledAndWon251001;
  const std::string second = kOrbitFoldedBlindsPlay251005;
  const std::string rest = second.substr(second.find("Seat 1: Hero"));
  EXPECT_EQ(failure_of(first.substr(0, first.find("Seat #1 is the button")) + "\n" + rest),
            "手牌记录不完整:Table 行缺少 Seat #N is the button");
  EXPECT_EQ(failure_of(first.substr(0, first.find("Table 'Mirfak'")) + rest), "手牌记录不完整:缺少 Table 行");
}

}  // namespace
