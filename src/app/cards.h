#pragma once
// The card vocabulary every area draws with: a card's text, its suit symbol
// and its suit colour.
#include <string>
#include <string_view>

#include "app/colour.h"
#include "proto/card.h"

namespace app {

// "A♠" for 48, "10♥" for 33: the rank text and the suit symbol.
std::string card_label(proto::CardCode card);
// "♠", "♥", "♦", "♣" by code mod 4.
std::string_view suit_symbol(proto::CardCode card);
// Hearts and diamonds red, spades and clubs dark.
Rgba suit_colour(proto::CardCode card);

}  // namespace app
