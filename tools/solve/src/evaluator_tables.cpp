// Lookup tables of the seven-card evaluator, built once from the bit-mask
// routine: a perfect hash over the 49,205 rank multisets of seven cards, and
// a flush table over 13-bit suit masks.
#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "eval_tables.h"

namespace solve::detail {
namespace {

std::uint32_t pow5(int r) {
  std::uint32_t p = 1;
  for (int i = 0; i < r; ++i) p *= 5;
  return p;
}

// Calls f(counts) for every multiset of seven ranks with at most four of each.
template <class F>
void for_each_rank_multiset(int rank, int left, std::array<int, 13>& counts, F&& f) {
  if (rank == 12) {
    if (left <= 4) {
      counts[12] = left;
      f(counts);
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

void build(EvalTables& t) {
  for (int c = 0; c < 256; ++c) {
    t.key[c] = 0;
    t.lanes[c] = 0;
    if (c < 52) {
      const int rank = c >> 2, suit = c & 3;
      t.key[c] = pow5(rank) + (1ull << (32 + 4 * suit));
      t.lanes[c] = 1ull << (16 * suit + rank);
    }
  }

  // Flush table: for a suit mask of five to seven ranks, the value of seven
  // cards whose flush suit holds exactly those ranks (no pair can beat a flush
  // among seven cards, so the other cards do not matter).
  for (std::uint32_t m = 0; m < 8192; ++m) {
    t.value[kFlushBase + m] = 0;
    const int bits = std::popcount(m);
    if (bits < 5 || bits > 7) continue;
    CardCode cards[7];
    int n = 0;
    for (int r = 0; r < 13; ++r)
      if (m & (1u << r)) cards[n++] = static_cast<CardCode>(4 * r);
    // Fillers of other suits on ranks of the flush: they cannot make quads or a full house.
    for (int r = 0; n < 7; ++r)
      if (m & (1u << r)) cards[n++] = static_cast<CardCode>(4 * r + 1);
    t.value[kFlushBase + m] = evaluate_seven_cards_bitmask(cards);
  }

  // Rank table: hash-and-displace over the rank-count sums.
  std::array<int, 13> counts{};
  constexpr std::uint32_t kRows = 1u << kRowBits, kSlots = 1u << kSlotBits;
  struct Item {
    std::uint32_t col;
    HandValue value;
  };
  std::vector<std::vector<Item>> rows(kRows);
  for_each_rank_multiset(0, 7, counts, [&](const std::array<int, 13>& set) {
    std::uint32_t key = 0;
    CardCode cards[7];
    int n = 0;
    for (int r = 0; r < 13; ++r) {
      key += static_cast<std::uint32_t>(set[r]) * pow5(r);
      // Copies of a rank get distinct suits and the suits cycle, so no suit
      // holds five cards.
      for (int k = 0; k < set[r]; ++k, ++n) cards[n] = static_cast<CardCode>(4 * r + (n & 3));
    }
    const std::uint64_t x = static_cast<std::uint64_t>(key) * kHashMultiplier;
    rows[x >> (64 - kRowBits)].push_back(
        {static_cast<std::uint32_t>(x >> (64 - kRowBits - kSlotBits)) & (kSlots - 1), evaluate_seven_cards_bitmask(cards)});
  });
  std::vector<std::uint32_t> order(kRows);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return rows[a].size() > rows[b].size(); });
  // First fit: the smallest displacement that puts every key of the row on a
  // free slot, tested 64 displacements at a time on a bitmap of used slots.
  std::vector<std::uint64_t> used(kSlots / 64, 0);
  auto window = [&](std::uint32_t slot) {  // bits of slots slot .. slot + 63, wrapping
    const std::uint32_t w = slot >> 6, b = slot & 63;
    const std::uint64_t lo = used[w] >> b;
    return b == 0 ? lo : lo | (used[(w + 1) % (kSlots / 64)] << (64 - b));
  };
  std::fill(t.value, t.value + kFlushBase, 0u);
  std::fill(std::begin(t.displacement), std::end(t.displacement), std::uint16_t{0});
  for (std::uint32_t r : order) {
    const auto& items = rows[r];
    if (items.empty()) break;
    bool placed = false;
    for (std::uint32_t d = 0; d < kSlots && !placed; d += 64) {
      std::uint64_t taken = 0;
      for (const auto& it : items) taken |= window((it.col + d) & (kSlots - 1));
      for (std::uint64_t free = ~taken; free != 0 && !placed; free &= free - 1) {
        const std::uint32_t e = d + static_cast<std::uint32_t>(std::countr_zero(free));
        // Two keys of the row on one slot would collide.
        bool distinct = true;
        for (std::size_t i = 0; i < items.size() && distinct; ++i)
          for (std::size_t j = 0; j < i && distinct; ++j)
            distinct = ((items[i].col + e) & (kSlots - 1)) != ((items[j].col + e) & (kSlots - 1));
        if (!distinct) continue;
        for (const auto& it : items) {
          const std::uint32_t slot = (it.col + e) & (kSlots - 1);
          used[slot >> 6] |= 1ull << (slot & 63);
          t.value[slot] = it.value;
        }
        t.displacement[r] = static_cast<std::uint16_t>(e);
        placed = true;
      }
    }
    if (!placed) throw std::logic_error("evaluator rank table does not fit");
  }
}

}  // namespace

// A static object, so the hot loops address it directly; built on first use.
EvalTables g_tables;
std::atomic<bool> g_tables_built{false};

const EvalTables& eval_tables() {
  static const bool built = [] {
    build(g_tables);
    g_tables_built.store(true, std::memory_order_release);
    return true;
  }();
  (void)built;
  return g_tables;
}

}  // namespace solve::detail

namespace solve {
namespace {

using detail::g_tables;

[[gnu::noinline]] HandValue evaluate_early(const CardCode* seven) {
  const detail::EvalTables& t = detail::eval_tables();
  detail::PartialHand h;
  for (int i = 0; i < 7; ++i) h = detail::add_card(h, seven[i], t);
  return detail::value_of(h, t);
}

// Kept out of line so the common path holds no card in a saved register.
[[gnu::noinline]] HandValue evaluate_flush(const CardCode* seven, std::uint64_t flush) {
  const std::uint64_t* lanes = g_tables.lanes;
  const std::uint64_t all = ((lanes[seven[0]] | lanes[seven[1]]) | (lanes[seven[2]] | lanes[seven[3]])) |
                            ((lanes[seven[4]] | lanes[seven[5]]) | lanes[seven[6]]);
  return g_tables.value[detail::kFlushBase + ((all >> (16 * detail::flush_suit(flush))) & 0x1FFFu)];
}

}  // namespace

HandValue evaluate_seven_cards(const CardCode* seven) {
  if (!detail::g_tables_built.load(std::memory_order_acquire)) [[unlikely]]
    return evaluate_early(seven);
  const std::uint64_t* key = g_tables.key;
  const std::uint64_t k = ((key[seven[0]] + key[seven[1]]) + (key[seven[2]] + key[seven[3]])) +
                          ((key[seven[4]] + key[seven[5]]) + (key[seven[6]] + detail::kSuitStart));
  const std::uint64_t flush = k & detail::kFlushBits;
  if (flush != 0) [[unlikely]]
    return evaluate_flush(seven, flush);
  return detail::rank_value_of(k, g_tables);
}

}  // namespace solve
