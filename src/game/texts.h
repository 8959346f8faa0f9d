#pragma once
// Card, street and leak texts shared by the game model and the pages.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/card.h"

namespace game {

struct SeatState;

// "2".."9", "10", "J", "Q", "K", "A"; any other number as its digits.
std::string rank_text(unsigned rank);
// "♠", "♥", "♦", "♣" by code mod 4.
std::string_view suit_symbol(proto::CardCode c);
// One card: rank text then suit symbol ("A♣" for 51). Any byte gives a text.
std::string single_card_text(proto::CardCode c);
// Texts of the known cards among the slots, in slot order.
std::vector<std::string> card_text(std::span<const std::optional<proto::CardCode>> slots);
std::vector<std::string> card_text_list(std::span<const proto::CardCode> cards);
// Card texts joined by one space.
std::string join_card_texts(const std::vector<std::string>& texts);
// The seat's known hole cards joined by one space; empty when none is known.
std::string seat_hole_text(const SeatState& seat);
// "BTN位"; empty for a position not known (a record of the clock saved
// before its table dealt the hand).
std::string position_text(std::string_view pos);

// Street labels by index 0..3: "翻前", "翻牌", "转牌", "河牌"; out of range gives "翻前".
std::string_view street_index_label(unsigned index);
// Street name of the service's events; anything unknown is "翻前".
std::string_view street_label(std::string_view name);
// Street key of REST replies ("preflop".."river"); anything else is "未知街".
std::string_view street_key_label(std::string_view key);
// Leak key label; anything unknown is "决策偏离".
std::string_view leak_kind_label(std::string_view key);
// Leak key optionally prefixed by a street key and "_": "翻牌·跟注过多".
std::string leak_key_label(std::string_view key);
// Leak category of an act text: "跟注过多", "弃牌时机", "进攻尺度" or "决策偏离".
std::string_view classify_action_leak(std::string_view act_text);

}  // namespace game
