/*
 * Checks the 13 by 13 grid of starting hands: its names, its weights, the card pairs it expands
 * into and the equity computed from it. The 169 weights link the tests: presets fill them, single
 * cells are set by index, and combo counts, entry lists and equities read them, so the cell order
 * matters throughout. The last test holds the equity routine to a separate reference, with exact
 * equality on one and four threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solve-reference/reference.h"
#include "solve/range.h"

// A cell's index is 13 * row + column. Suited hands lie right of the diagonal and offsuit ones
// left of it: 32s is 11 * 13 + 12 = 155, 32o is 12 * 13 + 11 = 167.
TEST(Range, HandClassGrid) {
  const auto cells = solve::list_hand_classes();
  ASSERT_EQ(cells.size(), 169u);
  struct Case {
    std::size_t index;
    const char* name;
    unsigned row, col;
  } cases[] = {{0, "AA", 0, 0}, {1, "AKs", 0, 1}, {13, "AKo", 1, 0}, {168, "22", 12, 12}, {155, "32s", 11, 12},
               {167, "32o", 12, 11}};
  for (const auto& c : cases) {
    EXPECT_EQ(cells[c.index].name, c.name);
    EXPECT_EQ(cells[c.index].row, c.row);
    EXPECT_EQ(cells[c.index].col, c.col);
  }
}

// A pair counts 6 combos, a suited class 4 and an offsuit one 12, so any-two is 13 * 6 + 78 * 4 +
// 78 * 12 = 1326. The 25 classes of tight are 7 pairs, 14 suited and 4 offsuit: 42 + 56 + 48 =
// 146.
TEST(Range, PresetsAndCombos) {
  struct Case {
    const char* name;
    double combos;
  } cases[] = {{"any-two", 1326}, {"premium", 126}, {"tight", 146}};
  for (const auto& c : cases) {
    const auto w = solve::lookup_preset_range(c.name);
    ASSERT_TRUE(w.has_value()) << c.name;
    EXPECT_EQ(solve::weighted_combo_count(*w), c.combos) << c.name;
  }
  for (const char* bad : {"Tight", "", "PREMIUM", "any two"}) EXPECT_FALSE(solve::lookup_preset_range(bad)) << bad;

  const auto cells = solve::list_hand_classes();
  auto scores = solve::compute_chen_scores(cells);
  // Equal scores fall back to the grid index, which decides who makes the cut at 25.
  std::stable_sort(scores.begin(), scores.end(), [](auto& a, auto& b) {
    return a.score != b.score ? a.score > b.score : a.index < b.index;
  });
  const std::vector<std::string> want = {"AA",  "KK",  "QQ",  "AKs", "JJ",  "AQs", "AJs", "AKo", "KQs",
                                         "TT",  "KJs", "AQo", "QJs", "JTs", "99",  "ATs", "KTs", "KQo",
                                         "QTs", "AJo", "T9s", "88",  "98s", "A9s", "A8s", "A7s"};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(cells[scores[i].index].name, want[i]) << i;
  const auto tight = *solve::lookup_preset_range("tight");
  for (std::size_t i = 0; i < 25; ++i) EXPECT_EQ(tight[scores[i].index], 1.0) << want[i];
  EXPECT_EQ(tight[scores[25].index], 0.0);  // A7s scores 7 too but comes 26th
}

TEST(Range, SetCellWeight) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::size_t index;
    double value;
    double stored;
  } cases[] = {{3, 1.7, 1.0},  {4, -0.2, 0.0}, {5, 0.37, 0.37}, {6, std::nan(""), 0.0},
               {7, -std::nan(""), 0.0}, {8, inf, 1.0}, {9, -inf, 0.0}};
  solve::RangeWeights w{};
  // None of the expected values is 0.5, so a call that left its cell alone would show.
  w.fill(0.5);
  for (const auto& c : cases) {
    solve::set_cell_weight(w, c.index, c.value);
    EXPECT_EQ(w[c.index], c.stored) << c.index;
  }
  const solve::RangeWeights before = w;
  solve::set_cell_weight(w, 169, 0.5);
  EXPECT_EQ(w, before);
  // Every weight a number, so the count is too.
  solve::RangeWeights suited{};
  for (const auto& c : cases) solve::set_cell_weight(suited, c.index, c.value);
  // Cells 3, 5 and 8 are suited, at 4 combos each, and the other four hold 0.
  EXPECT_EQ(solve::weighted_combo_count(suited), 4 * 1.0 + 4 * 0.37 + 4 * 1.0);
}

TEST(Range, ComboEntries) {
  solve::RangeWeights w{};
  w[0] = 1.0;    // AA
  w[1] = 0.5;    // AKs
  w[13] = 0.25;  // AKo
  const auto e = solve::build_combo_entries(w);
  // Entries come in cell order: 0 to 5 are AA, 6 to 9 AKs, 10 to 21 AKo. Aces are cards 48 to 51
  // and kings 44 to 47, four suits per rank, so 48 with 44 is suited and 48 with 45 is not.
  ASSERT_EQ(e.size(), 6u + 4u + 12u);
  EXPECT_EQ(e[0].a, 48);
  EXPECT_EQ(e[0].b, 49);
  EXPECT_EQ(e[6].a, 48);
  EXPECT_EQ(e[6].b, 44);
  EXPECT_EQ(e[10].a, 48);
  EXPECT_EQ(e[10].b, 45);
  EXPECT_EQ(e[11].b, 46);
  EXPECT_EQ(e[21].weight, 0.25);
  EXPECT_EQ(e[21].mask, (1ull << 51) | (1ull << 46));
}

TEST(Range, EquityEdgeCases) {
  const solve::RangeWeights none{};
  EXPECT_EQ(solve::compute_equity_vs_range({48, 49}, {}, none), 0.5);
  // AA against AA only: close to a coin flip of ties.
  solve::RangeWeights aa{};
  aa[0] = 1.0;
  // The hero holds two aces, which leaves 50 and 51 as the only opposing pair.
  const double e = solve::compute_equity_vs_range({48, 49}, {}, aa);
  EXPECT_NEAR(e, 0.5, 0.03);
  EXPECT_EQ(solve::compute_equity_vs_range({48, 49}, {}, aa), e);
  // Cards outside the contract.
  const auto any = *solve::lookup_preset_range("any-two");
  EXPECT_EQ(solve::compute_equity_vs_range({48, 48}, {}, any), 0.5);
  EXPECT_EQ(solve::compute_equity_vs_range({48, 60}, {}, any), 0.5);
}

// Exact and sampled paths against the step-by-step routine, for several
// thread counts.
TEST(Range, EquityMatchesReference) {
  solve::RangeWeights custom{};
  for (std::size_t i = 0; i < 169; i += 3) custom[i] = 0.37;
  // Overwrites some cells of the loop above: 15 ends at 1.0, while 2 is in neither loop and stays
  // 0.
  for (std::size_t i = 1; i < 169; i += 7) custom[i] = 1.0;
  // Equal weights whose running sums round.
  solve::RangeWeights tenths{};
  for (std::size_t i = 0; i < 169; i += 2) tenths[i] = 0.1;
  // One holding left, missed by many boards.
  solve::RangeWeights aces{};
  aces[0] = 1.0;
  struct Case {
    std::array<solve::CardCode, 2> hero;
    std::vector<solve::CardCode> board;
    solve::RangeWeights w;
  } cases[] = {
      {{48, 45}, {}, *solve::lookup_preset_range("any-two")},
      {{20, 21}, {}, *solve::lookup_preset_range("premium")},
      {{7, 30}, {}, custom},
      {{3, 44}, {}, tenths},
      {{48, 49}, {}, aces},
      {{48, 45}, {0, 17, 33}, custom},
      {{48, 45}, {0, 17, 33, 50}, *solve::lookup_preset_range("tight")},
      {{48, 45}, {0, 17, 33, 50, 9}, *solve::lookup_preset_range("any-two")},
  };
  for (const auto& c : cases) {
    const double want = solveref::equity_vs_range(c.hero, c.board, c.w);
    for (unsigned threads : {1u, 4u})
      EXPECT_EQ(solve::compute_equity_vs_range(c.hero, c.board, c.w, threads), want) << c.board.size();
  }
}
