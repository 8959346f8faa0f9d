// Hand classes, preset ranges and combination counts.
#include <algorithm>
#include <cmath>

#include "solve/range.h"

namespace solve {
namespace {

// Works on a 13 by 13 grid of hand classes stored row by row, index 13 * row + column, with aces
// in row and column 0. The diagonal holds pairs, the cells above it suited hands and those below
// it offsuit ones. Presets fill such a grid with weights, one of them by ranking the classes by
// score, and build_combo_entries expands the cells of positive weight into concrete two-card
// hands.
constexpr const char* kRanks = "AKQJT98765432";

}  // namespace

std::vector<HandClassCell> list_hand_classes() {
  std::vector<HandClassCell> cells;
  cells.reserve(169);
  for (std::uint32_t r = 0; r < 13; ++r) {
    for (std::uint32_t c = 0; c < 13; ++c) {
      const char hi = kRanks[std::min(r, c)], lo = kRanks[std::max(r, c)];
      std::string name{hi, lo};
      if (r < c) name += 's';
      if (r > c) name += 'o';
      cells.push_back({std::move(name), r, c});
    }
  }
  return cells;
}

// A pair has 6 suit combinations, a suited hand 4 and an offsuit hand 12, so full weights give 13
// * 6 + 78 * 4 + 78 * 12 = 1326. build_combo_entries must emit the same numbers per cell.
double weighted_combo_count(const RangeWeights& weights) {
  double total = 0.0;
  for (std::size_t i = 0; i < 169; ++i) {
    const std::size_t r = i / 13, c = i % 13;
    const double combos = r == c ? 6.0 : r < c ? 4.0 : 12.0;
    total += combos * weights[i];
  }
  return total;
}

void set_cell_weight(RangeWeights& weights, std::size_t index, double value) {
  if (index >= weights.size()) return;
  // std::clamp lets NaN through, and one NaN weight spoils every count.
  weights[index] = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

// T9s scores 5 for the ten, 2 for being suited and 1 for adjacent ranks, 8 in all. 72o gets 3.5 -
// 5 = -1.5, so scores can be negative.
std::vector<ChenScore> compute_chen_scores(const std::vector<HandClassCell>& classes) {
  std::vector<ChenScore> out;
  out.reserve(classes.size());
  for (const auto& cell : classes) {
    const int a = static_cast<int>(std::min(cell.row, cell.col)), b = static_cast<int>(std::max(cell.row, cell.col));
    const int v = 12 - a;  // 0 deuce .. 12 ace
    double score;
    if (a == b) {
      static const double kTop[5] = {20, 16, 14, 12, 10};
      score = a < 5 ? kTop[a] : std::max(5.0, static_cast<double>(v + 2));
    } else {
      static const double kHigh[5] = {10, 8, 7, 6, 5};
      score = a < 5 ? kHigh[a] : static_cast<double>(v + 2) / 2.0;
      if (cell.row < cell.col) score += 2.0;
      const int g = b - a;
      if (g == 1) {
        // Only hands with a jack or lower on top get the bonus for adjacent ranks.
        if (v < 10) score += 1.0;
      } else if (g == 2) {
        score -= 1.0;
      } else if (g == 3) {
        score -= 2.0;
      } else if (g == 4) {
        score -= 4.0;
      } else {
        score -= 5.0;
      }
    }
    score = std::round(2.0 * score) / 2.0;
    out.push_back({score, static_cast<std::size_t>(13 * cell.row + cell.col)});
  }
  return out;
}

std::optional<RangeWeights> lookup_preset_range(std::string_view name) {
  RangeWeights w{};
  if (name == "any-two") {
    w.fill(1.0);
    return w;
  }
  if (name == "premium") {
    for (std::size_t i = 0; i < 13; ++i) w[13 * i + i] = 1.0;
    for (std::size_t c = 1; c <= 4; ++c) w[13 * c + 0] = 1.0;  // AKo, AQo, AJo, ATo
    return w;
  }
  if (name == "tight") {
    // The cut is 25 cells, not 25 combinations. Breaking ties by index settles which of several
    // equal scores get in.
    auto scores = compute_chen_scores(list_hand_classes());
    std::stable_sort(scores.begin(), scores.end(), [](const ChenScore& x, const ChenScore& y) {
      return x.score != y.score ? x.score > y.score : x.index < y.index;
    });
    for (std::size_t i = 0; i < 25 && i < scores.size(); ++i) w[scores[i].index] = 1.0;
    return w;
  }
  return std::nullopt;
}

std::vector<ComboEntry> build_combo_entries(const RangeWeights& weights) {
  std::vector<ComboEntry> out;
  for (std::size_t i = 0; i < 169; ++i) {
    const double w = weights[i];
    if (!(w > 0.0)) continue;
    const int r = static_cast<int>(i / 13), c = static_cast<int>(i % 13);
    // Grid indices count down from the ace while card ranks count up from the deuce, hence 12
    // minus the index. AKs in suit 0 becomes cards 48 and 44.
    const int hi = 12 - std::min(r, c), lo = 12 - std::max(r, c);
    auto add = [&](int x, int y) {
      const auto a = static_cast<CardCode>(x), b = static_cast<CardCode>(y);
      out.push_back({w, (1ull << a) | (1ull << b), a, b});
    };
    if (r == c) {
      for (int s1 = 0; s1 < 4; ++s1)
        for (int s2 = s1 + 1; s2 < 4; ++s2) add(4 * hi + s1, 4 * hi + s2);
    } else if (r < c) {
      for (int s = 0; s < 4; ++s) add(4 * hi + s, 4 * lo + s);
    } else {
      for (int s1 = 0; s1 < 4; ++s1)
        for (int s2 = 0; s2 < 4; ++s2)
          if (s1 != s2) add(4 * hi + s1, 4 * lo + s2);
    }
  }
  return out;
}

}  // namespace solve
