/*
 * Checks the reader that turns typed text such as "Ah Kd" into card codes. It returns either the
 * cards or a message for the user, and the helpers ok and fail unwrap the side a test expects. The
 * single-character lookups for rank and suit are tested first, then whole lists, then the
 * messages.
 */
#include "handhistory/card_list.h"

#include <gtest/gtest.h>

namespace {

using handhistory::parse_card_list;
using Cards = std::vector<proto::CardCode>;

// EXPECT lets the test go on after a mismatch, so the variant is checked again before std::get,
// which would throw on the wrong alternative.
Cards ok(std::string_view text) {
  auto r = parse_card_list(text);
  EXPECT_TRUE(std::holds_alternative<Cards>(r)) << text;
  return std::holds_alternative<Cards>(r) ? std::get<Cards>(r) : Cards{};
}

std::string fail(std::string_view text) {
  auto r = parse_card_list(text);
  EXPECT_TRUE(std::holds_alternative<std::string>(r)) << text;
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
}

// The characters of one card, as the solver's typed hand reads them too.
TEST(CardList, RankAndSuitCharacters) {
  const std::u32string ranks = U"23456789TJQKA", lower = U"23456789tjqka";
  for (size_t i = 0; i < ranks.size(); ++i) {
    EXPECT_EQ(handhistory::card_rank_of(ranks[i]), std::optional<int>(static_cast<int>(i)));
    EXPECT_EQ(handhistory::card_rank_of(lower[i]), std::optional<int>(static_cast<int>(i)));
  }
  const std::u32string suits = U"shdc", upper = U"SHDC";
  for (size_t i = 0; i < suits.size(); ++i) {
    EXPECT_EQ(handhistory::card_suit_of(suits[i]), std::optional<int>(static_cast<int>(i)));
    EXPECT_EQ(handhistory::card_suit_of(upper[i]), std::optional<int>(static_cast<int>(i)));
  }
  for (char32_t c : std::u32string(U"01xXzZ sSh")) EXPECT_FALSE(handhistory::card_rank_of(c)) << int(c);
  for (char32_t c : std::u32string(U"♠♥♦♣aAxX2 \u0161")) EXPECT_FALSE(handhistory::card_suit_of(c)) << int(c);
  EXPECT_FALSE(handhistory::card_rank_of(U'\uFF21'));  // a full-width A
}

TEST(CardList, ReadsCardsInTextOrder) {
  // A code is rank * 4 + suit, with ranks from 2 = 0 and suits in the order s, h, d, c: Ah is 12 *
  // 4 + 1 = 49.
  EXPECT_EQ(ok("Ah kd QS"), (Cards{49, 46, 40}));
  EXPECT_EQ(ok("2c"), (Cards{3}));
  EXPECT_EQ(ok("As"), (Cards{48}));
  EXPECT_EQ(ok("Ahx Kd"), (Cards{49, 46}));
  // A comma does not separate cards: this is one word, and whatever follows its first two
  // characters is ignored.
  EXPECT_EQ(ok("Ah,Kd"), (Cards{49}));
  EXPECT_EQ(ok("Ah\tKd\xE3\x80\x80Qs"), (Cards{49, 46, 40}));
  EXPECT_EQ(ok(""), Cards{});
  EXPECT_EQ(ok("  \t "), Cards{});
}

TEST(CardList, Messages) {
  // Length counts characters, not bytes, so a lone ♠ is incomplete. The rank is checked before the
  // suit, and the first bad word decides the message.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"A", "牌面「A」不完整(应为如 Ah/Kd/Qs)"},
      {"\xE2\x99\xA0", "牌面「\xE2\x99\xA0」不完整(应为如 Ah/Kd/Qs)"},
      {"10h", "牌面「10h」的点数无法识别(支持 2-9/T/J/Q/K/A)"},
      {"Ax", "牌面「Ax」的花色无法识别(支持 s/h/d/c)"},
      {"A\xE2\x99\xA0", "牌面「A\xE2\x99\xA0」的花色无法识别(支持 s/h/d/c)"},
      {"Zx", "牌面「Zx」的点数无法识别(支持 2-9/T/J/Q/K/A)"},
      {"Ah Ah", "牌面存在重复牌,请检查文本"},
      {"Ah ah", "牌面存在重复牌,请检查文本"},
      {"Kd Zx A", "牌面「Zx」的点数无法识别(支持 2-9/T/J/Q/K/A)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail(c.text), c.message) << c.text;
}

}  // namespace
