// Bit-mask seven-card evaluator: four suit masks, population counts,
// highest-bit searches and one straight-table read.
#include <array>
#include <bit>

#include "solve/evaluator.h"

namespace solve {
namespace {

// Scores seven cards by folding them into one rank mask per suit and combining those masks to find
// repeated ranks. Hand types are tried in a fixed order and the first match returns, so later
// tests rely on earlier ones having failed. Straights come from a table built on first use, whose
// entries hold the top rank plus one so that 0 can mean no straight. pack puts the type above the
// ranks in one integer, so a plain comparison looks at the type first.
std::array<std::uint8_t, 8192> build_straight_table() {
  std::array<std::uint8_t, 8192> t{};
  for (std::uint32_t m = 0; m < 8192; ++m) {
    std::uint8_t v = 0;
    // Searching from the top makes the highest run win: mask 0x3F matches 0x1F << 1 at top = 5 and
    // stores 6, not the 5 of the lower run.
    for (int top = 12; top >= 4 && v == 0; --top) {
      const std::uint32_t run = 0x1Fu << (top - 4);
      if ((m & run) == run) v = static_cast<std::uint8_t>(top + 1);
    }
    // A-2-3-4-5 plays as a five-high straight.
    if (v == 0 && (m & 0x100Fu) == 0x100Fu) v = 4;
    t[m] = v;
  }
  return t;
}

const std::array<std::uint8_t, 8192>& straight_table() {
  static const std::array<std::uint8_t, 8192> t = build_straight_table();
  return t;
}

// 0 for an empty mask, which only cards outside the contract can produce.
inline std::uint32_t highest(std::uint32_t m) { return m ? 31u - static_cast<std::uint32_t>(std::countl_zero(m)) : 0u; }

inline HandValue pack(std::uint32_t cat, std::uint32_t r1 = 0, std::uint32_t r2 = 0, std::uint32_t r3 = 0,
                      std::uint32_t r4 = 0, std::uint32_t r5 = 0) {
  return (cat << 24) | (r1 << 20) | (r2 << 16) | (r3 << 12) | (r4 << 8) | (r5 << 4);
}

// The n highest ranks of m, highest first, written into out.
inline void top_ranks(std::uint32_t m, int n, std::uint32_t* out) {
  // When m has fewer than n bits, the remaining places are filled with 0.
  for (int i = 0; i < n; ++i) {
    const std::uint32_t r = highest(m);
    out[i] = r;
    m &= ~(1u << r);
  }
}

}  // namespace

std::uint8_t straight_table_entry(std::uint32_t rank_mask) { return straight_table()[rank_mask & 0x1FFFu]; }

HandValue evaluate_seven_cards_bitmask(const CardCode* seven) {
  const auto& straight = straight_table();
  std::uint32_t sm[4] = {0, 0, 0, 0};
  for (int i = 0; i < 7; ++i) {
    const CardCode c = seven[i];
    if (c < 52) sm[c & 3] |= 1u << (c >> 2);
  }
  const std::uint32_t all = sm[0] | sm[1] | sm[2] | sm[3];
  // A bit means at least two suits hold the rank, so trips and quads set it too.
  const std::uint32_t pairs =
      (sm[0] & sm[1]) | (sm[0] & sm[2]) | (sm[0] & sm[3]) | (sm[1] & sm[2]) | (sm[1] & sm[3]) | (sm[2] & sm[3]);
  const std::uint32_t trips =
      (sm[0] & sm[1] & sm[2]) | (sm[0] & sm[1] & sm[3]) | (sm[0] & sm[2] & sm[3]) | (sm[1] & sm[2] & sm[3]);
  const std::uint32_t quads = sm[0] & sm[1] & sm[2] & sm[3];

  int flush_suit = -1;
  for (int s = 0; s < 4; ++s) {
    if (std::popcount(sm[s]) >= 5) {
      flush_suit = s;
      break;
    }
  }
  if (flush_suit >= 0) {
    const std::uint32_t t = straight[sm[flush_suit] & 0x1FFFu];
    // Only the flush suit's own ranks are looked up, as a straight across mixed suits must not
    // count here.
    if (t != 0) return pack(kStraightFlush, t - 1);
  }
  if (quads != 0) {
    const std::uint32_t q = highest(quads);
    const std::uint32_t rest = all & ~(1u << q);
    return pack(kFourOfAKind, q, highest(rest));
  }
  if (trips != 0) {
    const std::uint32_t t = highest(trips);
    // Since pairs includes trips, a second set of trips can serve as the pair: with ranks 11 and 5
    // both tripled, t is 11 and the pair rank is 5.
    const std::uint32_t rest = pairs & ~(1u << t);
    if (rest != 0) return pack(kFullHouse, t, highest(rest));
  }
  if (flush_suit >= 0) {
    std::uint32_t r[5];
    top_ranks(sm[flush_suit], 5, r);
    return pack(kFlush, r[0], r[1], r[2], r[3], r[4]);
  }
  if (const std::uint32_t t = straight[all]; t != 0) return pack(kStraight, t - 1);
  if (trips != 0) {
    const std::uint32_t t = highest(trips);
    std::uint32_t k[2];
    top_ranks(all & ~(1u << t), 2, k);
    return pack(kThreeOfAKind, t, k[0], k[1]);
  }
  if (std::popcount(pairs) >= 2) {
    const std::uint32_t p1 = highest(pairs);
    const std::uint32_t p2 = highest(pairs & ~(1u << p1));
    // Seven cards can hold three pairs, and the lowest then competes as kicker: pairs of 12, 11
    // and 10 with a single 9 keep 10.
    const std::uint32_t rest = all & ~(1u << p1) & ~(1u << p2);
    return pack(kTwoPair, p1, p2, highest(rest));
  }
  if (pairs != 0) {
    const std::uint32_t p = highest(pairs);
    std::uint32_t k[3];
    top_ranks(all & ~(1u << p), 3, k);
    return pack(kOnePair, p, k[0], k[1], k[2]);
  }
  std::uint32_t r[5];
  top_ranks(all, 5, r);
  return pack(kHighCard, r[0], r[1], r[2], r[3], r[4]);
}

}  // namespace solve
