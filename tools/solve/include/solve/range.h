#pragma once
// The 169 preflop hand classes on a 13 x 13 grid over "AKQJT98765432", range
// weights per class, preset ranges and the equity of one hand against a range.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "solve/evaluator.h"

namespace solve {

// Row r, column c: the pair on the diagonal, suited above it (r < c), offsuit below.
struct HandClassCell {
  std::string name;  // "AA", "AKs", "AKo"
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// One weight 0..1 per class, in class-index order (13 * row + col).
using RangeWeights = std::array<double, 169>;

// One concrete holding of a range: the class weight, the bits of its two card codes, the codes.
struct ComboEntry {
  double weight = 0.0;
  std::uint64_t mask = 0;
  CardCode a = 0;
  CardCode b = 0;
};

struct ChenScore {
  double score = 0.0;
  std::size_t index = 0;
};

std::vector<HandClassCell> list_hand_classes();

// Sum over the classes of combinations (6 pair, 4 suited, 12 offsuit) x weight.
double weighted_combo_count(const RangeWeights& weights);

// Sets weights[index] to value clamped to 0..1, NaN as 0; an index of 169 or
// more is ignored.
void set_cell_weight(RangeWeights& weights, std::size_t index, double value);

// "tight", "premium" or "any-two" (case-sensitive); nothing for any other name.
std::optional<RangeWeights> lookup_preset_range(std::string_view name);

// Each class's preflop score with its class index, in class order.
std::vector<ChenScore> compute_chen_scores(const std::vector<HandClassCell>& classes);

// The holdings of every class with weight > 0, in class order.
std::vector<ComboEntry> build_combo_entries(const RangeWeights& weights);

// The hero's showdown equity (a tie counts half) against the range on a board
// of 0 to 5 cards: exact over every completion up to 500,000 of them, else
// 100,000 samples seeded from the cards. No holdings gives 0.5; so do cards
// outside the contract (a code of 52 or more, a repeated card, more than 5
// board cards), which callers never pass.
double compute_equity_vs_range(const std::array<CardCode, 2>& hero, std::span<const CardCode> board,
                               const RangeWeights& weights);

// The same, with an explicit number of threads (1 runs on the calling thread
// only); the result does not depend on it.
double compute_equity_vs_range(const std::array<CardCode, 2>& hero, std::span<const CardCode> board,
                               const RangeWeights& weights, unsigned threads);

}  // namespace solve
