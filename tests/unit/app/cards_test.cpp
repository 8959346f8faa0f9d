/*
 * Pins how a card code becomes text and colour: code / 4 is the rank counted from 2, code % 4 the
 * suit in the order ♠ ♥ ♦ ♣. So 33 gives 8 and 1, the 10♥.
 */
#include "app/cards.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(CardLabel, RankTextThenSuit) {
  const struct {
    proto::CardCode code;
    const char* text;
  } cases[] = {{0, "2♠"}, {33, "10♥"}, {48, "A♠"}, {51, "A♣"}, {38, "J♦"}, {31, "9♣"}};
  for (const auto& c : cases) EXPECT_EQ(card_label(c.code), c.text) << int(c.code);
}

TEST(CardColours, SuitSymbolAndColour) {
  const struct {
    proto::CardCode code;
    const char* symbol;
    Rgba colour;
  } cases[] = {{48, "♠", rgb(36, 44, 54)},
               {33, "♥", rgb(214, 60, 74)},
               {38, "♦", rgb(214, 60, 74)},
               {51, "♣", rgb(36, 44, 54)}};
  for (const auto& c : cases) {
    EXPECT_EQ(suit_symbol(c.code), c.symbol) << int(c.code);
    EXPECT_EQ(suit_colour(c.code), c.colour) << int(c.code);
  }
}

}  // namespace
}  // namespace app
