#pragma once
// Cards written as in hand histories ("Ah Kd Qs") to card codes.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "proto/card.h"

namespace handhistory {

// The cards in text order, or a message for the player. Empty text gives an
// empty list; the caller decides whether that is enough.
std::variant<std::vector<proto::CardCode>, std::string> parse_card_list(std::string_view text);

}  // namespace handhistory
