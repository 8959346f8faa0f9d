// The fast engine against the step-by-step reference, bit for bit: result
// id, rows, exploitability and every metric but the time.
#include <gtest/gtest.h>

#include <cstring>

#include "solve-reference/reference.h"
#include "solve/workbench.h"

using solve::StreetScope;
using solve::WorkbenchSpec;

namespace {

// Compares representations, not values: 0.0 and -0.0 differ here, and a NaN equals one with the
// same bits, the reverse of what == says.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A failed ASSERT leaves only this function, so the caller still goes on to its progress checks.
// Two solves that fail with the same error count as agreeing; the early return then keeps the
// empty results from being read.
void expect_same(const solve::WorkbenchOutcome& fast, const solve::WorkbenchOutcome& ref, const std::string& what) {
  ASSERT_FALSE(fast.internal_error) << what;
  ASSERT_EQ(fast.error, ref.error) << what;
  ASSERT_EQ(fast.result.has_value(), ref.result.has_value()) << what;
  if (!fast.result) return;
  const auto& f = *fast.result;
  const auto& r = *ref.result;
  EXPECT_EQ(f.id, r.id) << what;
  EXPECT_TRUE(same_bits(f.exploitability, r.exploitability)) << what << " " << f.exploitability << " vs " << r.exploitability;
  // Must stop on a mismatch, since the loop indexes both row lists by the same i.
  ASSERT_EQ(f.rows.size(), r.rows.size()) << what;
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    EXPECT_EQ(f.rows[i].bucket, r.rows[i].bucket);
    EXPECT_TRUE(same_bits(f.rows[i].ev, r.rows[i].ev)) << what << " row " << i << " " << f.rows[i].ev << " vs " << r.rows[i].ev;
    ASSERT_EQ(f.rows[i].actions.size(), 3u);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(f.rows[i].actions[a].first, r.rows[i].actions[a].first);
      EXPECT_TRUE(same_bits(f.rows[i].actions[a].second, r.rows[i].actions[a].second)) << what << " row " << i;
    }
  }
  // Copies, because the time has to be erased before comparing and the outcomes are const.
  auto fm = f.metrics, rm = r.metrics;
  fm.erase("seconds");
  rm.erase("seconds");
  // Equal sizes plus every fast key found in the reference mean the two key sets are the same; a
  // missing key makes at() throw.
  ASSERT_EQ(fm.size(), rm.size()) << what;
  for (const auto& [k, v] : fm) EXPECT_TRUE(same_bits(v, rm.at(k))) << what << " metric " << k;
}

// One solve to run both ways. The name serves as the test's suffix as well as the failure text, so
// it must be unique within its suite and hold only letters, digits and underscores.
struct Case {
  const char* name;
  StreetScope scope;
  std::uint64_t buckets, deals, iters, max_raises;
  bool es;
  int lock;  // -1 none, 0 or 1: that player, 2: empty lock on player 0
  unsigned threads;
};

// A lock on some of the player's keys, with vectors of the right length
// taken from the key list (a facing key may or may not offer a raise).
solve::NodeLockSpec lock_for(int lock, const WorkbenchSpec& spec) {
  solve::NodeLockSpec s;
  if (lock == 2) return s;
  s.player = static_cast<std::uint64_t>(lock);
  // The key list and each key's actions come from this shape, so it has to repeat the spec's
  // betting settings; otherwise the lock could name keys or vector lengths that the solve does not
  // have.
  solve::WorkbenchGame shape;
  shape.streets = static_cast<std::uint64_t>(solve::scope_streets(spec.street));
  shape.bet1 = spec.bet1;
  shape.bet2 = spec.bet2;
  shape.max_raises = spec.max_raises;
  shape.stack = spec.stack;
  shape.buckets = spec.buckets;
  const auto keys = solve::list_infoset_keys(shape, lock);
  const char letter = shape.street_letter(0);
  const std::string p = "P" + std::to_string(lock) + ":" + letter;
  // Adds a lock entry only if the key is in the list, and cuts the vector to the key's action
  // count. With two actions {0.2, 0.3, 0.5} is stored as {0.2, 0.3}, while {0.0, 0.0, 1.0} would
  // be left all zero and is dropped instead.
  auto put = [&](const std::string& key, std::vector<double> v) {
    for (const auto& [k, actions] : keys)
      if (k == key && (actions.size() == 3 || v[0] + v[1] > 0.0)) {
        v.resize(actions.size(), 0.0);
        s.probabilities[key] = v;
      }
  };
  // Locks first decisions in even buckets only, 0, 2 and 4 out of 5, so the same player keeps free
  // first decisions in the odd ones.
  for (std::uint64_t b = 0; b < spec.buckets; b += 2) put(p + "b" + std::to_string(b), {1.0, 1.0, 2.0});
  if (lock == 0) {
    put(p + "b1:CB1", {0.2, 0.3, 0.5});  // player 0 facing a check-bet
    put(p + "b1:B1", {0.5, 0.5, 1.0});   // never met by player 0
  } else {
    put(p + "b1:B2", {0.0, 1.0, 3.0});
    put(p + "b0:B1R1", {0.0, 0.0, 1.0});  // only the raise, which later streets may lack
  }
  return s;
}

// Both solvers get the same spec and the same thread count. The count matters to the reference
// too, because it decides how the iterations are split into blocks and so changes the result.
void run(const Case& c) {
  WorkbenchSpec spec;
  spec.street = c.scope;
  spec.buckets = c.buckets;
  spec.deals = c.deals;
  spec.iters = c.iters;
  spec.max_raises = c.max_raises;
  spec.algo_es = c.es;
  spec.seed = 1234;
  spec.stack = 20.0;
  // Comes after the other settings because lock_for reads the street, buckets, bets, raises and
  // stack from the spec.
  if (c.lock >= 0) spec.nodelock = lock_for(c.lock, spec);
  solve::SolveProgress fast_progress{0}, ref_progress{0};
  solve::SolveOptions options;
  options.threads = c.threads;
  const auto fast = solve::solve_workbench(spec, fast_progress, options);
  const auto ref = solveref::solve_workbench(spec, ref_progress, c.threads);
  expect_same(fast, ref, c.name);
  // Each solver has its own counter, which must end at the full iteration count however the work
  // was split: 100000 for the three-block case.
  EXPECT_EQ(fast_progress.load(), c.iters) << c.name;
  EXPECT_EQ(ref_progress.load(), c.iters) << c.name;
}

}  // namespace

// Shared by the two suites below, so a new case needs only a new line in one of them.
class ReferenceAgreement : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceAgreement, SameBits) { run(GetParam()); }

// One thread each, over all three scopes with both methods. CFR+ gets fewer iterations as streets
// are added (2000, 300, 40), and the ES cases get more than the CFR+ ones of their scope.
INSTANTIATE_TEST_SUITE_P(
    Scopes, ReferenceAgreement,
    ::testing::Values(Case{"river_cfrp", StreetScope::River, 5, 30, 2000, 2, false, -1, 1},
                      Case{"river_es", StreetScope::River, 5, 30, 6000, 2, true, -1, 1},
                      Case{"river_cfrp_lock0", StreetScope::River, 5, 30, 2000, 2, false, 0, 1},
                      Case{"river_es_lock0", StreetScope::River, 5, 30, 6000, 2, true, 0, 1},
                      Case{"river_cfrp_lock1", StreetScope::River, 5, 30, 2000, 2, false, 1, 1},
                      Case{"river_es_lock1", StreetScope::River, 5, 30, 6000, 2, true, 1, 1},
                      Case{"river_es_empty_lock", StreetScope::River, 5, 30, 3000, 2, true, 2, 1},
                      Case{"turn_cfrp", StreetScope::TurnRiver, 4, 12, 300, 2, false, -1, 1},
                      Case{"turn_es", StreetScope::TurnRiver, 4, 12, 3000, 2, true, -1, 1},
                      Case{"turn_cfrp_lock0", StreetScope::TurnRiver, 4, 12, 300, 2, false, 0, 1},
                      Case{"turn_es_lock1", StreetScope::TurnRiver, 4, 12, 3000, 2, true, 1, 1},
                      Case{"ftr_cfrp", StreetScope::FlopTurnRiver, 3, 8, 40, 1, false, -1, 1},
                      Case{"ftr_es", StreetScope::FlopTurnRiver, 3, 8, 1500, 2, true, -1, 1},
                      Case{"ftr_es_lock0", StreetScope::FlopTurnRiver, 3, 8, 1500, 2, true, 0, 1},
                      Case{"ftr_cfrp_lock1", StreetScope::FlopTurnRiver, 3, 8, 40, 1, false, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case has at least 32768 iterations per thread: 65536 is exactly that for 2 and 98304 for 3.
// Lowering a count or raising the threads could leave fewer blocks than the name says. 70000 and
// 100000 are not multiples of 32768, and 100000 does not divide evenly by 3.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReferenceAgreement,
    ::testing::Values(Case{"es_2_blocks", StreetScope::River, 6, 40, 70000, 2, true, -1, 2},
                      Case{"es_3_blocks_lock1", StreetScope::River, 6, 40, 100000, 2, true, 1, 3},
                      Case{"cfrp_2_blocks", StreetScope::River, 4, 20, 65536, 0, false, -1, 2},
                      Case{"cfrp_3_blocks_lock0", StreetScope::River, 4, 20, 98304, 0, false, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });
