// A node lock under ES-DCFR: the locked player's other decisions train as
// under CFR+ (they get table entries, its locked ones never do), and the two
// methods then give the same bucket EVs under the same lock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine.h"
#include "solve/deals.h"
#include "solve/workbench.h"
#include "unit/solve/solve_run.h"

using solve::StreetScope;
using solve::WorkbenchSpec;
namespace engine = solve::engine;

namespace {

struct Shape {
  const char* name;
  StreetScope scope;
  int player;  // the locked player
};

// The locked player's first key of the first street in even buckets (player
// 1's first key follows a check), with every action possible.
solve::NodeLockSpec even_bucket_lock(const solve::WorkbenchGame& game, int player) {
  solve::NodeLockSpec s;
  s.player = static_cast<std::uint64_t>(player);
  for (std::uint64_t b = 0; b < game.buckets; b += 2)
    s.probabilities["P" + std::to_string(player) + ":" + game.street_letter(0) + "b" + std::to_string(b)] = {1.0, 1.0,
                                                                                                           2.0};
  return s;
}

// Which infosets got a strategy-sum entry, after `iters` iterations of one block.
std::vector<std::uint8_t> trained(const engine::CompiledGame& g, const engine::LockTable& lock, bool es,
                                  std::uint64_t iters, engine::TrainState* state = nullptr) {
  engine::Trainer t;
  engine::init_trainer(t, g, lock, es, solve::block_seed(42, 0));
  engine::run_iterations(t, 0, iters);
  if (state) *state = t.state;
  return t.state.touched;
}

class LockedPlayer : public ::testing::TestWithParam<Shape> {};

TEST_P(LockedPlayer, UnlockedDecisionsGetEntriesUnderBothMethods) {
  const Shape& c = GetParam();
  solve::WorkbenchGame game;
  game.streets = static_cast<std::uint64_t>(solve::scope_streets(c.scope));
  game.buckets = 5;
  game.max_raises = 2;
  game.stack = 20.0;
  game.deals = solve::sample_deals(7, c.scope, game.buckets, 30, 1);
  solve::NodeLock lock;
  ASSERT_FALSE(solve::check_node_lock(even_bucket_lock(game, c.player), game, lock));
  const engine::CompiledGame g = engine::compile_game(game);
  const engine::LockTable table = engine::compile_lock(g, &lock);

  engine::TrainState es_state;
  const auto es = trained(g, table, true, 20000, &es_state);
  const auto cfr = trained(g, table, false, 400);
  int locked = 0, unlocked = 0, reached = 0;
  std::string missed;
  for (std::uint32_t iset = 0; iset < g.isets; ++iset) {
    if (g.form_player(g.iset_form(iset)) != c.player) continue;
    const std::string key = g.key_text(iset);
    if (table.applies[std::size_t{iset} * 2] || table.applies[std::size_t{iset} * 2 + 1]) {
      // A locked decision plays the lock and is never updated.
      ++locked;
      EXPECT_EQ(es[iset], 0) << key;
      for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(es_state.regret[std::size_t{iset} * 3 + s], 0.0) << key;
        EXPECT_EQ(es_state.sum[std::size_t{iset} * 3 + s], 0.0) << key;
      }
      continue;
    }
    // CFR+ walks every decision of the sampled deals. ES-DCFR samples the
    // other player's actions, so a line that player stops playing (a
    // re-raise) may stay unvisited; the rest gets entries.
    if (cfr[iset] == 0) continue;
    ++unlocked;
    if (es[iset] != 0) {
      ++reached;
    } else {
      missed += " " + key;
    }
  }
  EXPECT_GT(locked, 0);
  EXPECT_GT(unlocked, 10);
  EXPECT_GE(reached * 10, unlocked * 9) << "no entry under ES-DCFR:" << missed;
}

INSTANTIATE_TEST_SUITE_P(Shapes, LockedPlayer,
                         ::testing::Values(Shape{"river_player0", StreetScope::River, 0},
                                           Shape{"river_player1", StreetScope::River, 1},
                                           Shape{"turnriver_player0", StreetScope::TurnRiver, 0},
                                           Shape{"turnriver_player1", StreetScope::TurnRiver, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Agreement {
  const char* name;
  StreetScope scope;
  std::uint64_t iters;
  unsigned threads;
};

class MethodsUnderALock : public ::testing::TestWithParam<Agreement> {};

// Player 0's first decision locked to a free solve's own frequencies, seed 42
// and the page's other defaults: the mean gap between the two methods' bucket
// EVs is at most 0.15 bb at a million iterations, and grows as the sampling
// noise does (1 / sqrt(iterations)) below that.
TEST_P(MethodsUnderALock, BucketEvsAgree) {
  const Agreement& c = GetParam();
  WorkbenchSpec spec;
  spec.street = c.scope;
  spec.iters = c.iters;
  spec.seed = 42;
  spec.algo_es = true;
  const auto free = solvetest::run(spec, c.threads);
  ASSERT_TRUE(free.result) << free.error;
  solve::NodeLockSpec lock;
  lock.player = 0;
  const char letter = c.scope == StreetScope::River ? 'R' : 'T';
  for (const auto& row : free.result->rows) {
    auto& v = lock.probabilities[std::string("P0:") + letter + "b" + std::to_string(row.bucket)];
    for (const auto& [label, p] : row.actions) v.push_back(p);
  }
  spec.nodelock = lock;
  const auto es = solvetest::run(spec, c.threads);
  spec.algo_es = false;
  const auto cfr = solvetest::run(spec, c.threads);
  ASSERT_TRUE(es.result) << es.error;
  ASSERT_TRUE(cfr.result) << cfr.error;
  ASSERT_EQ(es.result->rows.size(), cfr.result->rows.size());
  ASSERT_FALSE(es.result->rows.empty());
  double gap = 0.0;
  for (std::size_t b = 0; b < es.result->rows.size(); ++b)
    gap += std::fabs(es.result->rows[b].ev - cfr.result->rows[b].ev);
  gap /= static_cast<double>(es.result->rows.size());
  const double bound = 0.15 * std::sqrt(1e6 / static_cast<double>(c.iters));
  EXPECT_LE(gap, bound) << "mean EV gap " << gap << " bb at " << c.iters << " iterations";
}

// The river at the full million; the turn and river at 50,000 (one block on
// any machine) to stay within a few seconds.
INSTANTIATE_TEST_SUITE_P(Spots, MethodsUnderALock,
                         ::testing::Values(Agreement{"river", StreetScope::River, 1000000, 8},
                                           Agreement{"turnriver", StreetScope::TurnRiver, 50000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
