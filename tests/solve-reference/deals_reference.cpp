/*
 * Deals random two-player hands with full boards and grades both hands by equity on each street in
 * scope. On the river and turn, equity is counted over every opponent holding and, on the turn,
 * every river card. On the flop it is averaged over sampled runouts. One random stream is passed
 * by reference from sample_deals through sample_deal into flop_equity, so the number and order of
 * draws decide every later card.
 */
#include <utility>

#include "reference.h"

namespace solveref {
namespace {

// board5 must point at five cards, none of them in hole.
solve::HandValue value7(const std::array<CardCode, 2>& hole, const CardCode* board5) {
  const CardCode h[7] = {hole[0], hole[1], board5[0], board5[1], board5[2], board5[3], board5[4]};
  return solve::evaluate_seven_cards_bitmask(h);
}

double score(solve::HandValue hero, solve::HandValue opp) { return hero > opp ? 1.0 : hero == opp ? 0.5 : 0.0; }

bool among(CardCode c, const CardCode* cards, int n) {
  for (int i = 0; i < n; ++i)
    if (cards[i] == c) return true;
  return false;
}

// Adds to count instead of resetting it, so turn_equity can pool several boards into one average.
// With seven distinct cards seen, 45 remain and one call adds 45 * 44 / 2 = 990 pairs.
double river_total(const CardCode* board5, const std::array<CardCode, 2>& hole, double& count) {
  const CardCode seen[7] = {board5[0], board5[1], board5[2], board5[3], board5[4], hole[0], hole[1]};
  const solve::HandValue h = value7(hole, board5);
  double total = 0.0;
  for (int a = 0; a < 52; ++a) {
    if (among(static_cast<CardCode>(a), seen, 7)) continue;
    // Starting at a + 1 counts each unordered holding once.
    for (int b = a + 1; b < 52; ++b) {
      if (among(static_cast<CardCode>(b), seen, 7)) continue;
      total += score(h, value7({static_cast<CardCode>(a), static_cast<CardCode>(b)}, board5));
      count += 1.0;
    }
  }
  return total;
}

}  // namespace

double river_equity(const std::array<CardCode, 5>& board, const std::array<CardCode, 2>& hole) {
  double count = 0.0;
  const double total = river_total(board.data(), hole, count);
  return total / count;
}

// Pools 46 river cards of 990 holdings each, 45540 matchups of equal weight.
double turn_equity(const std::array<CardCode, 4>& board, const std::array<CardCode, 2>& hole) {
  const CardCode seen[6] = {board[0], board[1], board[2], board[3], hole[0], hole[1]};
  double total = 0.0, count = 0.0;
  for (int r = 0; r < 52; ++r) {
    if (among(static_cast<CardCode>(r), seen, 6)) continue;
    const CardCode full[5] = {board[0], board[1], board[2], board[3], static_cast<CardCode>(r)};
    total += river_total(full, hole, count);
  }
  return total / count;
}

// Needs runouts of at least 1, because the result is divided by the matchups counted.
double flop_equity(const std::array<CardCode, 3>& flop, const std::array<CardCode, 2>& hole, int runouts,
                   std::uint64_t& stream) {
  const CardCode seen[5] = {flop[0], flop[1], flop[2], hole[0], hole[1]};
  std::vector<CardCode> list;
  for (int c = 0; c < 52; ++c)
    if (!among(static_cast<CardCode>(c), seen, 5)) list.push_back(static_cast<CardCode>(c));
  double total = 0.0, count = 0.0;
  for (int r = 0; r < runouts; ++r) {
    const std::uint64_t x = solve::splitmix64_next(stream);
    // 52 cards less the five seen leave 47, so this picks from indexes 0 to 46 and the next swap
    // from 1 to 46. The list keeps its shuffled order between runouts; restoring it would change
    // which cards later draws select.
    std::swap(list[0], list[x % 47]);
    const std::uint64_t y = solve::splitmix64_next(stream);
    std::swap(list[1], list[(y % 46) + 1]);
    const CardCode board[5] = {flop[0], flop[1], flop[2], list[0], list[1]};
    const solve::HandValue h = value7(hole, board);
    // Entries 0 and 1 are now on the board, so opponents come from the other 45.
    for (std::size_t i = 2; i < list.size(); ++i)
      for (std::size_t j = i + 1; j < list.size(); ++j) {
        total += score(h, value7({list[i], list[j]}, board));
        count += 1.0;
      }
  }
  return total / count;
}

DealRecord sample_deal(std::uint64_t& stream, StreetScope scope, std::uint64_t buckets) {
  CardCode deck[52];
  for (int i = 0; i < 52; ++i) deck[i] = static_cast<CardCode>(i);
  // A Fisher-Yates shuffle from the top, stopped after the nine cards a deal needs, which end up
  // in deck[43] to deck[51].
  for (int i = 51; i >= 43; --i) {
    const std::uint64_t x = solve::splitmix64_next(stream);
    const std::uint64_t j = x % static_cast<std::uint64_t>(i + 1);
    std::swap(deck[i], deck[j]);
  }
  DealRecord d;
  d.hole0 = {deck[43], deck[44]};
  d.hole1 = {deck[45], deck[46]};
  d.board = {deck[47], deck[48], deck[49], deck[50], deck[51]};
  // The bucket slot counts streets in scope, not fixed streets: the river is slot 0 in a
  // river-only deal and slot 2 when the flop is included.
  int s = 0;
  if (scope == StreetScope::FlopTurnRiver) {
    const std::array<CardCode, 3> flop = {d.board[0], d.board[1], d.board[2]};
    // Both calls advance the same stream, so hole0 must stay first for the deals to repeat.
    const double e0 = flop_equity(flop, d.hole0, 24, stream);
    const double e1 = flop_equity(flop, d.hole1, 24, stream);
    d.buckets0[s] = solve::bucket_of_equity(e0, buckets);
    d.buckets1[s] = solve::bucket_of_equity(e1, buckets);
    ++s;
  }
  if (scope != StreetScope::River) {
    const std::array<CardCode, 4> turn = {d.board[0], d.board[1], d.board[2], d.board[3]};
    const double e0 = turn_equity(turn, d.hole0);
    const double e1 = turn_equity(turn, d.hole1);
    d.buckets0[s] = solve::bucket_of_equity(e0, buckets);
    d.buckets1[s] = solve::bucket_of_equity(e1, buckets);
    ++s;
  }
  const double e0 = river_equity(d.board, d.hole0);
  const double e1 = river_equity(d.board, d.hole1);
  d.buckets0[s] = solve::bucket_of_equity(e0, buckets);
  d.buckets1[s] = solve::bucket_of_equity(e1, buckets);
  const solve::HandValue v0 = value7(d.hole0, d.board.data()), v1 = value7(d.hole1, d.board.data());
  // 1 means hole0 wins, 0 means hole1 wins and 2 is a tie.
  d.showdown = v0 > v1 ? 1 : v0 < v1 ? 0 : 2;
  return d;
}

std::vector<DealRecord> sample_deals(std::uint64_t seed, StreetScope scope, std::uint64_t buckets, std::uint64_t count) {
  std::uint64_t stream = solve::new_deal_rng(seed);
  std::vector<DealRecord> deals;
  for (std::uint64_t i = 0; i < count; ++i) deals.push_back(solveref::sample_deal(stream, scope, buckets));
  return deals;
}

}  // namespace solveref
