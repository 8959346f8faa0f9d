#pragma once
// Game events of the service, one flat JSON object tagged by "type".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "proto/card.h"
#include "proto/result.h"
#include "proto/table_action.h"
#include "util/json.h"

namespace proto {

struct SeatAmount {
  uint8_t seat = 0;
  uint64_t amount = 0;
  bool operator==(const SeatAmount&) const = default;
};

struct HoleEntry {
  uint8_t seat = 0;
  std::array<CardCode, 2> cards{};
  bool operator==(const HoleEntry&) const = default;
};

struct ShowdownEntry {
  uint8_t seat = 0;
  std::array<CardCode, 2> cards{};
  uint32_t value = 0;  // required on the wire, unused by the client
  bool operator==(const ShowdownEntry&) const = default;
};

struct HandStarted {
  uint32_t hand_no = 0;
  uint8_t button = 0;
  std::vector<SeatAmount> blinds_posted;
  bool operator==(const HandStarted&) const = default;
};

struct CardsDealt {
  uint32_t hand_no = 0;
  std::vector<HoleEntry> holes;
  bool operator==(const CardsDealt&) const = default;
};

struct StreetDealt {
  uint32_t hand_no = 0;
  std::string street;
  CardCode card = 0;
  bool operator==(const StreetDealt&) const = default;
};

struct ActionTaken {
  uint32_t hand_no = 0;
  uint64_t seq = 0;
  uint8_t seat = 0;
  std::string street;
  TableAction action;
  bool is_allin = false;
  std::optional<SeatAmount> uncalled_returned;
  uint64_t pot_after = 0;
  bool operator==(const ActionTaken&) const = default;
};

struct HandEnded {
  uint32_t hand_no = 0;
  std::optional<std::vector<ShowdownEntry>> showdown;
  std::vector<SeatAmount> awards;
  bool operator==(const HandEnded&) const = default;
};

struct GameEvent {
  std::variant<HandStarted, CardsDealt, StreetDealt, ActionTaken, HandEnded> data;

  // The wire tag: "hand_started", "cards_dealt", "street_dealt", "action_taken", "hand_ended".
  std::string_view type() const;
  bool operator==(const GameEvent&) const = default;
};

// Reads the payload of an "event" message. Fails whole, with a one-line text.
Result<GameEvent> read_game_event(const util::Json& payload);

}  // namespace proto
