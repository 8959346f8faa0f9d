// Deal sampling and the river, turn and flop equities behind the buckets.
// Equities are counted in half points (2 per win, 1 per tie), which is exact,
// so the routines may share evaluations between players and run deals in
// parallel without changing a bit.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "eval_tables.h"
#include "parallel.h"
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

struct Counts {
  std::uint64_t half = 0;  // 2 per win, 1 per tie
  std::uint64_t n = 0;     // comparisons
  double equity() const { return static_cast<double>(half) * 0.5 / static_cast<double>(n); }
};

// Every opponent pair from the cards a complete board leaves unseen, valued
// once and shared by all the given holes.
void river_counts(const CardCode* board, const std::array<CardCode, 2>* holes, int players, Counts* out,
                  const EvalTables& t) {
  std::uint64_t dead = 0;
  for (int i = 0; i < 5; ++i) dead |= card_bit(board[i]);
  CardCode unseen[52];
  int u = 0;
  for (int c = 0; c < 52; ++c)
    if (!(dead & (1ull << c))) unseen[u++] = static_cast<CardCode>(c);
  const PartialHand pb = partial_of(board, 5, t);
  HandValue hero[2];
  std::uint64_t hole_mask[2];
  for (int p = 0; p < players; ++p) {
    hero[p] = detail::value_of(detail::add_card(detail::add_card(pb, holes[p][0], t), holes[p][1], t), t);
    hole_mask[p] = card_bit(holes[p][0]) | card_bit(holes[p][1]);
    out[p] = {};
  }
  for (int i = 0; i < u; ++i) {
    const PartialHand pi = detail::add_card(pb, unseen[i], t);
    for (int j = i + 1; j < u; ++j) {
      const HandValue v = detail::value_of(detail::add_card(pi, unseen[j], t), t);
      const std::uint64_t pair = (1ull << unseen[i]) | (1ull << unseen[j]);
      for (int p = 0; p < players; ++p) {
        if (pair & hole_mask[p]) continue;
        out[p].half += half_points(hero[p], v);
        out[p].n += 1;
      }
    }
  }
}

// Turn equity: each unordered triple of unseen cards is one river card plus
// an opponent pair in three ways, and the opponent's seven cards are the same
// in all three, so each triple is valued once.
void turn_counts(const CardCode* board, const std::array<CardCode, 2>* holes, int players, Counts* out,
                 const EvalTables& t) {
  std::uint64_t dead = 0;
  for (int i = 0; i < 4; ++i) dead |= card_bit(board[i]);
  CardCode unseen[52];
  int u = 0;
  for (int c = 0; c < 52; ++c)
    if (!(dead & (1ull << c))) unseen[u++] = static_cast<CardCode>(c);
  const PartialHand pb = partial_of(board, 4, t);
  HandValue hero[2][52];
  std::uint64_t hole_mask[2];
  for (int p = 0; p < players; ++p) {
    const PartialHand ph = detail::add_card(detail::add_card(pb, holes[p][0], t), holes[p][1], t);
    hole_mask[p] = card_bit(holes[p][0]) | card_bit(holes[p][1]);
    for (int i = 0; i < u; ++i) hero[p][i] = detail::value_of(detail::add_card(ph, unseen[i], t), t);
    out[p] = {};
  }
  for (int i = 0; i < u; ++i) {
    const PartialHand pi = detail::add_card(pb, unseen[i], t);
    for (int j = i + 1; j < u; ++j) {
      const PartialHand pj = detail::add_card(pi, unseen[j], t);
      for (int k = j + 1; k < u; ++k) {
        const HandValue v = detail::value_of(detail::add_card(pj, unseen[k], t), t);
        const std::uint64_t triple = (1ull << unseen[i]) | (1ull << unseen[j]) | (1ull << unseen[k]);
        for (int p = 0; p < players; ++p) {
          if (triple & hole_mask[p]) continue;
          out[p].half += half_points(hero[p][i], v) + half_points(hero[p][j], v) + half_points(hero[p][k], v);
          out[p].n += 3;
        }
      }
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
  const PartialHand pf = partial_of(flop, 3, t);
  Counts out;
  for (int r = 0; r < runouts; ++r) {
    const std::uint64_t x = splitmix64_next(stream);
    std::swap(list[0], list[x % n0]);
    const std::uint64_t y = splitmix64_next(stream);
    std::swap(list[1], list[(y % n1) + 1]);
    const PartialHand p5 = detail::add_card(detail::add_card(pf, list[0], t), list[1], t);
    const HandValue hero = detail::value_of(detail::add_card(detail::add_card(p5, hole[0], t), hole[1], t), t);
    for (int i = 2; i < n; ++i) {
      const PartialHand pi = detail::add_card(p5, list[i], t);
      for (int j = i + 1; j < n; ++j) {
        out.half += half_points(hero, detail::value_of(detail::add_card(pi, list[j], t), t));
        out.n += 1;
      }
    }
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
