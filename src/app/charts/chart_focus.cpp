/*
 * Maps two hole cards to their cell in the 13x13 range grid and points the chart page at it.
 * chart_focus_for_cards derives row, column and class name, and focus_chart_on_hand stores them in
 * the page state together with the mode and selected hand the page must show.
 */
#include "app/charts/chart_focus.h"

#include <algorithm>

#include "app/cards.h"
#include "util/text.h"

namespace app::charts {

namespace {
constexpr char kRanks[] = "AKQJT98765432";
constexpr uint8_t kGridSide = 13;
constexpr proto::CardCode kLastCard = 51;
}  // namespace

std::string format_hand_class(uint8_t row, uint8_t col) {
  if (row >= kGridSide || col >= kGridSide) return {};
  if (row == col) return {kRanks[row], kRanks[row]};
  if (row < col) return {kRanks[row], kRanks[col], 's'};
  return {kRanks[col], kRanks[row], 'o'};
}

std::optional<ChartFocus> chart_focus_for_cards(std::optional<proto::CardCode> first,
                                                std::optional<proto::CardCode> second) {
  // Codes come from the service; one past the deck has no grid cell.
  if (!first || !second || *first > kLastCard || *second > kLastCard) return std::nullopt;
  // Four codes share a rank and aces come first in the grid, so code 48 gives index 0 and 33 gives
  // 4. Those two differ in suit, so the larger index is the row: row 4, column 0, ATo.
  const auto grid_index = [](proto::CardCode c) { return static_cast<uint8_t>(12 - c / 4); };
  const uint8_t a = grid_index(*first), b = grid_index(*second);
  const bool suited = *first % 4 == *second % 4;
  ChartFocus f;
  f.row = suited ? std::min(a, b) : std::max(a, b);
  f.col = suited ? std::max(a, b) : std::min(a, b);
  f.class_name = format_hand_class(f.row, f.col);
  f.label = util::fill("{}{} · {}", card_label(*first), card_label(*second), f.class_name);
  return f;
}

std::optional<std::string> focus_chart_on_hand(ChartPageState& chart, std::optional<proto::CardCode> first,
                                               std::optional<proto::CardCode> second) {
  std::optional<ChartFocus> f = chart_focus_for_cards(first, second);
  if (!f) {
    if (chart.focus) chart.focus->label.reset();
    return std::nullopt;
  }
  // The focus always shows on the built-in open-raise chart of the
  // position last chosen, with the hand's advice open.
  chart.calibre = 0;
  chart.mode = 0;
  // Copied before f is moved into the page below.
  chart.selected_hand = f->class_name;
  chart.focus = std::move(f);
  return chart.focus->label;
}

}  // namespace app::charts
