/*
 * Checks the dealing code: its random stream, the equity computations, the mapping from equity to
 * bucket, and whole sampled deals. Most expected values come from the solveref functions, run on
 * the same seeds and cards. Comparisons are exact, even on doubles, so both sides must round alike
 * and consume the random stream alike.
 */
#include <gtest/gtest.h>

#include <set>

#include "solve-reference/reference.h"
#include "solve/deals.h"

using solve::StreetScope;

TEST(Deals, SplitMix64) {
  // Published SplitMix64 output for state 0.
  std::uint64_t s = 0;
  EXPECT_EQ(solve::splitmix64_next(s), 0xe220a8397b1dcdafull);
  EXPECT_EQ(solve::splitmix64_next(s), 0x6e789e6aa1b965f4ull);
  // Seed 0 does not start the stream at state 0 but at the mixed increment.
  EXPECT_EQ(solve::new_deal_rng(0), solve::splitmix64_mix(solve::kSplitMixGamma));
}

TEST(Deals, BucketOfEquity) {
  struct Case {
    double e;
    std::uint64_t b;
    unsigned want;
  } cases[] = {{0.7, 1, 0}, {1.0, 10, 9}, {0.0, 10, 0}, {0.35, 10, 3}, {1.0, 255, 254},
               {0.999, 255, 254}, {-0.5, 10, 0}, {0.5, 1000, 255}};
  for (const auto& c : cases) EXPECT_EQ(solve::bucket_of_equity(c.e, c.b), c.want) << c.e << " " << c.b;
}

TEST(Deals, EquitiesMatchReference) {
  std::uint64_t stream = solve::new_deal_rng(99);
  for (int i = 0; i < 6; ++i) {
    const auto d = solve::sample_deal(stream, StreetScope::River, 10);
    const std::array<solve::CardCode, 4> turn = {d.board[0], d.board[1], d.board[2], d.board[3]};
    const std::array<solve::CardCode, 3> flop = {d.board[0], d.board[1], d.board[2]};
    EXPECT_EQ(solve::compute_river_equity(d.board, d.hole0), solveref::river_equity(d.board, d.hole0));
    EXPECT_EQ(solve::compute_turn_equity(turn, d.hole1), solveref::turn_equity(turn, d.hole1));
    // Flop equity draws from a random state. Two equal copies must end equal as well, or later
    // deals on the stream would drift apart.
    std::uint64_t a = 1234 + i, b = 1234 + i;
    EXPECT_EQ(solve::compute_flop_equity(flop, d.hole0, 24, a), solveref::flop_equity(flop, d.hole0, 24, b));
    EXPECT_EQ(a, b);
  }
  // A royal flush on the board: every holding ties.
  const std::array<solve::CardCode, 5> royal = {48, 44, 40, 36, 32};
  // A tie counts one half. Codes are 4 * rank + suit, so {0, 1} is a pair of twos.
  EXPECT_EQ(solve::compute_river_equity(royal, {0, 1}), 0.5);
}

// Boards with 0 to 5 cards of one suit, paired boards, and holes in and out of
// the suit, against the step-by-step count.
TEST(Deals, RiverEquityOnSuitedBoards) {
  auto c = [](int rank, int suit) { return static_cast<solve::CardCode>(4 * rank + suit); };
  const std::array<solve::CardCode, 5> boards[] = {
      {c(12, 0), c(7, 1), c(3, 2), c(9, 3), c(0, 0)},   // rainbow-ish
      {c(12, 0), c(7, 0), c(3, 0), c(9, 3), c(0, 1)},   // three spades
      {c(12, 0), c(7, 0), c(3, 0), c(9, 0), c(0, 1)},   // four spades
      {c(12, 0), c(7, 0), c(3, 0), c(9, 0), c(1, 0)},   // five spades
      {c(8, 0), c(9, 0), c(10, 0), c(11, 0), c(12, 0)}, // royal flush
      {c(5, 0), c(5, 1), c(5, 2), c(9, 0), c(9, 1)},    // full house on board
      {c(0, 2), c(1, 2), c(2, 2), c(3, 1), c(12, 3)},   // wheel, three diamonds
  };
  const std::array<solve::CardCode, 2> holes[] = {{c(11, 0), c(10, 0)}, {c(11, 1), c(10, 2)}, {c(4, 0), c(6, 2)},
                                                  {c(5, 3), c(2, 0)},   {c(6, 0), c(6, 3)},
                                                  {c(10, 1), c(10, 2)}};
  for (const auto& b : boards)
    for (const auto& h : holes) {
      bool clash = false;
      for (auto x : b) clash = clash || x == h[0] || x == h[1];
      // A hole card already on the board is an impossible deal, such as the suited king and queen
      // on the royal flush board.
      if (clash) continue;
      EXPECT_EQ(solve::compute_river_equity(b, h), solveref::river_equity(b, h));
    }
}

TEST(Deals, SampleMatchesReferenceForEveryScope) {
  struct Case {
    StreetScope scope;
    std::uint64_t count;
  } cases[] = {{StreetScope::River, 40}, {StreetScope::TurnRiver, 12}, {StreetScope::FlopTurnRiver, 6}};
  for (const auto& c : cases) {
    const auto want = solveref::sample_deals(7, c.scope, 20, c.count);
    // The thread count must not change the deals or their order.
    for (unsigned threads : {1u, 3u}) EXPECT_EQ(solve::sample_deals(7, c.scope, 20, c.count, threads), want);
    std::uint64_t stream = solve::new_deal_rng(7);
    // Drawing one by one from a single stream must give the same list as the batch call.
    for (std::uint64_t i = 0; i < c.count; ++i) EXPECT_EQ(solve::sample_deal(stream, c.scope, 20), want[i]);
  }
}

TEST(Deals, ScopesShareTheirFirstDraws) {
  const auto river = solve::sample_deals(42, StreetScope::River, 10, 20, 2);
  const auto turn = solve::sample_deals(42, StreetScope::TurnRiver, 10, 20, 2);
  const auto ftr = solve::sample_deals(42, StreetScope::FlopTurnRiver, 10, 20, 2);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(river[i].board, turn[i].board);
    EXPECT_EQ(river[i].hole0, turn[i].hole0);
    EXPECT_EQ(river[i].hole1, turn[i].hole1);
    std::set<int> cards(river[i].board.begin(), river[i].board.end());
    cards.insert(river[i].hole0.begin(), river[i].hole0.end());
    cards.insert(river[i].hole1.begin(), river[i].hole1.end());
    // Five board cards and two holes of two make nine, so a smaller set means a card was dealt
    // twice.
    EXPECT_EQ(cards.size(), 9u);
  }
  // Flop equity consumes extra draws after the cards are dealt, so only the first deal is sure to
  // match the other scopes.
  EXPECT_EQ(ftr[0].board, turn[0].board);
  int differ = 0;
  for (int i = 1; i < 20; ++i) differ += ftr[i].board != turn[i].board;
  // Of the 19 later boards, one may coincide by chance.
  EXPECT_GE(differ, 18);
}

TEST(Deals, BucketsFollowEquity) {
  const auto deals = solve::sample_deals(5, StreetScope::River, 1, 30, 2);
  // With a single bucket the only index is 0, whatever the equity.
  for (const auto& d : deals) EXPECT_EQ(d.buckets0[0] + d.buckets1[0], 0);
}
