// The action words as every caller asks for them: the action bar, the drill
// screens, the decision log and the seats' act texts.
#include "game/action_labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The check for nothing to call must look at to_call before the stack caps it: 40 against a stack
// of 0 is capped to 0, yet has to read 跟注 0 and not 过牌.
TEST(ActionLabels, CallLabel) {
  const struct {
    const char* who;
    // kNoCap is the largest uint64_t, as the last row prints it, so as a stack it never lowers the
    // amount.
    uint64_t to_call, stack;
    const char* text;
  } cases[] = {
      {"drill or decision log: the amount offered", 40, game::kNoCap, "跟注 40"},
      {"drill or decision log: nothing to call", 0, game::kNoCap, "过牌"},
      {"table button: stack covers the call", 40, 2000, "跟注 40"},
      {"table button: short stack calls what it has", 40, 25, "跟注 25"},
      {"table button: call equal to the stack", 40, 40, "跟注 40"},
      {"table button: nothing to call", 0, 2000, "过牌"},
      {"table button: no stack left still names a call", 40, 0, "跟注 0"},
      {"largest amount", game::kNoCap, game::kNoCap, "跟注 18446744073709551615"},
  };
  // All rows share this one expectation, so the streamed name is what tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(game::call_label(c.to_call, c.stack), c.text) << c.who;
  // With the stack left out, the amount is named whole.
  EXPECT_EQ(game::call_label(60), "跟注 60");
}

// all_in is decided first and hides the amount; after it, any nonzero facing makes a raise, so 2
// over 1 reads 加注至 2.
TEST(ActionLabels, BetLabel) {
  const struct {
    const char* who;
    uint64_t to, facing;
    bool all_in;
    const char* text;
  } cases[] = {
      {"facing a bet", 120, 40, false, "加注至 120"},
      {"no bet faced", 45, 0, false, "下注 45"},
      {"facing any amount", 2, 1, false, "加注至 2"},
      {"all in facing a bet: no amount", 1980, 40, true, "全下"},
      {"all in without a bet faced", 2000, 0, true, "全下"},
      {"all in below the amount named", 60, 100, true, "全下"},
      {"nothing yet", 0, 0, false, "下注 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(game::bet_label(c.to, c.facing, c.all_in), c.text) << c.who;
  EXPECT_EQ(game::kAllInLabel, "全下");
}

// Unlike the button labels, an all-in here keeps a number, the street total: paying 30 to reach 40
// reads 全下 40. A call of 0 stays 跟注 0, where call_label would give 过牌.
TEST(ActionLabels, TakenActTexts) {
  const struct {
    const char* who;
    uint64_t paid, street_total;
    bool all_in;
    const char* text;
  } calls[] = {
      {"call", 50, 60, false, "跟注 50"},
      {"call when ahead names 0", 0, 80, false, "跟注 0"},
      {"all-in call names the street total", 30, 40, true, "全下 40"},
  };
  for (const auto& c : calls) EXPECT_EQ(game::taken_call_text(c.paid, c.street_total, c.all_in), c.text) << c.who;

  const struct {
    const char* who;
    uint64_t to;
    // The caller states raise outright, where bet_label derives it from facing; all_in overrides
    // it either way.
    bool raise, all_in;
    const char* text;
  } bets[] = {
      {"bet", 60, false, false, "下注 60"},
      {"raise", 180, true, false, "加注至 180"},
      {"all-in raise names its total", 500, true, true, "全下 500"},
      {"all-in bet names its total", 300, false, true, "全下 300"},
  };
  for (const auto& c : bets) EXPECT_EQ(game::taken_bet_text(c.to, c.raise, c.all_in), c.text) << c.who;
}

}  // namespace
