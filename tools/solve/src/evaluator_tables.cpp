// Lookup tables of the engine's hot loops, built once from the bit-mask
// routine: a perfect hash over the 49,205 rank multisets of seven cards, and
// a flush table over 13-bit suit masks.
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "eval_tables.h"
#include "evaluator_build.h"

namespace solve::detail {
namespace {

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

  for (std::uint32_t m = 0; m < 8192; ++m) t.value[kFlushBase + m] = flush_mask_value(m);

  // Rank table: hash-and-displace over the rank-count sums.
  constexpr std::uint32_t kRows = 1u << kRowBits, kSlots = 1u << kSlotBits;
  struct Item {
    std::uint32_t col;
    HandValue value;
  };
  std::vector<std::vector<Item>> rows(kRows);
  for_each_rank_multiset([&](const std::array<int, 13>& set) {
    const std::uint64_t x = static_cast<std::uint64_t>(base5_of(set)) * kHashMultiplier;
    rows[x >> (64 - kRowBits)].push_back(
        {static_cast<std::uint32_t>(x >> (64 - kRowBits - kSlotBits)) & (kSlots - 1), rank_multiset_value(set)});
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

const EvalTables& eval_tables() {
  static const bool built = (build(g_tables), true);
  (void)built;
  return g_tables;
}

}  // namespace solve::detail
