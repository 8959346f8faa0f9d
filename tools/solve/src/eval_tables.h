#pragma once
// Table evaluator internals, shared by the hot loops of the engine. A hand is
// a running sum of per-card keys: the low 32 bits count ranks in base 5, the
// four nibbles above them count suits from a start of 3, so a nibble reaching
// 8 means five cards of that suit. The flush suit's ranks come from a second
// sum, one 16-bit lane per suit, kept only where a loop needs it.
#include <bit>
#include <cstdint>

#include "solve/evaluator.h"

namespace solve::detail {

inline constexpr int kRowBits = 12;
inline constexpr int kSlotBits = 16;
// Chosen so that no row holds two keys at the same column and every row finds a place.
inline constexpr std::uint64_t kHashMultiplier = 0xb79f352bb25ea7b4ull;
inline constexpr std::uint64_t kSuitStart = 0x3333ull << 32;
inline constexpr std::uint64_t kFlushBits = 0x8888ull << 32;

inline constexpr std::uint32_t kFlushBase = 1u << kSlotBits;

struct EvalTables {
  alignas(64) std::uint64_t key[256];  // indexed by any byte; codes 52..255 add nothing
  alignas(64) std::uint64_t lanes[256];  // bit 16 * suit + rank
  alignas(64) std::uint16_t displacement[1u << kRowBits];
  // Rank-multiset values at the hashed slots, then flush values at
  // kFlushBase + the 13-bit mask of the flush suit.
  alignas(64) std::uint32_t value[kFlushBase + 8192];
};

// Built on first use, once, under the function-local static guard.
const EvalTables& eval_tables();

struct PartialHand {
  std::uint64_t key = kSuitStart;
  std::uint64_t lanes = 0;
};

inline PartialHand add_card(PartialHand h, CardCode c, const EvalTables& t) {
  return {h.key + t.key[c], h.lanes | t.lanes[c]};
}

// Adds the cards of b (a hand started from an empty PartialHand) to a.
inline PartialHand add_hands(PartialHand a, PartialHand b) { return {a.key + b.key - kSuitStart, a.lanes | b.lanes}; }

inline HandValue rank_value_of(std::uint64_t key, const EvalTables& t) {
  const std::uint64_t x = static_cast<std::uint64_t>(static_cast<std::uint32_t>(key)) * kHashMultiplier;
  const std::uint32_t row = static_cast<std::uint32_t>(x >> (64 - kRowBits));
  const std::uint32_t col = static_cast<std::uint32_t>(x >> (64 - kRowBits - kSlotBits));
  return t.value[(col + t.displacement[row]) & ((1u << kSlotBits) - 1)];
}

// Suit (0..3) of a flush, given key & kFlushBits != 0.
inline int flush_suit(std::uint64_t flush_bits) { return (std::countr_zero(flush_bits) - 35) >> 2; }

// Value of a complete seven-card partial hand.
inline HandValue value_of(PartialHand h, const EvalTables& t) {
  const std::uint64_t flush = h.key & kFlushBits;
  if (flush != 0) [[unlikely]]
    return t.value[kFlushBase + ((h.lanes >> (16 * flush_suit(flush))) & 0x1FFFu)];
  return rank_value_of(h.key, t);
}

}  // namespace solve::detail
