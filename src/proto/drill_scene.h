#pragma once
// The table of one drill question, sent once in "match_started".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "proto/card.h"
#include "proto/result.h"
#include "util/json.h"

namespace proto {

struct DrillSeat {
  uint8_t seat = 0;
  uint64_t stack = 0;
  uint64_t bet = 0;
  bool folded = false;
  bool allin = false;
  bool operator==(const DrillSeat&) const = default;
};

struct DrillScene {
  uint32_t hand_no = 0;
  std::string street;  // "preflop", "flop", "turn", "river" as the service names it
  uint8_t button = 0;
  uint8_t seats = 0;  // 0 or 1: size derived from `players`
  uint8_t user_seat = 0;
  std::array<CardCode, 2> hole{};
  std::vector<CardCode> board;
  uint64_t pot = 0;
  uint64_t bb = 0;
  uint64_t sb = 0;
  std::vector<DrillSeat> players;
  bool operator==(const DrillScene&) const = default;
};

Result<DrillScene> read_drill_scene(const util::Json& v);
Result<DrillSeat> read_drill_seat(const util::Json& v);
// "BTN", "SB", "BB", ... by distance from the button.
std::string seat_position_name(const DrillScene& scene, uint8_t seat);

}  // namespace proto
