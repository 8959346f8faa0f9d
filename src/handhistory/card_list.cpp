/*
 * Turns text such as "Ah Kd" into card codes, one per word, or into a message for the player at
 * the first word that fails. Words are read by UTF-8 character, not by byte, so a multi-byte
 * symbol in second place reaches the suit check whole and gets the suit message. Repeated cards
 * are looked for only once every word has been read.
 */
#include "handhistory/card_list.h"

#include <array>
#include <optional>

#include "util/text.h"
#include "util/unicode.h"

namespace handhistory {

std::optional<int> card_rank_of(char32_t c) {
  if (c >= '2' && c <= '9') return static_cast<int>(c - '2');
  switch (c) {
    case 'T': case 't': return 8;
    case 'J': case 'j': return 9;
    case 'Q': case 'q': return 10;
    case 'K': case 'k': return 11;
    case 'A': case 'a': return 12;
    default: return std::nullopt;
  }
}

std::optional<int> card_suit_of(char32_t c) {
  switch (c) {
    case 's': case 'S': return 0;
    case 'h': case 'H': return 1;
    case 'd': case 'D': return 2;
    case 'c': case 'C': return 3;
    default: return std::nullopt;
  }
}

std::string incomplete_cards_message(std::string_view cards) {
  return util::fill("牌面「{}」不完整(应为如 Ah/Kd/Qs)", cards);
}

std::variant<std::vector<proto::CardCode>, std::string> parse_card_list(std::string_view text) {
  std::vector<proto::CardCode> cards;
  for (std::string_view word : util::split_white_space(text)) {
    size_t i = 0;
    const char32_t first = util::decode_utf8(word, i);
    if (i >= word.size()) return incomplete_cards_message(word);
    const char32_t second = util::decode_utf8(word, i);
    const auto rank = card_rank_of(first);
    if (!rank) return util::fill("牌面「{}」的点数无法识别(支持 2-9/T/J/Q/K/A)", word);
    const auto suit = card_suit_of(second);
    if (!suit) return util::fill("牌面「{}」的花色无法识别(支持 s/h/d/c)", word);
    // Packs rank and suit into 0..51: "Ah" is 12 * 4 + 1 = 49. The duplicate check indexes its 52
    // flags with this value.
    cards.push_back(static_cast<proto::CardCode>(*rank * 4 + *suit));
  }
  // 52 flags rather than a sorted copy: same answer, no second allocation.
  std::array<bool, 52> seen{};
  for (proto::CardCode c : cards) {
    if (seen[c]) return std::string("牌面存在重复牌,请检查文本");
    seen[c] = true;
  }
  return cards;
}

}  // namespace handhistory
