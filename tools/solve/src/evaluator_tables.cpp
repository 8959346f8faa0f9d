// Lookup tables of the seven-card evaluator, built once from the bit-mask
// routine: a perfect hash over the 49,205 rank multisets of seven cards, and
// a flush table over 13-bit suit masks.
#include <algorithm>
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

// Every multiset of seven ranks with at most four of each, as rank counts.
void list_rank_multisets(int rank, int left, std::array<int, 13>& counts, std::vector<std::array<int, 13>>& out) {
  if (rank == 13) {
    if (left == 0) out.push_back(counts);
    return;
  }
  for (int c = 0; c <= 4 && c <= left; ++c) {
    counts[rank] = c;
    list_rank_multisets(rank + 1, left - c, counts, out);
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
    t.flush_value[m] = 0;
    const int bits = std::popcount(m);
    if (bits < 5 || bits > 7) continue;
    CardCode cards[7];
    int n = 0;
    for (int r = 0; r < 13; ++r)
      if (m & (1u << r)) cards[n++] = static_cast<CardCode>(4 * r);
    // Fillers of other suits on ranks of the flush: they cannot make quads or a full house.
    for (int r = 0; n < 7; ++r)
      if (m & (1u << r)) cards[n++] = static_cast<CardCode>(4 * r + 1);
    t.flush_value[m] = evaluate_seven_cards_bitmask(cards);
  }

  // Rank table: hash-and-displace over the rank-count sums.
  std::vector<std::array<int, 13>> sets;
  std::array<int, 13> counts{};
  list_rank_multisets(0, 7, counts, sets);
  constexpr std::uint32_t kRows = 1u << kRowBits, kSlots = 1u << kSlotBits;
  struct Item {
    std::uint32_t col;
    HandValue value;
  };
  std::vector<std::vector<Item>> rows(kRows);
  for (const auto& set : sets) {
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
  }
  std::vector<std::uint32_t> order(kRows);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return rows[a].size() > rows[b].size(); });
  std::vector<char> used(kSlots, 0);
  std::fill(std::begin(t.rank_value), std::end(t.rank_value), 0u);
  std::fill(std::begin(t.displacement), std::end(t.displacement), std::uint16_t{0});
  for (std::uint32_t r : order) {
    const auto& items = rows[r];
    if (items.empty()) break;
    bool placed = false;
    for (std::uint32_t d = 0; d < 65536 && !placed; ++d) {
      bool fits = true;
      for (std::size_t i = 0; i < items.size() && fits; ++i) {
        const std::uint32_t s = (items[i].col + d) & (kSlots - 1);
        if (used[s]) fits = false;
        for (std::size_t j = 0; j < i && fits; ++j)
          if (((items[j].col + d) & (kSlots - 1)) == s) fits = false;
      }
      if (!fits) continue;
      for (const auto& it : items) {
        const std::uint32_t s = (it.col + d) & (kSlots - 1);
        used[s] = 1;
        t.rank_value[s] = it.value;
      }
      t.displacement[r] = static_cast<std::uint16_t>(d);
      placed = true;
    }
    if (!placed) throw std::logic_error("evaluator rank table does not fit");
  }
}

}  // namespace

const EvalTables& eval_tables() {
  static const std::unique_ptr<EvalTables> tables = [] {
    auto t = std::make_unique<EvalTables>();
    build(*t);
    return t;
  }();
  return *tables;
}

}  // namespace solve::detail

namespace solve {
namespace {

// Set before main runs; null only for a call from another static initialiser.
const detail::EvalTables* const g_tables = &detail::eval_tables();

[[gnu::noinline]] HandValue evaluate_flush(const CardCode* seven, std::uint64_t flush) {
  const unsigned suit = static_cast<unsigned>(detail::flush_suit(flush));
  std::uint32_t mask = 0;
  for (int i = 0; i < 7; ++i) {
    const CardCode c = seven[i];
    mask |= ((c & 3u) == suit && c < 52) ? 1u << (c >> 2) : 0u;
  }
  return g_tables->flush_value[mask];
}

[[gnu::noinline]] HandValue evaluate_early(const CardCode* seven) {
  const detail::EvalTables& t = detail::eval_tables();
  detail::PartialHand h;
  for (int i = 0; i < 7; ++i) h = detail::add_card(h, seven[i], t);
  return detail::value_of(h, t);
}

}  // namespace

HandValue evaluate_seven_cards(const CardCode* seven) {
  const detail::EvalTables* t = g_tables;
  if (t == nullptr) [[unlikely]]
    return evaluate_early(seven);
  const std::uint64_t key = ((t->key[seven[0]] + t->key[seven[1]]) + (t->key[seven[2]] + t->key[seven[3]])) +
                            ((t->key[seven[4]] + t->key[seven[5]]) + (t->key[seven[6]] + detail::kSuitStart));
  const std::uint64_t flush = key & detail::kFlushBits;
  if (flush != 0) [[unlikely]]
    return evaluate_flush(seven, flush);
  return detail::rank_value_of(key, *t);
}

}  // namespace solve
