/*
 * Turns card codes, street names and leak keys into the display texts, without any state of its
 * own. Card texts build on single_card_text, which splits a code into rank and suit. The street
 * lookups share one label table and differ in their answer to an unknown name. Those returning a
 * string_view point at string literals, so the views stay valid.
 */
#include "game/texts.h"

#include "game/table_model.h"
#include "util/text.h"

namespace game {

namespace {
// The order is part of the card code: the code's remainder by 4 is the index.
constexpr std::string_view kSuits[4] = {"♠", "♥", "♦", "♣"};
constexpr std::string_view kStreetLabels[4] = {"翻前", "翻牌", "转牌", "河牌"};

// An empty result means no street, which lets each caller choose its own fallback. Unlike
// street_label, this does not accept "showdown".
std::string_view street_key_or_empty(std::string_view key) {
  if (key == "preflop") return kStreetLabels[0];
  if (key == "flop") return kStreetLabels[1];
  if (key == "turn") return kStreetLabels[2];
  if (key == "river") return kStreetLabels[3];
  return {};
}
}  // namespace

std::string rank_text(unsigned rank) {
  switch (rank) {
    case 10: return "10";
    case 11: return "J";
    case 12: return "Q";
    case 13: return "K";
    case 14: return "A";
    default: return std::to_string(rank);
  }
}

std::string_view suit_symbol(proto::CardCode c) { return kSuits[c % 4u]; }

std::string single_card_text(proto::CardCode c) {
  // Code 32 gives rank 32 / 4 + 2 = 10 and suit 32 % 4 = 0, so "10♠".
  return util::fill("{}{}", rank_text(c / 4u + 2u), suit_symbol(c));
}

// Empty slots are skipped, so the result can be shorter than the input and positions need not
// match.
std::vector<std::string> card_text(std::span<const std::optional<proto::CardCode>> slots) {
  std::vector<std::string> out;
  for (const auto& s : slots)
    if (s) out.push_back(single_card_text(*s));
  return out;
}

std::vector<std::string> card_text_list(std::span<const proto::CardCode> cards) {
  std::vector<std::string> out;
  out.reserve(cards.size());
  for (proto::CardCode c : cards) out.push_back(single_card_text(c));
  return out;
}

std::string join_card_texts(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ' ';
    out += texts[i];
  }
  return out;
}

std::string seat_hole_text(const SeatState& seat) { return join_card_texts(card_text(seat.hole)); }

std::string position_text(std::string_view pos) { return pos.empty() ? std::string() : util::fill("{}位", pos); }

std::string_view street_index_label(unsigned index) { return index < 4 ? kStreetLabels[index] : kStreetLabels[0]; }

std::string_view street_label(std::string_view name) {
  if (name == "flop") return kStreetLabels[1];
  if (name == "turn") return kStreetLabels[2];
  if (name == "river" || name == "showdown") return kStreetLabels[3];
  return kStreetLabels[0];
}

std::string_view street_key_label(std::string_view key) {
  std::string_view s = street_key_or_empty(key);
  return s.empty() ? std::string_view("未知街") : s;
}

std::string_view leak_kind_label(std::string_view key) {
  if (key == "over_call") return "跟注过多";
  if (key == "missed_value") return "错失价值";
  if (key == "passive_line") return "被动跟注";
  if (key == "over_aggression") return "过度进攻";
  if (key == "over_fold") return "弃牌过多";
  return "决策偏离";
}

std::string leak_key_label(std::string_view key) {
  // Only the first underscore splits the key: "flop_over_call" becomes "flop" and "over_call". In
  // plain "over_call" the part before it is no street, so the whole key is looked up.
  size_t us = key.find('_');
  if (us == std::string_view::npos) return std::string(leak_kind_label(key));
  std::string_view street = street_key_or_empty(key.substr(0, us));
  if (street.empty()) return std::string(leak_kind_label(key));
  return util::fill("{}·{}", street, leak_kind_label(key.substr(us + 1)));
}

// The order decides mixed texts: one holding both "跟注" and "全下" counts as a call. A check matches
// none of the words and gets the general label.
std::string_view classify_action_leak(std::string_view act) {
  auto has = [act](std::string_view w) { return act.find(w) != std::string_view::npos; };
  if (has("跟注")) return "跟注过多";
  if (has("弃牌")) return "弃牌时机";
  if (has("下注") || has("加注")) return "进攻尺度";
  if (has("全下")) return "进攻尺度";
  return "决策偏离";
}

}  // namespace game
