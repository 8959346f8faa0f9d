#pragma once
// Cards written as in hand histories ("Ah Kd Qs") to card codes.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "proto/card.h"

namespace handhistory {

// A card's first character as a rank index: "2".."9" 0..7, then "T" 8, "J" 9,
// "Q" 10, "K" 11, "A" 12 in either case; none for any other character.
std::optional<int> card_rank_of(char32_t c);
// A card's second character as a suit index: "s" 0, "h" 1, "d" 2, "c" 3 in
// either case; none for any other (the symbols ♠♥♦♣ included).
std::optional<int> card_suit_of(char32_t c);

// The cards in text order, or a message for the player. Empty text gives an
// empty list; the caller decides whether that is enough.
std::variant<std::vector<proto::CardCode>, std::string> parse_card_list(std::string_view text);

// The message for cards cut short: a word of one character, or a bracket
// group of a hand history that is never closed.
std::string incomplete_cards_message(std::string_view cards);

}  // namespace handhistory
