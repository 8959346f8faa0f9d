// Values computed outside this code base, by an independent implementation of
// the rules. The reference-agreement suite shares pieces with the engine (the
// history replay, the evaluator, the id builder...); these pin the engine to
// numbers that depend on none of them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "solve/deals.h"
#include "solve/workbench.h"
#include "unit/solve/card_text.h"

using solve::CardCode;
using solve::StreetScope;
using solvetest::card;

namespace {

std::array<CardCode, 2> hole(const char* a, const char* b) { return {card(a), card(b)}; }

std::array<CardCode, 5> board(std::array<const char*, 5> t) {
  std::array<CardCode, 5> out{};
  for (std::size_t i = 0; i < 5; ++i) out[i] = card(t[i]);
  return out;
}

}  // namespace

TEST(Golden, DealStreamOfSeed42) {
  std::uint64_t state = solve::new_deal_rng(42);
  EXPECT_EQ(state, 0xbdd732262feb6e95ull);
  EXPECT_EQ(solve::splitmix64_next(state), 0x57e1faba65107204ull);
  // Each draw adds the SplitMix64 increment to the state, modulo 2^64, and returns a mix of the
  // sum. The state therefore moves by a fixed step and differs from the value returned.
  EXPECT_EQ(state, 0x5c0eabdfaf35eaaaull);
}

TEST(Golden, RiverDealsOfSeed42With25Buckets) {
  struct Want {
    std::array<CardCode, 2> hole0, hole1;
    std::array<CardCode, 5> board;
    unsigned bucket0, bucket1, showdown;
  };
  // The buckets agree with the equities pinned in the next test: 0.8373... * 25 = 20.9 gives 20,
  // and 0.4469... * 25 = 11.2 gives 11. In the second deal player 1 wins with two pair, hence
  // showdown 0.
  const Want want[] = {
      {hole("Qc", "4c"), hole("6d", "Kh"), board({"Qh", "7d", "2d", "Ac", "As"}), 20, 11, 1},
      {hole("2h", "Jh"), hole("2s", "3c"), board({"9s", "Th", "3s", "9c", "As"}), 5, 13, 0},
  };
  const auto deals = solve::sample_deals(42, StreetScope::River, 25, 2, 1);
  ASSERT_EQ(deals.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& d = deals[i];
    const auto& w = want[i];
    EXPECT_EQ(d.hole0, w.hole0) << "deal " << i;
    EXPECT_EQ(d.hole1, w.hole1) << "deal " << i;
    EXPECT_EQ(d.board, w.board) << "deal " << i;
    EXPECT_EQ(d.buckets0[0], w.bucket0) << "deal " << i;
    EXPECT_EQ(d.buckets1[0], w.bucket1) << "deal " << i;
    EXPECT_EQ(d.showdown, w.showdown) << "deal " << i;
  }
}

TEST(Golden, RiverEquityAgainstARandomHand) {
  // With seven cards known, the opponent has 45 * 44 / 2 = 990 possible holdings, and a tie counts
  // one half. The first equity is 829 / 990 and the second 442.5 / 990.
  struct Case {
    std::array<CardCode, 2> hole;
    std::array<CardCode, 5> board;
    double equity;
  } cases[] = {
      {hole("Qc", "4c"), board({"Qh", "7d", "2d", "Ac", "As"}), 0.8373737373737373},
      {hole("6d", "Kh"), board({"Qh", "7d", "2d", "Ac", "As"}), 0.44696969696969696},
      {hole("As", "Ah"), board({"Kd", "7c", "2s", "9h", "4d"}), 0.8934343434343435},
  };
  for (const auto& c : cases) EXPECT_EQ(solve::compute_river_equity(c.board, c.hole), c.equity) << c.equity;
}

TEST(Golden, ResultIds) {
  // The readable part of an id names the street, the bucket count and the algorithm. The untrained
  // cases pin the id without the cost of a solve.
  struct Case {
    const char* what;
    solve::WorkbenchSpec spec;
    const char* id;
    double exploitability;  // checked when not negative
  };
  solve::WorkbenchSpec untrained;  // river, 25 buckets, 5,000 deals, ES-DCFR
  untrained.iters = 0;
  solve::WorkbenchSpec locked = untrained;
  locked.algo_es = false;
  locked.buckets = 20;
  // Locks player 1 at one key with three weights. They sum to 4, so they are not given as
  // probabilities.
  locked.nodelock = solve::NodeLockSpec{1, {{"P1:Rb3", {1, 1, 2}}}};
  const solve::WorkbenchSpec page_default;  // the page's start values: 200,000 iterations
  const Case cases[] = {
      {"untrained ES-DCFR", untrained, "wb-river25-esdcfr-44136fa355b3", -1},
      {"untrained CFR+ with a lock", locked, "wb-river20-cfrp-0a914e661e8c", -1},
      {"the page's default solve", page_default, "wb-river25-esdcfr-170b7687e259", 0.10785650852068547},
  };
  for (const auto& c : cases) {
    // Every case gets fresh progress and options, so nothing carries over from the solve before
    // it.
    solve::SolveProgress progress{0};
    solve::SolveOptions options;
    options.threads = 2;  // the block count decides the id
    const auto out = solve::solve_workbench(c.spec, progress, options);
    ASSERT_TRUE(out.result) << c.what << ": " << out.error;
    EXPECT_EQ(out.result->id, c.id) << c.what;
    if (c.exploitability >= 0) {
      // Compared without a tolerance, so even a change in the order of floating-point sums can
      // fail this case.
      EXPECT_EQ(out.result->exploitability, c.exploitability) << c.what;
    }
  }
}
