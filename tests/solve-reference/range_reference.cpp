/*
 * Computes a hero hand's equity against a weighted range on a board of up to five cards. The range
 * becomes a list of combos, and those sharing a card with the hero or the board are passed over.
 * If the missing board cards can fall in more than 500000 ways, boards and opponents are sampled;
 * otherwise every completion is scored.
 */
#include <cmath>
#include <utility>

#include "reference.h"

namespace solveref {
namespace {

solve::HandValue value7(CardCode a, CardCode b, const std::vector<CardCode>& board) {
  const CardCode h[7] = {a, b, board[0], board[1], board[2], board[3], board[4]};
  return solve::evaluate_seven_cards_bitmask(h);
}

double score(solve::HandValue hero, solve::HandValue opp) { return hero > opp ? 1.0 : hero == opp ? 0.5 : 0.0; }

bool meets(const solve::ComboEntry& e, const std::vector<CardCode>& cards) {
  for (CardCode c : cards)
    if (c == e.a || c == e.b) return true;
  return false;
}

}  // namespace

// Returns 0.5 when the range is empty or, in the full count, when no combo fits any board. The
// board must not exceed five cards, or the unsigned subtraction for need wraps.
double equity_vs_range(const std::array<CardCode, 2>& hero, std::span<const CardCode> board,
                       const solve::RangeWeights& weights) {
  const std::vector<solve::ComboEntry> entries = solve::build_combo_entries(weights);
  if (entries.empty()) return 0.5;
  std::vector<CardCode> dead = {hero[0], hero[1]};
  dead.insert(dead.end(), board.begin(), board.end());
  std::vector<CardCode> deck;
  for (int c = 0; c < 52; ++c) {
    bool is_dead = false;
    for (CardCode d : dead) is_dead = is_dead || d == c;
    if (!is_dead) deck.push_back(static_cast<CardCode>(c));
  }
  const std::size_t n = deck.size();
  const std::size_t need = 5 - board.size();
  double ways = 1.0;
  // Builds the binomial n choose need. An empty board gives 50 choose 5 = 2118760 and is sampled;
  // a flop gives 47 choose 2 = 1081 and is counted in full.
  for (std::size_t i = 0; i < need; ++i) ways = ways * static_cast<double>(n - i) / static_cast<double>(i + 1);

  if (need > 0 && ways > 500000.0) {
    // The seed depends on the cards alone, so equal input repeats the same result; listing the
    // same cards in another order gives another stream.
    std::uint64_t h = 0x243f6a8885a308d3ull;
    for (CardCode c : hero) h = h * 31 + c;
    for (CardCode c : board) h = h * 31 + c;
    std::uint64_t stream = h;
    double sum = 0.0;
    for (int s = 0; s < 100000; ++s) {
      // Each sample starts from the ordered deck, so its board does not depend on earlier swaps.
      std::vector<CardCode> d = deck;
      for (std::size_t i = 0; i < need; ++i) {
        const double u = solve::splitmix64_uniform(stream);
        // The remainder keeps j below n even if the product rounds up to n - i.
        const std::size_t j = i + static_cast<std::size_t>(std::trunc(u * static_cast<double>(n - i))) % (n - i);
        std::swap(d[i], d[j]);
      }
      std::vector<CardCode> full(board.begin(), board.end());
      const std::vector<CardCode> added(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(need));
      full.insert(full.end(), added.begin(), added.end());
      double w_total = 0.0;
      const solve::ComboEntry* choice = nullptr;
      for (const auto& e : entries) {
        if (meets(e, dead) || meets(e, added)) continue;
        w_total += e.weight;
        const double u = solve::splitmix64_uniform(stream);
        // Weighted choice in one pass: each live combo replaces the choice with probability weight
        // / w_total. With weights 1 and 3, the second takes over three times in four. Blocked
        // combos use no draw.
        if (u * w_total < e.weight) choice = &e;
      }
      // A sampled board that blocks the whole range counts as half, whereas the full count below
      // leaves such a board out.
      if (choice == nullptr) {
        sum += 0.5;
        continue;
      }
      sum += score(value7(hero[0], hero[1], full), value7(choice->a, choice->b, full));
    }
    return sum / 100000.0;
  }

  double total = 0.0;
  double counted = 0.0;
  // Holds ascending deck positions, one per missing card. With a complete board it is empty and
  // the loop runs once.
  std::vector<std::size_t> idx(need);
  for (std::size_t i = 0; i < need; ++i) idx[i] = i;
  for (;;) {
    std::vector<CardCode> full(board.begin(), board.end());
    std::vector<CardCode> added;
    for (std::size_t i : idx) added.push_back(deck[i]);
    full.insert(full.end(), added.begin(), added.end());
    const solve::HandValue h = value7(hero[0], hero[1], full);
    double ws = 0.0, wsum = 0.0;
    for (const auto& e : entries) {
      if (meets(e, dead) || meets(e, added)) continue;
      ws += e.weight * score(h, value7(e.a, e.b, full));
      wsum += e.weight;
    }
    // Each board counts equally, however much of the range's weight survives on it.
    if (wsum > 0.0) {
      total += ws / wsum;
      counted += 1.0;
    }
    // Finds the rightmost position that can still move and resets those after it. With n = 47 and
    // need = 2, {3, 46} becomes {4, 5}; {45, 46} is the last.
    std::size_t i = need;
    while (i > 0 && idx[i - 1] == n - need + (i - 1)) --i;
    if (i == 0) break;
    ++idx[i - 1];
    for (std::size_t j = i; j < need; ++j) idx[j] = idx[j - 1] + 1;
  }
  return counted == 0.0 ? 0.5 : total / counted;
}

}  // namespace solveref
