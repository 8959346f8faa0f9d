/*
 * Checks the functions that turn codes and keys into display text: cards, street names, leak keys
 * and action texts. The tests need no table: each case pairs an input with its exact text, and
 * unknown input yields a fallback, not an error.
 */
#include <gtest/gtest.h>

#include "game/table_model.h"
#include "game/texts.h"

TEST(Texts, Cards) {
  // The rank is code / 4 + 2 and the suit code % 4 in the order ♠♥♦♣: 33 gives 8 + 2 = 10 and
  // remainder 1, so 10♥. Codes past 51 are not rejected: 52 gives 15♠.
  struct Case {
    proto::CardCode c;
    const char* text;
  } cases[] = {{51, "A♣"}, {0, "2♠"}, {33, "10♥"}, {46, "K♦"}, {52, "15♠"}, {255, "65♣"}};
  for (auto& c : cases) EXPECT_EQ(game::single_card_text(c.c), c.text) << int(c.c);
  EXPECT_EQ(game::rank_text(11), "J");
  EXPECT_EQ(game::rank_text(3), "3");

  game::SeatState seat;
  EXPECT_EQ(game::seat_hole_text(seat), "");
  // Either hole card may be missing; the one present is shown without a stray space.
  seat.hole[1] = 51;
  EXPECT_EQ(game::seat_hole_text(seat), "A♣");
  seat.hole[0] = 0;
  EXPECT_EQ(game::seat_hole_text(seat), "2♠ A♣");
  std::vector<proto::CardCode> board{0, 33, 51};
  EXPECT_EQ(game::join_card_texts(game::card_text_list(board)), "2♠ 10♥ A♣");
}

TEST(Texts, StreetsAndLeaks) {
  // Both lookups are case-sensitive and differ only in their fallback: street_label falls back to
  // a real street, street_key_label to "unknown street".
  struct Street {
    const char* in;
    const char* label;
    const char* key_label;
  } streets[] = {{"preflop", "翻前", "翻前"}, {"flop", "翻牌", "翻牌"},     {"turn", "转牌", "转牌"},
                 {"river", "河牌", "河牌"},   {"showdown", "河牌", "未知街"}, {"Flop", "翻前", "未知街"},
                 {"", "翻前", "未知街"},      {"翻牌", "翻前", "未知街"}};
  for (auto& s : streets) {
    EXPECT_EQ(game::street_label(s.in), s.label) << s.in;
    EXPECT_EQ(game::street_key_label(s.in), s.key_label) << s.in;
  }
  // leak_key_label splits off a known street prefix and looks up the rest exactly, so
  // "turn_over_fold_x" keeps its street but gets the general kind.
  struct Leak {
    const char* key;
    const char* kind;
    const char* key_label;
  } leaks[] = {
      {"over_call", "跟注过多", "跟注过多"},
      {"missed_value", "错失价值", "错失价值"},
      {"passive_line", "被动跟注", "被动跟注"},
      {"over_aggression", "过度进攻", "过度进攻"},
      {"over_fold", "弃牌过多", "弃牌过多"},
      {"OVER_CALL", "决策偏离", "决策偏离"},
      {"", "决策偏离", "决策偏离"},
      {"flop_over_call", "决策偏离", "翻牌·跟注过多"},
      {"river_", "决策偏离", "河牌·决策偏离"},
      {"preflop_x", "决策偏离", "翻前·决策偏离"},
      {"showdown_over_fold", "决策偏离", "决策偏离"},
      {"turn_over_fold_x", "决策偏离", "转牌·决策偏离"},
  };
  for (auto& l : leaks) {
    EXPECT_EQ(game::leak_kind_label(l.key), l.kind) << l.key;
    EXPECT_EQ(game::leak_key_label(l.key), l.key_label) << l.key;
  }
  struct Act {
    const char* text;
    const char* category;
  } acts[] = {{"跟注 40", "跟注过多"}, {"加注至 120", "进攻尺度"}, {"下注 60", "进攻尺度"}, {"全下", "进攻尺度"},
              {"弃牌", "弃牌时机"},    {"超时自动行动", "决策偏离"}, {"过牌", "决策偏离"}};
  for (auto& a : acts) EXPECT_EQ(game::classify_action_leak(a.text), a.category) << a.text;
}
