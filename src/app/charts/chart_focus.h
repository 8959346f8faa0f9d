#pragma once
// Focusing the range charts on the hand the player holds.
#include <cstdint>
#include <optional>
#include <string>

#include "app/charts/page_state.h"
#include "proto/card.h"

namespace app::charts {

// Class name of a 13x13 grid cell over "AKQJT98765432": pairs on the
// diagonal, suited above it ("AKs" at 0,1), offsuit below it ("AKo" at 1,0).
// Indexes above 12 give an empty text.
std::string format_hand_class(uint8_t row, uint8_t col);

// The focus two hole cards give: label "{}{} · {}" (the card labels in the
// order given, then the class), class name, grid row and column. None when a
// card is missing or is no real card (above 51).
std::optional<ChartFocus> chart_focus_for_cards(std::optional<proto::CardCode> first,
                                                std::optional<proto::CardCode> second);

// Focuses the chart page on the two cards, or removes the focus when they do
// not make a hand (the last row and column stay). Returns the new label.
// Callers open the Charts page right after.
std::optional<std::string> focus_chart_on_hand(ChartPageState& chart, std::optional<proto::CardCode> first,
                                               std::optional<proto::CardCode> second);

}  // namespace app::charts
