// Deal sampling and the river, turn and flop equities behind the buckets.
// Equities are counted in half points (2 per win, 1 per tie), which is exact,
// so the routines may share evaluations between players and run deals in
// parallel without changing a bit.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "eval_tables.h"
#include "parallel.h"
#include "target_clones.h"
#include "solve/deals.h"

namespace solve {
namespace {

using detail::EvalTables;
using detail::PartialHand;

inline std::uint64_t card_bit(CardCode c) { return c < 52 ? 1ull << c : 0; }

inline unsigned half_points(HandValue hero, HandValue opp) { return hero > opp ? 2u : hero == opp ? 1u : 0u; }

PartialHand partial_of(const CardCode* cards, int n, const EvalTables& t) {
  PartialHand h;
  for (int i = 0; i < n; ++i) h = detail::add_card(h, cards[i], t);
  return h;
}

// Seven-card values of a five-card board with two more cards of ranks r1, r2
// and no flush.
struct RankPairValues {
  HandValue v[13][13];
};

RankPairValues rank_pair_values(PartialHand board, const EvalTables& t) {
  RankPairValues out;
  for (int r1 = 0; r1 < 13; ++r1)
    for (int r2 = r1; r2 < 13; ++r2)
      out.v[r1][r2] = out.v[r2][r1] = detail::rank_value_of(board.key + t.key[4 * r1] + t.key[4 * r2], t);
  return out;
}

struct Counts {
  std::uint64_t half = 0;  // 2 per win, 1 per tie
  std::uint64_t n = 0;     // comparisons
  double equity() const { return static_cast<double>(half) * 0.5 / static_cast<double>(n); }
};

// Every opponent pair from the cards a complete board leaves unseen, valued
// once and shared by all the given holes. A pair that cannot make a flush
// has a value fixed by its two ranks, so such pairs are valued once per rank
// pair and counted by how many of them each hole leaves; only pairs that can
// make a flush are valued one by one. Counts stay exact integers. The
// values by rank pair depend on the board's ranks alone, so a caller may
// pass them in. One clone per vector width, picked when the program loads
// (not under the thread sanitizer, whose runtime is not up yet then).
SOLVE_CLONES_V4_V3
void river_counts(const CardCode* board, const std::array<CardCode, 2>* holes, int players, Counts* out,
                  const EvalTables& t, const RankPairValues* given = nullptr) {
  std::uint64_t dead = 0;
  int suit_count[4] = {0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    dead |= card_bit(board[i]);
    if (board[i] < 52) ++suit_count[board[i] & 3];
  }
  int flush_suit = -1;
  for (int s = 0; s < 4; ++s)
    if (suit_count[s] >= 3) flush_suit = s;
  const int on_board = flush_suit >= 0 ? suit_count[flush_suit] : 0;
  const PartialHand pb = partial_of(board, 5, t);
  HandValue hero[2];
  std::uint64_t hole_mask[2];
  for (int p = 0; p < players; ++p) {
    hero[p] = detail::value_of(detail::add_card(detail::add_card(pb, holes[p][0], t), holes[p][1], t), t);
    hole_mask[p] = card_bit(holes[p][0]) | card_bit(holes[p][1]);
    out[p] = {};
  }
  // Pairs that can make a flush: with 3 of the suit on board both cards of
  // the suit, with 4 at least one, with 5 every pair.
  auto value_pair = [&](CardCode x, CardCode y) {
    const HandValue v = detail::value_of(detail::add_card(detail::add_card(pb, x, t), y, t), t);
    const std::uint64_t pair = (1ull << x) | (1ull << y);
    for (int p = 0; p < players; ++p) {
      if (pair & hole_mask[p]) continue;
      out[p].half += half_points(hero[p], v);
      out[p].n += 1;
    }
  };
  const std::uint64_t live = ~dead & ((1ull << 52) - 1);
  if (on_board >= 3) {
    CardCode unseen[52];
    int u = 0;
    for (std::uint64_t m = live; m != 0; m &= m - 1) unseen[u++] = static_cast<CardCode>(std::countr_zero(m));
    if (on_board == 5) {
      for (int i = 0; i < u; ++i)
        for (int j = i + 1; j < u; ++j) value_pair(unseen[i], unseen[j]);
      return;
    }
    CardCode suited[13], plain[52];
    int ns = 0, np = 0;
    for (int i = 0; i < u; ++i) {
      if ((unseen[i] & 3) == flush_suit) {
        suited[ns++] = unseen[i];
      } else {
        plain[np++] = unseen[i];
      }
    }
    for (int i = 0; i < ns; ++i)
      for (int j = i + 1; j < ns; ++j) value_pair(suited[i], suited[j]);
    if (on_board == 4)
      for (int i = 0; i < ns; ++i)
        for (int j = 0; j < np; ++j) value_pair(suited[i], plain[j]);
  }

  // The other pairs by ranks: all pairs, less those of two cards of the
  // flush suit (3 on board), or only pairs without a card of it (4 on board).
  // With a[r] cards of rank r to pair, ranks r1 < r2 make a[r1] * a[r2]
  // pairs and rank r a[r] (a[r] - 1) / 2. The pairs of every unseen card are
  // counted once; each player then takes off the pairs of his hole cards.
  RankPairValues own;
  if (given == nullptr) own = rank_pair_values(pb, t);
  const auto& by_ranks = given != nullptr ? given->v : own.v;
  // a: the cards that pair by ranks; b (3 on board): the flush suit's cards, whose pairs come off.
  std::uint32_t a[13], b[13];
  for (int r = 0; r < 13; ++r) {
    const std::uint64_t ranks = (live >> (4 * r)) & 0xF;
    const auto suited = static_cast<std::uint32_t>(flush_suit >= 0 ? (ranks >> flush_suit) & 1 : 0);
    a[r] = static_cast<std::uint32_t>(std::popcount(ranks)) - (on_board == 4 ? suited : 0);
    b[r] = on_board == 3 ? suited : 0;
  }
  // 91 rank pairs, padded with empty ones to a whole number of vectors.
  constexpr int kRankPairs = 96;
  HandValue pair_value[kRankPairs] = {};
  std::uint32_t pair_count[kRankPairs] = {};
  std::uint64_t all_pairs = 0;
  for (int r1 = 0, i = 0; r1 < 13; ++r1) {
    for (int r2 = r1; r2 < 13; ++r2, ++i) {
      pair_value[i] = by_ranks[r1][r2];
      pair_count[i] = r1 == r2 ? (a[r1] * (a[r1] - (a[r1] > 0)) - b[r1] * (b[r1] - (b[r1] > 0))) / 2
                               : a[r1] * a[r2] - b[r1] * b[r2];
      all_pairs += pair_count[i];
    }
  }
  for (int p = 0; p < players; ++p) {
    const HandValue h = hero[p];
    std::uint32_t half = 0;  // below 2 * 1081
    for (int i = 0; i < kRankPairs; ++i) {
      const std::uint32_t c = pair_count[i];
      half += (c & (0u - (h > pair_value[i]))) + (c & (0u - (h >= pair_value[i])));
    }
    std::uint64_t count = all_pairs;
    // Taking one card of rank r out of x loses its pairs with the rest of x.
    std::uint32_t own_a[13], own_b[13];
    std::copy(a, a + 13, own_a);
    std::copy(b, b + 13, own_b);
    auto take_out = [&](std::uint32_t* x, int r, std::uint32_t& half_lost, std::uint64_t& pairs_lost) {
      --x[r];
      for (int r2 = 0; r2 < 13; ++r2) {
        half_lost += half_points(h, by_ranks[r][r2]) * x[r2];
        pairs_lost += x[r2];
      }
    };
    for (std::uint64_t hole = hole_mask[p] & ~dead; hole != 0; hole &= hole - 1) {
      const int c = std::countr_zero(hole);
      const bool suited = (c & 3) == flush_suit;
      if (on_board == 4 && suited) continue;
      std::uint32_t lost_half = 0, gained_half = 0;
      std::uint64_t lost_pairs = 0, gained_pairs = 0;
      take_out(own_a, c >> 2, lost_half, lost_pairs);
      if (on_board == 3 && suited) take_out(own_b, c >> 2, gained_half, gained_pairs);
      half = half - lost_half + gained_half;
      count = count - lost_pairs + gained_pairs;
    }
    out[p].half += half;
    out[p].n += count;
  }
}

// Turn equity: the river counts of every river card the hole leaves,
// added up (every river card weighs the same).
void turn_counts(const CardCode* board, const std::array<CardCode, 2>* holes, int players, Counts* out,
                 const EvalTables& t) {
  std::uint64_t dead = 0;
  for (int i = 0; i < 4; ++i) dead |= card_bit(board[i]);
  for (int p = 0; p < players; ++p) out[p] = {};
  // Rank-pair values by the river's rank, made when first needed.
  RankPairValues by_river_rank[13];
  bool made[13] = {};
  const PartialHand turn = partial_of(board, 4, t);
  for (int r = 0; r < 52; ++r) {
    if (dead & (1ull << r)) continue;
    const CardCode full[5] = {board[0], board[1], board[2], board[3], static_cast<CardCode>(r)};
    std::array<CardCode, 2> which[2];
    int index[2];
    int n = 0;
    for (int p = 0; p < players; ++p) {
      if (holes[p][0] == r || holes[p][1] == r) continue;
      which[n] = holes[p];
      index[n++] = p;
    }
    if (n == 0) continue;
    if (!made[r >> 2]) {
      by_river_rank[r >> 2] = rank_pair_values(detail::add_card(turn, static_cast<CardCode>(r), t), t);
      made[r >> 2] = true;
    }
    Counts c[2];
    river_counts(full, which, n, c, t, &by_river_rank[r >> 2]);
    for (int k = 0; k < n; ++k) {
      out[index[k]].half += c[k].half;
      out[index[k]].n += c[k].n;
    }
  }
}

Counts flop_counts(const CardCode* flop, const std::array<CardCode, 2>& hole, int runouts, std::uint64_t& stream,
                   const EvalTables& t) {
  const std::uint64_t dead = card_bit(flop[0]) | card_bit(flop[1]) | card_bit(flop[2]) | card_bit(hole[0]) |
                             card_bit(hole[1]);
  CardCode list[52];
  int n = 0;
  for (int c = 0; c < 52; ++c)
    if (!(dead & (1ull << c))) list[n++] = static_cast<CardCode>(c);
  const std::uint64_t n0 = static_cast<std::uint64_t>(n), n1 = n0 - 1;
  Counts out;
  for (int r = 0; r < runouts; ++r) {
    const std::uint64_t x = splitmix64_next(stream);
    std::swap(list[0], list[x % n0]);
    const std::uint64_t y = splitmix64_next(stream);
    std::swap(list[1], list[(y % n1) + 1]);
    // The opponent pairs are every pair of the list past its first two
    // cards: the river count of the runout's full board.
    const CardCode board[5] = {flop[0], flop[1], flop[2], list[0], list[1]};
    Counts c;
    river_counts(board, &hole, 1, &c, t);
    out.half += c.half;
    out.n += c.n;
  }
  return out;
}

constexpr int kFlopRunouts = 24;

struct Shuffled {
  std::array<CardCode, 2> hole0, hole1;
  std::array<CardCode, 5> board;
};

Shuffled shuffle_deal(std::uint64_t& stream) {
  CardCode deck[52];
  for (int i = 0; i < 52; ++i) deck[i] = static_cast<CardCode>(i);
  for (int i = 51; i >= 43; --i) {
    const std::uint64_t x = splitmix64_next(stream);
    std::swap(deck[i], deck[x % static_cast<std::uint64_t>(i + 1)]);
  }
  return {{deck[43], deck[44]}, {deck[45], deck[46]}, {deck[47], deck[48], deck[49], deck[50], deck[51]}};
}

std::uint8_t showdown_of(const Shuffled& s) {
  const CardCode h0[7] = {s.hole0[0], s.hole0[1], s.board[0], s.board[1], s.board[2], s.board[3], s.board[4]};
  const CardCode h1[7] = {s.hole1[0], s.hole1[1], s.board[0], s.board[1], s.board[2], s.board[3], s.board[4]};
  const HandValue v0 = evaluate_seven_cards(h0), v1 = evaluate_seven_cards(h1);
  return v0 > v1 ? 1 : v0 < v1 ? 0 : 2;
}

DealRecord record_of(const Shuffled& s) {
  DealRecord d;
  d.hole0 = s.hole0;
  d.hole1 = s.hole1;
  d.board = s.board;
  d.showdown = showdown_of(s);
  return d;
}

// One deal with both players' equities computed together.
DealRecord sample_deal_shared(std::uint64_t& stream, StreetScope scope, std::uint64_t buckets, const EvalTables& t) {
  const Shuffled s = shuffle_deal(stream);
  DealRecord d = record_of(s);
  const std::array<CardCode, 2> holes[2] = {s.hole0, s.hole1};
  int street = 0;
  if (scope == StreetScope::FlopTurnRiver) {
    const Counts f0 = flop_counts(s.board.data(), s.hole0, kFlopRunouts, stream, t);
    const Counts f1 = flop_counts(s.board.data(), s.hole1, kFlopRunouts, stream, t);
    d.buckets0[street] = bucket_of_equity(f0.equity(), buckets);
    d.buckets1[street] = bucket_of_equity(f1.equity(), buckets);
    ++street;
  }
  if (scope != StreetScope::River) {
    Counts c[2];
    turn_counts(s.board.data(), holes, 2, c, t);
    d.buckets0[street] = bucket_of_equity(c[0].equity(), buckets);
    d.buckets1[street] = bucket_of_equity(c[1].equity(), buckets);
    ++street;
  }
  Counts c[2];
  river_counts(s.board.data(), holes, 2, c, t);
  d.buckets0[street] = bucket_of_equity(c[0].equity(), buckets);
  d.buckets1[street] = bucket_of_equity(c[1].equity(), buckets);
  return d;
}

}  // namespace

int scope_streets(StreetScope scope) {
  return scope == StreetScope::River ? 1 : scope == StreetScope::TurnRiver ? 2 : 3;
}

std::uint64_t draws_per_deal(StreetScope scope) {
  return 9 + (scope == StreetScope::FlopTurnRiver ? 2u * 2u * kFlopRunouts : 0u);
}

double compute_river_equity(const std::array<CardCode, 5>& board, const std::array<CardCode, 2>& hole) {
  Counts c;
  river_counts(board.data(), &hole, 1, &c, detail::eval_tables());
  return c.equity();
}

double compute_turn_equity(const std::array<CardCode, 4>& board, const std::array<CardCode, 2>& hole) {
  Counts c;
  turn_counts(board.data(), &hole, 1, &c, detail::eval_tables());
  return c.equity();
}

double compute_flop_equity(const std::array<CardCode, 3>& flop, const std::array<CardCode, 2>& hole, int runouts,
                           std::uint64_t& stream) {
  return flop_counts(flop.data(), hole, runouts, stream, detail::eval_tables()).equity();
}

std::uint8_t bucket_of_equity(double equity, std::uint64_t buckets) {
  const double f = std::floor(equity * static_cast<double>(buckets));
  std::uint64_t b = 0;
  if (f >= 255.0) {
    b = 255;
  } else if (f > 0.0) {
    b = static_cast<std::uint64_t>(f);
  }
  if (buckets > 0 && b > buckets - 1) b = buckets - 1;
  return static_cast<std::uint8_t>(b);
}

DealRecord sample_deal(std::uint64_t& stream, StreetScope scope, std::uint64_t buckets) {
  const Shuffled s = shuffle_deal(stream);
  DealRecord d = record_of(s);
  const std::array<CardCode, 3> flop = {s.board[0], s.board[1], s.board[2]};
  const std::array<CardCode, 4> turn = {s.board[0], s.board[1], s.board[2], s.board[3]};
  int street = 0;
  if (scope == StreetScope::FlopTurnRiver) {
    const double e0 = compute_flop_equity(flop, s.hole0, kFlopRunouts, stream);
    const double e1 = compute_flop_equity(flop, s.hole1, kFlopRunouts, stream);
    d.buckets0[street] = bucket_of_equity(e0, buckets);
    d.buckets1[street] = bucket_of_equity(e1, buckets);
    ++street;
  }
  if (scope != StreetScope::River) {
    d.buckets0[street] = bucket_of_equity(compute_turn_equity(turn, s.hole0), buckets);
    d.buckets1[street] = bucket_of_equity(compute_turn_equity(turn, s.hole1), buckets);
    ++street;
  }
  d.buckets0[street] = bucket_of_equity(compute_river_equity(s.board, s.hole0), buckets);
  d.buckets1[street] = bucket_of_equity(compute_river_equity(s.board, s.hole1), buckets);
  return d;
}

std::vector<DealRecord> sample_deals(std::uint64_t seed, StreetScope scope, std::uint64_t buckets, std::uint64_t count,
                                     unsigned threads) {
  std::vector<DealRecord> deals(count);
  const EvalTables& t = detail::eval_tables();
  const std::uint64_t start = new_deal_rng(seed);
  // The stream state after n draws is start + n * gamma.
  const std::uint64_t step = draws_per_deal(scope) * kSplitMixGamma;
  const std::uint64_t chunk = scope == StreetScope::River ? 256 : scope == StreetScope::TurnRiver ? 16 : 8;
  const std::uint64_t chunks = (count + chunk - 1) / chunk;
  const unsigned workers = static_cast<unsigned>(std::clamp<std::uint64_t>(chunks, 1, std::max(1u, threads)));
  std::atomic<std::uint64_t> next{0};
  detail::run_workers(workers, [&](unsigned) {
    for (std::uint64_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
      const std::uint64_t end = std::min(count, (c + 1) * chunk);
      for (std::uint64_t i = c * chunk; i < end; ++i) {
        std::uint64_t stream = start + i * step;
        deals[i] = sample_deal_shared(stream, scope, buckets, t);
      }
    }
  });
  return deals;
}

}  // namespace solve
