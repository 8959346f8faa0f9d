#pragma once
// Helpers shared by the builders of the evaluator's lookup tables. Every
// table value comes from the bit-mask routine, so the tables can only agree
// with it.
#include <array>
#include <bit>
#include <cstdint>

#include "solve/evaluator.h"

namespace solve::detail {

constexpr std::uint32_t pow5(int r) {
  std::uint32_t p = 1;
  for (int i = 0; i < r; ++i) p *= 5;
  return p;
}

template <class F>
void for_each_rank_multiset(int rank, int left, std::array<int, 13>& counts, F& f) {
  if (rank == 12) {
    if (left <= 4) {
      counts[12] = left;
      f(static_cast<const std::array<int, 13>&>(counts));
      counts[12] = 0;
    }
    return;
  }
  for (int c = 0; c <= 4 && c <= left; ++c) {
    counts[rank] = c;
    for_each_rank_multiset(rank + 1, left - c, counts, f);
  }
  counts[rank] = 0;
}

// Calls f(counts) for every multiset of seven ranks with at most four of each
// (49,205 of them).
template <class F>
void for_each_rank_multiset(F&& f) {
  std::array<int, 13> counts{};
  for_each_rank_multiset(0, 7, counts, f);
}

// Base-5 number of a rank multiset: digit r counts the cards of rank r.
inline std::uint32_t base5_of(const std::array<int, 13>& counts) {
  std::uint32_t key = 0;
  for (int r = 0; r < 13; ++r) key += static_cast<std::uint32_t>(counts[r]) * pow5(r);
  return key;
}

inline std::array<int, 13> rank_counts_of(std::uint32_t base5) {
  std::array<int, 13> counts{};
  for (int r = 0; r < 13; ++r, base5 /= 5) counts[r] = static_cast<int>(base5 % 5);
  return counts;
}

// Value of seven cards with these rank counts and no flush.
inline HandValue rank_multiset_value(const std::array<int, 13>& counts) {
  CardCode cards[7];
  int n = 0;
  // Copies of a rank get distinct suits and the suits cycle, so no suit holds
  // five cards.
  for (int r = 0; r < 13; ++r)
    for (int k = 0; k < counts[r]; ++k, ++n) cards[n] = static_cast<CardCode>(4 * r + (n & 3));
  return evaluate_seven_cards_bitmask(cards);
}

// Value of seven cards whose flush suit holds exactly the ranks of mask; 0
// unless the mask has five to seven bits. Among seven cards no pair can beat
// a flush, so the other cards do not matter.
inline HandValue flush_mask_value(std::uint32_t mask) {
  const int bits = std::popcount(mask);
  if (bits < 5 || bits > 7) return 0;
  CardCode cards[7];
  int n = 0;
  for (int r = 0; r < 13; ++r)
    if (mask & (1u << r)) cards[n++] = static_cast<CardCode>(4 * r);
  // Fillers of other suits on ranks of the flush: they cannot make quads or a full house.
  for (int r = 0; n < 7; ++r)
    if (mask & (1u << r)) cards[n++] = static_cast<CardCode>(4 * r + 1);
  return evaluate_seven_cards_bitmask(cards);
}

}  // namespace solve::detail
