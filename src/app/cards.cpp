/*
 * Gives cards their label, suit symbol and colour; label and symbol come from the game module, the
 * colour is chosen here.
 */
#include "app/cards.h"

#include "game/texts.h"

namespace app {

std::string card_label(proto::CardCode card) { return game::single_card_text(card); }

std::string_view suit_symbol(proto::CardCode card) { return game::suit_symbol(card); }

Rgba suit_colour(proto::CardCode card) {
  const unsigned suit = card % 4u;
  return (suit == 1 || suit == 2) ? rgb(214, 60, 74) : rgb(36, 44, 54);
}

}  // namespace app
