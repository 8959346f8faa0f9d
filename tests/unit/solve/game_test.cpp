/*
 * Checks the betting tree, which is not stored but rebuilt by replaying a list of actions from the
 * root. A replay ends in a chance, decision or terminal node, and the tests pin the key, the
 * player, the legal actions or the payoff found there. Most cases start from one small game whose
 * single deal has different buckets for the two players, so a key shows whose bucket was used. The
 * last tests cover the list of all infoset keys and the value of a history under a strategy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solve/game.h"

using solve::GameNode;
using solve::TreeAction;
using A = solve::TreeAction;

namespace {

// One street and one deal: player 0 is in bucket 5, player 1 in bucket 9, and showdown 1 means
// player 0 wins. The stack of 100 is far above any bet level here, so it limits nothing until a
// test lowers it.
solve::WorkbenchGame one_street_game() {
  solve::WorkbenchGame g;
  g.streets = 1;
  g.bet1 = 0.5;
  g.bet2 = 1.0;
  g.max_raises = 2;
  g.stack = 100.0;
  g.buckets = 10;
  solve::DealRecord d;
  d.buckets0 = {5, 0, 0};
  d.buckets1 = {9, 0, 0};
  d.showdown = 1;
  g.deals = {d};
  return g;
}

std::vector<std::string> labels(const std::vector<TreeAction>& actions) {
  std::vector<std::string> out;
  for (const auto& a : actions) out.push_back(solve::format_tree_action(a));
  return out;
}

}  // namespace

TEST(Game, Labels) {
  // Bets count from 0 but are labelled from 1, while raises already count from 1: bet(0) is "Bet1"
  // and raise(2) is "Raise2". The arrow literal is split before its digit because a hex escape
  // would otherwise swallow the 1.
  struct Case {
    TreeAction a;
    const char* label;
    const char* debug;
  } cases[] = {{A::deal(7), "D7", "Deal(7)"},   {A::next(1), "\xE2\x86\x92" "1", "Next(1)"},
               {A::check(), "Check", "Check"},  {A::bet(0), "Bet1", "Bet(0)"},
               {A::bet(1), "Bet2", "Bet(1)"},   {A::fold(), "Fold", "Fold"},
               {A::call(), "Call", "Call"},     {A::raise(2), "Raise2", "Raise(2)"}};
  for (const auto& c : cases) {
    EXPECT_EQ(solve::format_tree_action(c.a), c.label);
    EXPECT_EQ(solve::debug_tree_action(c.a), c.debug);
  }
  EXPECT_EQ(solve::debug_tree_actions({A::bet(0), A::check()}), "[Bet(0), Check]");
}

TEST(Game, LevelsAndFacingActions) {
  const auto levels = solve::bet_levels(1.0, 0.5, 1.0, 2);
  // Two bet levels come first, then one level per raise. Levels are a player's total stake, and
  // here they lie 1, 2, 4 and 8 above the starting stake of 1.
  EXPECT_EQ(levels, (std::vector<double>{2, 3, 5, 9}));
  using V = std::vector<std::string>;
  // The last argument is the number of the next raise, so 3 is past the limit of two and leaves
  // only fold and call.
  EXPECT_EQ(labels(solve::list_actions_facing_bet(levels, 100, 1)), (V{"Fold", "Call", "Raise1"}));
  EXPECT_EQ(labels(solve::list_actions_facing_bet(levels, 100, 2)), (V{"Fold", "Call", "Raise2"}));
  EXPECT_EQ(labels(solve::list_actions_facing_bet(levels, 100, 3)), (V{"Fold", "Call"}));
  // The stack must exceed the raise's level.
  EXPECT_EQ(labels(solve::list_actions_facing_bet(levels, 5, 1)), (V{"Fold", "Call"}));
  EXPECT_EQ(labels(solve::list_actions_facing_bet(solve::bet_levels(1, 0.5, 1, 0), 100, 1)), (V{"Fold", "Call"}));
  // Two bets plus 32 raises: the number of raises is capped, however many are asked for.
  EXPECT_EQ(solve::bet_levels(1.0, 0.5, 1.0, 1000).size(), 34u);
}

TEST(Game, DecisionKeys) {
  const auto g = one_street_game();
  // A key holds the acting player, the street with that player's own bucket, and the betting so
  // far. Only the latest raise is kept, so a bet raised twice reads B1R2, not B1R1R2.
  struct Case {
    std::vector<TreeAction> h;
    const char* key;
    int player;
    std::vector<std::string> actions;
  } cases[] = {
      {{A::deal(0)}, "P0:Rb5", 0, {"Check", "Bet1", "Bet2"}},
      {{A::deal(0), A::check()}, "P1:Rb9", 1, {"Check", "Bet1", "Bet2"}},
      {{A::deal(0), A::bet(1)}, "P1:Rb9:B2", 1, {"Fold", "Call", "Raise1"}},
      {{A::deal(0), A::check(), A::bet(0)}, "P0:Rb5:CB1", 0, {"Fold", "Call", "Raise1"}},
      {{A::deal(0), A::bet(0), A::raise(1)}, "P0:Rb5:B1R1", 0, {"Fold", "Call", "Raise2"}},
      {{A::deal(0), A::bet(0), A::raise(1), A::raise(2)}, "P1:Rb9:B1R2", 1, {"Fold", "Call"}},
      {{A::deal(0), A::check(), A::bet(1), A::raise(1)}, "P1:Rb9:CB2R1", 1, {"Fold", "Call", "Raise2"}},
  };
  for (const auto& c : cases) {
    const GameNode n = solve::replay_history(g, c.h);
    ASSERT_EQ(n.kind, GameNode::Kind::Decision) << c.key;
    EXPECT_EQ(n.key, c.key);
    EXPECT_EQ(n.player, c.player) << c.key;
    EXPECT_EQ(labels(n.actions), c.actions) << c.key;
  }
}

TEST(Game, Terminals) {
  auto g = one_street_game();
  // Payoffs are player 0's. A fold costs the folder the stake already matched: after Bet1 and
  // Raise1, player 0 folds and loses 2, the Bet1 level. Showdown 1 wins for player 0, 0 loses and
  // 2 ties.
  struct Case {
    std::vector<TreeAction> h;
    std::uint8_t showdown;
    double payoff;
  } cases[] = {
      {{A::deal(0), A::bet(0), A::fold()}, 1, 1.0},
      {{A::deal(0), A::bet(0), A::raise(1), A::fold()}, 1, -2.0},
      {{A::deal(0), A::bet(1), A::raise(1), A::raise(2), A::fold()}, 1, 5.0},
      {{A::deal(0), A::check(), A::bet(0), A::fold()}, 1, -1.0},
      {{A::deal(0), A::check(), A::check()}, 1, 1.0},
      {{A::deal(0), A::check(), A::check()}, 2, 0.0},
      {{A::deal(0), A::check(), A::check()}, 0, -1.0},
      {{A::deal(0), A::bet(0), A::call()}, 1, 2.0},
      {{A::deal(0), A::bet(1), A::raise(1), A::call()}, 0, -5.0},
  };
  for (const auto& c : cases) {
    g.deals[0].showdown = c.showdown;
    const GameNode n = solve::replay_history(g, c.h);
    ASSERT_EQ(n.kind, GameNode::Kind::Terminal) << solve::debug_tree_actions(c.h);
    EXPECT_EQ(n.payoff, c.payoff) << solve::debug_tree_actions(c.h);
  }
}

TEST(Game, StreetsChanceAndAllIn) {
  auto g = one_street_game();
  g.streets = 2;
  g.deals[0].buckets0 = {5, 6, 0};
  g.deals[0].buckets1 = {9, 8, 0};
  // A closed first street that ends the history is a chance node.
  GameNode n = solve::replay_history(g, {A::deal(0), A::check(), A::check()});
  ASSERT_EQ(n.kind, GameNode::Kind::Chance);
  ASSERT_EQ(n.outcomes.size(), 1u);
  EXPECT_EQ(n.outcomes[0].probability, 1.0);
  EXPECT_EQ(n.outcomes[0].action, A::next(1));
  n = solve::replay_history(g, {A::deal(0), A::check(), A::check(), A::next(1)});
  // The second street reads the second bucket entry and player 0 opens again. The last street is
  // the R street, so with two streets the first one is T.
  EXPECT_EQ(n.key, "P0:Rb6");
  n = solve::replay_history(g, {A::deal(0), A::bet(0), A::call(), A::next(1), A::bet(0)});
  // Betting from the earlier street does not appear in the key.
  EXPECT_EQ(n.key, "P1:Rb8:B1");

  // A call above the stack sets c to the stack; the river only passes through.
  g.stack = 4.0;
  // The raise level of 5 is above the stack of 4, so the call is worth 4 and no betting follows.
  n = solve::replay_history(g, {A::deal(0), A::bet(1), A::raise(1), A::call()});
  ASSERT_EQ(n.kind, GameNode::Kind::Chance);
  n = solve::replay_history(g, {A::deal(0), A::bet(1), A::raise(1), A::call(), A::next(1)});
  ASSERT_EQ(n.kind, GameNode::Kind::Terminal);
  EXPECT_EQ(n.payoff, 4.0);

  // With stack <= 1 every street is dealt without betting.
  g.stack = 1.0;
  g.streets = 3;
  n = solve::replay_history(g, {A::deal(0)});
  ASSERT_EQ(n.kind, GameNode::Kind::Chance);
  n = solve::replay_history(g, {A::deal(0), A::next(1)});
  ASSERT_EQ(n.kind, GameNode::Kind::Chance);
  EXPECT_EQ(n.outcomes[0].action, A::next(2));
  n = solve::replay_history(g, {A::deal(0), A::next(1), A::next(2)});
  ASSERT_EQ(n.kind, GameNode::Kind::Terminal);
  // Both players still have the starting stake of 1 in, which is what the winner gains.
  EXPECT_EQ(n.payoff, 1.0);
}

TEST(Game, RootAndBrokenHistories) {
  auto g = one_street_game();
  g.deals.resize(4, g.deals[0]);
  const GameNode root = solve::replay_history(g, {});
  ASSERT_EQ(root.kind, GameNode::Kind::Chance);
  ASSERT_EQ(root.outcomes.size(), 4u);
  // Deals are equally likely, so four of them get 0.25 each.
  EXPECT_EQ(root.outcomes[3].probability, 0.25);
  EXPECT_EQ(root.outcomes[3].action, A::deal(3));

  struct Case {
    std::vector<TreeAction> h;
    const char* text;
  } cases[] = {
      {{A::deal(0), A::bet(0), A::check()},
       "internal error: entered unreachable code: 非法 R 街历史 [Bet(0), Check]"},
      {{A::check()}, "internal error: entered unreachable code: 首动作必为 Deal"},
  };
  // The message is compared in full, so its wording is part of the contract. A replay that returns
  // normally must be reported by hand, since the catch block would not run.
  for (const auto& c : cases) {
    try {
      solve::replay_history(g, c.h);
      ADD_FAILURE() << c.text;
    } catch (const solve::InternalError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // With four deals the valid indices are 0 to 3.
  EXPECT_THROW(solve::replay_history(g, {A::deal(4)}), solve::InternalError);
}

TEST(Game, InfosetKeyList) {
  auto g = one_street_game();
  g.buckets = 2;
  g.max_raises = 1;
  const auto keys = solve::list_infoset_keys(g, 1);
  // Each bucket has nine keys: one with no bet yet, then four for each of the two bet sizes, and
  // two buckets make 18. The list is not filtered by turn: it gives player 1 the key CB1, although
  // after a check and a bet player 0 acts.
  ASSERT_EQ(keys.size(), 18u);
  EXPECT_EQ(keys[0].first, "P1:Rb0");
  EXPECT_EQ(keys[1].first, "P1:Rb0:B1");
  EXPECT_EQ(keys[2].first, "P1:Rb0:CB1");
  EXPECT_EQ(keys[3].first, "P1:Rb0:B1R1");
  EXPECT_EQ(keys[4].first, "P1:Rb0:CB1R1");
  EXPECT_EQ(keys[5].first, "P1:Rb0:B2");
  EXPECT_EQ(keys[9].first, "P1:Rb1");
  EXPECT_EQ(labels(keys[1].second), (std::vector<std::string>{"Fold", "Call", "Raise1"}));
  EXPECT_EQ(labels(keys[3].second), (std::vector<std::string>{"Fold", "Call"}));
  g.streets = 3;
  // The river's 18 keys come first, so index 18 opens the turn block.
  EXPECT_EQ(solve::list_infoset_keys(g, 0)[18].first, "P0:Tb0");
}

TEST(Game, HistoryValueUnderStrategy) {
  auto g = one_street_game();
  // Without raises the tree is small enough to work out by hand.
  g.max_raises = 0;
  g.deals[0].showdown = 1;
  // Player 0 always bets 1; player 1 folds half of the time.
  solve::StrategyMap s;
  s["P0:Rb5"] = {{"Bet1", 1.0}};
  s["P1:Rb9:B1"] = {{"Fold", 0.5}, {"Call", 0.5}};
  std::vector<TreeAction> h = {A::deal(0)};
  EXPECT_DOUBLE_EQ(solve::evaluate_history_value(g, h, s), 0.5 * 1.0 + 0.5 * 2.0);
  // The history is used as a work stack during the walk and must come back unchanged.
  EXPECT_EQ(h.size(), 1u);
  // Missing infosets play uniformly. After a check player 1 checks (+1) or
  // bets and player 0 folds (-1) or calls (+2 / +3).
  solve::StrategyMap empty;
  const double bet1 = 0.5 * 1.0 + 0.5 * 2.0, bet2 = 0.5 * 1.0 + 0.5 * 3.0;
  const double check = (1.0 + (0.5 * -1.0 + 0.5 * 2.0) + (0.5 * -1.0 + 0.5 * 3.0)) / 3.0;
  // The check is worth 2.5 / 3, about 0.833, and the bets 1.5 and 2, so the mean is about 1.444.
  // The tolerance allows for a different order of summation.
  EXPECT_NEAR(solve::evaluate_history_value(g, h, empty), (check + bet1 + bet2) / 3.0, 1e-12);
}
