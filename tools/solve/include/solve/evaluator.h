#pragma once
// Seven-card showdown rating: a larger HandValue is a better hand, equal values tie.
#include <array>
#include <cstdint>

namespace solve {

// Card code: rank * 4 + suit, rank 0 = deuce ... 12 = ace, suit 0..3.
using CardCode = std::uint8_t;

// Bits 24-27 category (8 straight flush ... 0 high card), then five 4-bit
// deciding ranks from bit 20 down to bit 4; bits 0-3 are always 0.
using HandValue = std::uint32_t;

enum HandCategory : std::uint32_t {
  kHighCard = 0,
  kOnePair = 1,
  kTwoPair = 2,
  kThreeOfAKind = 3,
  kStraight = 4,
  kFlush = 5,
  kFullHouse = 6,
  kFourOfAKind = 7,
  kStraightFlush = 8,
};

inline constexpr HandCategory hand_category(HandValue v) { return static_cast<HandCategory>(v >> 24); }

// Table-driven evaluator; the seven codes must be distinct cards below 52.
// Codes outside that contract give an unspecified value, never undefined behaviour.
HandValue evaluate_seven_cards(const CardCode* seven);
inline HandValue evaluate_seven_cards(const std::array<CardCode, 7>& cards) { return evaluate_seven_cards(cards.data()); }

// The bit-mask routine the table evaluator is built from and checked against.
HandValue evaluate_seven_cards_bitmask(const CardCode* seven);

// Straight table entry for a 13-bit rank mask: 0 without five consecutive
// ranks, else the top rank of the highest run + 1 (the wheel counts as top 3).
std::uint8_t straight_table_entry(std::uint32_t rank_mask);

}  // namespace solve
