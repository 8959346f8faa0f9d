/*
 * Gives the position label of a seat from the table size and its distance from the button.
 */
#include "proto/positions.h"

#include <array>
#include <span>

namespace proto {

// The rows start at distance 1, hence the `distance - 1`: six seats at distance 3 give "UTG".
// Sizes without a row of their own, such as 3, use `other`. A distance past the row's end gives
// its last label, "CO" or, for two seats, "BB".
std::string_view position_name(unsigned table_size, unsigned distance) {
  static constexpr std::array<std::string_view, 1> two{"BB"};
  static constexpr std::array<std::string_view, 3> four{"SB", "BB", "CO"};
  static constexpr std::array<std::string_view, 4> five{"SB", "BB", "UTG", "CO"};
  static constexpr std::array<std::string_view, 5> six{"SB", "BB", "UTG", "MP", "CO"};
  static constexpr std::array<std::string_view, 6> seven{"SB", "BB", "UTG", "MP1", "HJ", "CO"};
  static constexpr std::array<std::string_view, 7> eight{"SB", "BB", "UTG", "MP1", "MP2", "HJ", "CO"};
  static constexpr std::array<std::string_view, 8> other{"SB", "BB", "UTG", "MP1", "MP2", "MP3", "HJ", "CO"};
  if (distance == 0) return "BTN";
  std::span<const std::string_view> row = other;
  if (table_size == 2) row = two;
  if (table_size == 4) row = four;
  if (table_size == 5) row = five;
  if (table_size == 6) row = six;
  if (table_size == 7) row = seven;
  if (table_size == 8) row = eight;
  return distance <= row.size() ? row[distance - 1] : row.back();
}

}  // namespace proto
