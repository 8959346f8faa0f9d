// The shared labels of leak kinds and street keys, as the pages call them.
#include <gtest/gtest.h>

#include <string>

#include "game/texts.h"

namespace {

TEST(Labels, LeakKinds) {
  // Keys must match exactly: the upper-case spelling, the empty key and the one with a trailing
  // space get the fallback label 决策偏离.
  const std::pair<std::string, std::string> cases[] = {
      {"over_aggression", "过度进攻"}, {"passive_line", "被动跟注"}, {"missed_value", "错失价值"},
      {"over_fold", "弃牌过多"},       {"over_call", "跟注过多"},   {"OVER_CALL", "决策偏离"},
      {"", "决策偏离"},                {"over_call ", "决策偏离"},
  };
  for (const auto& [key, label] : cases) EXPECT_EQ(game::leak_kind_label(key), label) << key;
}

TEST(Labels, StreetKeys) {
  // The capitalised "Flop", the empty key and "showdown" are not street keys, so they get the
  // fallback 未知街.
  const std::pair<std::string, std::string> cases[] = {
      {"preflop", "翻前"}, {"flop", "翻牌"}, {"turn", "转牌"}, {"river", "河牌"},
      {"Flop", "未知街"},  {"", "未知街"},   {"showdown", "未知街"},
  };
  for (const auto& [key, label] : cases) EXPECT_EQ(game::street_key_label(key), label) << key;
}

}  // namespace
