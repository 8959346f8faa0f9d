// The single-call seven-card evaluator. Its hot path is a handful of
// instructions: four reads of a pair table indexed by two card bytes at a
// time, one test, and a hash-and-displace read of the value table.
//
// A hand is the sum of 64-bit per-card keys:
//   bits 0-15   four suit counters that start at 3, so bit 3 of a nibble
//               means five or more cards of that suit;
//   bits 16-20  a card counter that starts at 9 and reaches 16 (bit 19
//               clear) only when all seven codes are cards;
//   bits 24-63  the rank multiset: the sum of 5^rank * kMultiplier, which is
//               the multiplicative hash of the base-5 rank counts, so no
//               multiply is needed per hand.
// One test sends flushes, codes outside 0..51 and calls before the tables
// are built to the cold path.
#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "evaluator_build.h"

namespace solve {
namespace {

// Low 24 bits zero, so the counters never reach the hashed bits. Chosen so
// that no row holds two keys at the same column and every row fits within
// kSpare displacements.
constexpr std::uint64_t kMultiplier = 0x61db7e0f83000000ull;
constexpr int kRowBits = 13;
constexpr int kColumnBits = 16;
constexpr int kRowShift = 64 - kRowBits;
constexpr int kColumnShift = kRowShift - kColumnBits;  // k >> kColumnShift = row << 16 | column
constexpr std::uint32_t kSpare = 640;
constexpr std::uint32_t kSlots = (1u << kColumnBits) + kSpare;

constexpr std::uint64_t kSuitCard[4] = {1ull << 0, 1ull << 4, 1ull << 8, 1ull << 12};
constexpr std::uint64_t kCountCard = 1ull << 16;
constexpr std::uint64_t kStart = 0x3333ull | (9ull << 16);
constexpr std::uint64_t kFlushBits = 0x8888ull;
constexpr std::uint64_t kShortBit = 8ull << 16;  // set while fewer than seven cards were counted
constexpr std::uint64_t kColdBits = kFlushBits | kShortBit;

struct Tables {
  alignas(64) std::uint64_t key[256];  // any byte; codes 52..255 add nothing
  // Per row: the row's displacement minus row << 16, so that adding it to
  // k >> kColumnShift leaves column + displacement.
  alignas(64) std::uint32_t displacement[1u << kRowBits];
  alignas(64) HandValue value[kSlots];
  // key[a] + key[b] at a + 256 * b (and b + 256 * a) for two cards a, b; 0
  // where either byte is not a card, so such hands count short.
  alignas(64) std::uint64_t pair[1u << 16];
  alignas(64) std::uint64_t lanes[256];  // bit 16 * suit + rank
  alignas(64) HandValue flush[8192];     // by the 13-bit rank mask of the flush suit
};

// Zero until built, and a zero table makes every hand count short. Written
// once before main, read only afterwards.
Tables g_single;

std::uint64_t hash_of(std::uint32_t base5) { return base5 * kMultiplier; }

void place_rank_values(Tables& t) {
  // The base-5 keys of the rank multisets, grouped by row. Few temporaries:
  // at start-up fresh pages cost more than the arithmetic.
  constexpr std::uint32_t kRows = 1u << kRowBits;
  std::vector<std::uint32_t> start(kRows + 1, 0);
  detail::for_each_rank_multiset(
      [&](const std::array<int, 13>& counts) { ++start[(hash_of(detail::base5_of(counts)) >> kRowShift) + 1]; });
  for (std::uint32_t r = 0; r < kRows; ++r) start[r + 1] += start[r];
  std::vector<std::uint32_t> grouped(start[kRows]);
  {
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    detail::for_each_rank_multiset([&](const std::array<int, 13>& counts) {
      const std::uint32_t key = detail::base5_of(counts);
      grouped[next[hash_of(key) >> kRowShift]++] = key;
    });
  }
  auto column_of = [](std::uint32_t key) {
    return static_cast<std::uint32_t>(hash_of(key) >> kColumnShift) & ((1u << kColumnBits) - 1);
  };
  std::vector<std::uint32_t> order(kRows);
  for (std::uint32_t r = 0; r < kRows; ++r) order[r] = r;
  // Largest rows first, while the table is empty.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return start[a + 1] - start[a] > start[b + 1] - start[b]; });
  // First fit, 64 displacements at a time on a bitmap of used slots (one
  // spare word so a window may run past the end).
  std::vector<std::uint64_t> used(kSlots / 64 + 2, 0);
  auto window = [&](std::uint32_t slot) {  // bits of slots slot .. slot + 63
    const std::uint32_t w = slot >> 6, b = slot & 63;
    return b == 0 ? used[w] : (used[w] >> b) | (used[w + 1] << (64 - b));
  };
  for (std::uint32_t r : order) {
    const std::uint32_t* first = grouped.data() + start[r];
    const std::uint32_t* last = grouped.data() + start[r + 1];
    std::uint32_t d = kSpare + 1;
    for (std::uint32_t base = 0; base <= kSpare && d > kSpare; base += 64) {
      std::uint64_t taken = 0;
      for (const std::uint32_t* key = first; key != last; ++key) taken |= window(column_of(*key) + base);
      if (~taken != 0) d = base + static_cast<std::uint32_t>(std::countr_zero(~taken));
    }
    if (d > kSpare) throw std::logic_error("evaluator rank table does not fit");
    for (const std::uint32_t* key = first; key != last; ++key) {
      const std::uint32_t slot = column_of(*key) + d;
      used[slot >> 6] |= 1ull << (slot & 63);
      t.value[slot] = detail::rank_multiset_value(detail::rank_counts_of(*key));
    }
    t.displacement[r] = d - (r << 16);
  }
}

void build(Tables& t) {
  place_rank_values(t);
  for (std::uint32_t m = 0; m < 8192; ++m) t.flush[m] = detail::flush_mask_value(m);
  std::uint64_t key[256] = {};
  for (int c = 0; c < 52; ++c) {
    key[c] = detail::pow5(c >> 2) * kMultiplier + kSuitCard[c & 3] + kCountCard;
    t.lanes[c] = 1ull << (16 * (c & 3) + (c >> 2));
  }
  // The card keys last: until they are in place every hand takes the cold path.
  for (int a = 0; a < 52; ++a)
    for (int b = 0; b < 52; ++b) t.pair[a + 256 * b] = key[a] + key[b];
  std::copy(std::begin(key), std::end(key), t.key);
}

// Built before main; a call from an earlier static initialiser is answered
// by the bit-mask routine.
[[maybe_unused]] const bool g_built = (build(g_single), true);

// Flushes, and hands that counted short.
[[gnu::noinline]] HandValue evaluate_cold(const CardCode* seven, std::uint64_t k) {
  if (k & kShortBit) return evaluate_seven_cards_bitmask(seven);
  const std::uint64_t* lanes = g_single.lanes;
  const std::uint64_t all = ((lanes[seven[0]] | lanes[seven[1]]) | (lanes[seven[2]] | lanes[seven[3]])) |
                            ((lanes[seven[4]] | lanes[seven[5]]) | lanes[seven[6]]);
  // Seven cards hold at most one suit of five.
  const int suit = (std::countr_zero(k & kFlushBits) - 3) >> 2;
  return g_single.flush[(all >> (16 * suit)) & 0x1FFFu];
}

}  // namespace

// Aligned so that the hot path spans two cache lines, not three: per call
// the fetch of the code weighs as much as its work.
[[gnu::aligned(64)]] HandValue evaluate_seven_cards(const CardCode* seven) {
  const Tables& t = g_single;
  std::uint16_t w0, w1, w2;
  std::memcpy(&w0, seven, 2);
  std::memcpy(&w1, seven + 2, 2);
  std::memcpy(&w2, seven + 4, 2);
  const std::uint64_t k = (t.pair[w0] + t.pair[w1]) + (t.pair[w2] + t.key[seven[6]] + kStart);
  if (k & kColdBits) [[unlikely]]
    return evaluate_cold(seven, k);
  return t.value[static_cast<std::uint32_t>(k >> kColumnShift) + t.displacement[k >> kRowShift]];
}

}  // namespace solve
