/*
 * Runs the solver from its block plan and spec checks through whole solves to the result's id,
 * JSON and CSV text. Solving tests edit a WorkbenchSpec, mostly one from small_spec, and read back
 * a result, an error text or the internal-error flag. Most go through run; the progress test calls
 * solve_workbench itself so that it holds the counter. The ResultText tests build strategies and
 * rows by hand, so exact text can be compared without solving.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "solve/workbench.h"
#include "unit/solve/solve_run.h"

using solve::StreetScope;
using solve::WorkbenchSpec;
using solvetest::run;

namespace {

WorkbenchSpec small_spec() {
  WorkbenchSpec s;
  s.buckets = 6;
  s.deals = 200;
  s.iters = 3000;
  return s;
}

}  // namespace

TEST(Workbench, BlockPlans) {
  // The expected plans fit iters / 32768 rounded down, at least 1 and at most the thread count.
  // 100000 gives 3 blocks even with 16 threads, and the remainder of 1 goes to the first; 65535 is
  // one short of a second block. Zero iterations still give one empty block.
  struct Case {
    std::uint64_t iters;
    unsigned threads;
    std::vector<std::uint64_t> counts, starts;
  } cases[] = {
      {10000, 16, {10000}, {0}},
      {100000, 16, {33334, 33333, 33333}, {0, 33334, 66667}},
      {1000000, 8, {125000, 125000, 125000, 125000, 125000, 125000, 125000, 125000}, {0, 125000, 250000, 375000, 500000, 625000, 750000, 875000}},
      {65535, 8, {65535}, {0}},
      {65536, 8, {32768, 32768}, {0, 32768}},
      {0, 4, {0}, {0}},
  };
  for (const auto& c : cases) {
    const auto plan = solve::plan_solve_blocks(c.iters, c.threads);
    std::vector<std::uint64_t> counts, starts;
    for (const auto& b : plan) counts.push_back(b.count), starts.push_back(b.start);
    EXPECT_EQ(counts, c.counts) << c.iters;
    EXPECT_EQ(starts, c.starts) << c.iters;
  }
  // Progress adds per block: 125,000 adds 15,625 eight times; 5 adds 1 five times; 70 adds 8 eight times and 6 once.
  struct Adds {
    // The chunk is an eighth of the count rounded down, but at least 1. So 15 has chunk 1 and
    // needs 15 adds, not 8.
    std::uint64_t count, chunk, adds;
  } adds[] = {{125000, 15625, 8}, {5, 1, 5}, {64, 8, 8}, {70, 8, 9}, {15, 1, 15}};
  for (const auto& a : adds) {
    const std::uint64_t chunk = solve::progress_chunk(a.count);
    EXPECT_EQ(chunk, a.chunk) << a.count;
    // Rounds up to count the last partial add: (70 + 7) / 8 = 9.
    EXPECT_EQ((a.count + chunk - 1) / chunk, a.adds) << a.count;
  }
  // Block 0 starts from the same state whatever the block count.
  EXPECT_EQ(solve::block_seed(42, 0), solve::splitmix64_mix(42 + solve::kSplitMixGamma));
  EXPECT_NE(solve::block_seed(42, 1), solve::block_seed(42, 0));
}

TEST(Workbench, SpecChecksInOrder) {
  // Some cases break two rules at once, and the wanted text shows which check comes first: with
  // buckets and deals both 0, buckets is reported; with max_raises 33 and stack 0, max_raises is.
  struct Case {
    void (*edit)(WorkbenchSpec&);
    const char* want;
  } cases[] = {
      {[](WorkbenchSpec& s) { s.buckets = 0; s.deals = 0; }, "buckets 必须在 1..=255（got 0）"},
      {[](WorkbenchSpec& s) { s.buckets = 256; }, "buckets 必须在 1..=255（got 256）"},
      {[](WorkbenchSpec& s) { s.deals = 0; s.bet1 = 0; }, "deals 必须 ≥ 1"},
      {[](WorkbenchSpec& s) { s.bet1 = 0.33; s.bet2 = 0; }, "bet1/bet2 必须为正有限数"},
      {[](WorkbenchSpec& s) { s.bet1 = -1; }, "bet1/bet2 必须为正有限数"},
      {[](WorkbenchSpec& s) { s.bet2 = std::numeric_limits<double>::infinity(); }, "bet1/bet2 必须为正有限数"},
      {[](WorkbenchSpec& s) { s.bet1 = std::nan(""); }, "bet1/bet2 必须为正有限数"},
      {[](WorkbenchSpec& s) { s.max_raises = 33; s.stack = 0; }, "max_raises ≤ 32（got 33）"},
      {[](WorkbenchSpec& s) { s.stack = 0; }, "stack 必须为正有限数（bb）"},
      {[](WorkbenchSpec& s) { s.nodelock = solve::NodeLockSpec{2, {}}; }, "nodelock.player 必须是 0 或 1"},
      {[](WorkbenchSpec& s) {
         // With 3 buckets the last key is Rb2, so Rb3 is one past the end.
         s.buckets = 3;
         s.nodelock = solve::NodeLockSpec{1, {{"P1:Rb3", {1, 1, 1}}}};
       },
       "nodelock 未知信息集键 P1:Rb3（合法键形如 P1:Rb3 / P0:Rb3:CB1，见 workbench 模块文档）"},
      {[](WorkbenchSpec& s) { s.nodelock = solve::NodeLockSpec{0, {{"P1:Rb3", {1, 1, 1}}}}; },
       "nodelock 未知信息集键 P1:Rb3（合法键形如 P1:Rb3 / P0:Rb3:CB1，见 workbench 模块文档）"},
      {[](WorkbenchSpec& s) { s.nodelock = solve::NodeLockSpec{1, {{"P1:Rb3", {0.5, 0.5}}}}; },
       "nodelock P1:Rb3 概率向量长度 2 与动作数 3 不符（动作序 [\"Check\", \"Bet1\", \"Bet2\"]）"},
      {[](WorkbenchSpec& s) { s.nodelock = solve::NodeLockSpec{1, {{"P1:Rb3", {0, 0, 0}}}}; },
       "nodelock P1:Rb3 概率向量之和必须为正有限数"},
      // Negative and non-finite entries: after the length, before the sum.
      {[](WorkbenchSpec& s) { s.nodelock = solve::NodeLockSpec{0, {{"P0:Rb3", {-1, 1, 1}}}}; },
       "nodelock P0:Rb3 概率向量含负数或非有限值"},
      {[](WorkbenchSpec& s) { s.nodelock = solve::NodeLockSpec{1, {{"P1:Rb3", {-1, 0, 0}}}}; },
       "nodelock P1:Rb3 概率向量含负数或非有限值"},
      {[](WorkbenchSpec& s) { s.nodelock = solve::NodeLockSpec{1, {{"P1:Rb3", {1, std::nan(""), 1}}}}; },
       "nodelock P1:Rb3 概率向量含负数或非有限值"},
      {[](WorkbenchSpec& s) {
         s.nodelock = solve::NodeLockSpec{1, {{"P1:Rb3", {1, 1, std::numeric_limits<double>::infinity()}}}};
       },
       "nodelock P1:Rb3 概率向量含负数或非有限值"},
      {[](WorkbenchSpec& s) { s.nodelock = solve::NodeLockSpec{1, {{"P1:Rb3", {-1, 1}}}}; },
       "nodelock P1:Rb3 概率向量长度 2 与动作数 3 不符（动作序 [\"Check\", \"Bet1\", \"Bet2\"]）"},
      // Entries are checked in byte order of their keys: Rb10 before Rb2.
      {[](WorkbenchSpec& s) { s.nodelock = solve::NodeLockSpec{1, {{"P1:Rb2", {0, 0, 0}}, {"P1:Rb10", {1}}}}; },
       "nodelock P1:Rb10 概率向量长度 1 与动作数 3 不符（动作序 [\"Check\", \"Bet1\", \"Bet2\"]）"},
  };
  for (const auto& c : cases) {
    WorkbenchSpec s = small_spec();
    // Makes both Rb3 and Rb10 legal keys, which the six buckets of small_spec would not. Set
    // before the edit so that a case can still override it.
    s.buckets = 20;
    c.edit(s);
    const auto out = run(s);
    EXPECT_FALSE(out.result.has_value()) << c.want;
    // A refused spec is an ordinary error; the flag is for failures during the solve, as in
    // HugeDealCountEndsAsPanic.
    EXPECT_FALSE(out.internal_error);
    EXPECT_EQ(out.error, c.want);
  }
  // Limits that pass; a lock's player is not checked without a lock.
  WorkbenchSpec s = small_spec();
  s.buckets = 255;
  s.max_raises = 32;
  s.deals = 20;
  s.iters = 10;
  EXPECT_TRUE(run(s).result.has_value());
}

TEST(Workbench, LockNormalisation) {
  solve::WorkbenchGame shape;
  shape.buckets = 20;
  solve::NodeLock lock;
  const solve::NodeLockSpec spec{1, {{"P1:Rb3", {1, 1, 2}}, {"P1:Rb4:B1", {0, 1, 3}}}};
  // A result that tests false means the lock was accepted and written to the last argument;
  // otherwise the result is the error text.
  ASSERT_FALSE(solve::check_node_lock(spec, shape, lock));
  EXPECT_EQ(lock.player, 1);
  // Weights follow the action order and are divided by their sum: 1, 1, 2 over 4. Quarters are
  // exact in binary, so whole maps can be compared with ==.
  const std::map<std::string, double> want = {{"Check", 0.25}, {"Bet1", 0.25}, {"Bet2", 0.5}};
  EXPECT_EQ(lock.table.at("P1:Rb3"), want);
  // Facing a bet the order is Fold, Call, Raise1, so 0, 1, 3 over 4 gives these values.
  const std::map<std::string, double> facing = {{"Fold", 0.0}, {"Call", 0.25}, {"Raise1", 0.75}};
  EXPECT_EQ(lock.table.at("P1:Rb4:B1"), facing);
  // A negative entry is refused, not stored as a negative probability; a
  // negative zero is a zero.
  EXPECT_EQ(solve::check_node_lock({1, {{"P1:Rb4:B1", {-1, 2, 3}}}}, shape, lock),
            "nodelock P1:Rb4:B1 概率向量含负数或非有限值");
  ASSERT_FALSE(solve::check_node_lock({1, {{"P1:Rb3", {-0.0, 1, 1}}}}, shape, lock));
  // The first call left 0.25 here, so 0.5 also shows that the reused lock was overwritten.
  EXPECT_EQ(lock.table.at("P1:Rb3").at("Bet1"), 0.5);
  // -0.0 == 0.0 holds, so only the sign bit can tell them apart.
  EXPECT_FALSE(std::signbit(lock.table.at("P1:Rb3").at("Check")));
}

// A lock entry of -0.0 solves, prints and is named exactly as one of 0.
TEST(Workbench, NegativeZeroLockIsZero) {
  struct Case {
    bool es;
    int player;
    const char* key;
  } cases[] = {{false, 0, "P0:Rb0"}, {true, 0, "P0:Rb2"}, {false, 1, "P1:Rb1"}};
  for (const auto& c : cases) {
    WorkbenchSpec s = small_spec();
    s.algo_es = c.es;
    s.iters = 500;
    // The cast is needed because braces refuse to narrow an int to an unsigned type.
    s.nodelock = solve::NodeLockSpec{static_cast<std::uint64_t>(c.player), {{c.key, {-0.0, 1, -0.0}}}};
    const auto negative = run(s);
    s.nodelock = solve::NodeLockSpec{static_cast<std::uint64_t>(c.player), {{c.key, {0.0, 1, 0.0}}}};
    const auto positive = run(s);
    ASSERT_TRUE(negative.result && positive.result) << negative.error << positive.error;
    EXPECT_EQ(negative.result->id, positive.result->id) << c.key;
    const std::string csv = solve::format_result_csv(*negative.result);
    EXPECT_EQ(csv, solve::format_result_csv(*positive.result)) << c.key;
    // The comparison above would pass if both texts held a negative zero. This search also covers
    // the EV column.
    EXPECT_EQ(csv.find("-0.0000"), std::string::npos) << csv;
  }
}

TEST(Workbench, MetricsAndRows) {
  struct Case {
    bool es;
    bool lock;
    std::uint64_t iters;
  } cases[] = {{false, false, 3000}, {true, false, 3000}, {true, true, 3000}, {false, false, 0}};
  for (const auto& c : cases) {
    WorkbenchSpec s = small_spec();
    s.algo_es = c.es;
    s.iters = c.iters;
    if (c.lock) s.nodelock = solve::NodeLockSpec{};  // an empty lock still counts
    const auto out = run(s);
    ASSERT_TRUE(out.result) << out.error;
    const auto& r = *out.result;
    const auto& m = r.metrics;
    // These two metrics are present only when the option was used; the ones in the loop below are
    // present in every case.
    EXPECT_EQ(m.count("algo_es"), c.es ? 1u : 0u);
    EXPECT_EQ(m.count("nodelock"), c.lock ? 1u : 0u);
    for (const char* k : {"iterations", "buckets", "deals", "stack", "streets", "bet1", "bet2", "max_raises", "threads",
                          "exploitability", "seconds"})
      EXPECT_EQ(m.count(k), 1u) << k;
    EXPECT_EQ(m.at("iterations"), static_cast<double>(c.iters));
    // Both 3000 and 0 iterations fit in one block, so one thread is reported.
    EXPECT_EQ(m.at("threads"), 1.0);
    EXPECT_EQ(m.at("exploitability"), r.exploitability);
    EXPECT_GE(r.exploitability, 0.0);
    ASSERT_EQ(r.rows.size(), s.buckets);
    for (std::size_t b = 0; b < r.rows.size(); ++b) {
      const auto& row = r.rows[b];
      EXPECT_EQ(row.bucket, b);
      // Must stop the test on failure, since the lines below index three actions.
      ASSERT_EQ(row.actions.size(), 3u);
      EXPECT_EQ(row.actions[0].first, "Check");
      EXPECT_EQ(row.actions[1].first, "Bet1");
      EXPECT_EQ(row.actions[2].first, "Bet2");
      // Untrained rows hold exactly one third per action. Trained frequencies carry rounding, so
      // only their sum is checked, with a tolerance.
      if (c.iters == 0)
        for (const auto& a : row.actions) EXPECT_EQ(a.second, 1.0 / 3.0);
      else
        EXPECT_NEAR(row.actions[0].second + row.actions[1].second + row.actions[2].second, 1.0, 1e-12);
    }
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.id.rfind(c.es ? "wb-river6-esdcfr-" : "wb-river6-cfrp-", 0), 0u) << r.id;
    EXPECT_EQ(r.id.size(), std::string(c.es ? "wb-river6-esdcfr-" : "wb-river6-cfrp-").size() + 12);
  }
}

TEST(Workbench, IdsAreReproducible) {
  WorkbenchSpec s = small_spec();
  const auto a = run(s, 2), b = run(s, 2);
  // build_result_id takes no seed, so a new seed can change the id only through the strategy it
  // leads to.
  s.seed = 43;
  const auto c = run(s, 2);
  ASSERT_TRUE(a.result && b.result && c.result);
  EXPECT_EQ(a.result->id, b.result->id);
  EXPECT_NE(a.result->id, c.result->id);
  s = small_spec();
  s.street = StreetScope::FlopTurnRiver;
  s.buckets = 20;
  s.deals = 4;
  s.iters = 50;
  const auto ftr = run(s, 2);
  ASSERT_TRUE(ftr.result);
  // The id names esdcfr although this test never sets algo_es.
  EXPECT_EQ(ftr.result->id.rfind("wb-ftr20-esdcfr-", 0), 0u);
}

TEST(Workbench, ExploitabilityFallsWithTraining) {
  WorkbenchSpec s;
  s.buckets = 10;
  s.deals = 500;
  s.iters = 10000;
  const auto early = run(s, 2);
  s.iters = 1000000;
  const auto late = run(s, 2);
  ASSERT_TRUE(early.result && late.result);
  // An exploitability of 0 would pass the ratio test below, so it is ruled out first.
  EXPECT_GT(late.result->exploitability, 0.0);
  EXPECT_LT(late.result->exploitability, 0.5 * early.result->exploitability);
}

TEST(Workbench, HugeDealCountEndsAsPanic) {
  WorkbenchSpec s = small_spec();
  // Passes the spec checks, which ask only for at least 1, but is far more than memory can hold,
  // so the failure comes from the solve itself.
  s.deals = std::uint64_t{1} << 60;
  const auto out = run(s);
  EXPECT_FALSE(out.result);
  EXPECT_TRUE(out.internal_error);
  EXPECT_EQ(out.error, "workbench 求解线程 panic");
}

TEST(Workbench, ProgressCountsEveryIteration) {
  WorkbenchSpec s = small_spec();
  // 70000 / 32768 gives two blocks of 35000, so only two of the three threads allowed are used.
  // Each block adds 4375 eight times.
  s.iters = 70000;
  solve::SolveProgress progress{0};
  solve::SolveOptions o;
  o.threads = 3;
  const auto out = solve::solve_workbench(s, progress, o);
  ASSERT_TRUE(out.result);
  EXPECT_EQ(progress.load(), 70000u);
  EXPECT_EQ(out.result->metrics.at("threads"), 2.0);
}

TEST(ResultText, JsonNumbers) {
  // Whole numbers keep a ".0" in decimal form but not before an exponent. 1e-5 is still written
  // out; anything smaller here, and 1e16 upwards, takes an exponent.
  struct Case {
    double v;
    const char* want;
  } cases[] = {{1.0, "1.0"},       {0.5, "0.5"},         {1.0 / 3.0, "0.3333333333333333"},
               {0.0, "0.0"},       {-0.25, "-0.25"},     {1e-7, "1e-7"},
               {1.5e-7, "1.5e-7"}, {1e-5, "0.00001"},    {9.5e-6, "9.5e-6"},
               {123456.0, "123456.0"}, {1e16, "1e16"},   {2.5e20, "2.5e20"}};
  for (const auto& c : cases) EXPECT_EQ(solve::format_json_double(c.v), c.want) << c.v;
}

TEST(ResultText, StrategyJsonAndId) {
  solve::StrategyMap m;
  // Inserted before Rb10 but printed after it, as keys go in byte order. The order of insertion
  // therefore cannot change the text.
  m["P0:Rb2"] = {{"Check", 1.0}};
  m["P0:Rb10"] = {{"Check", 0.5}, {"Bet2", 0.25}, {"Bet1", 0.25}};
  EXPECT_EQ(solve::strategy_json(m),
            "{\"P0:Rb10\":{\"Bet1\":0.25,\"Bet2\":0.25,\"Check\":0.5},\"P0:Rb2\":{\"Check\":1.0}}");
  const std::string id = solve::build_result_id(m, StreetScope::River, 20, false);
  EXPECT_EQ(id.rfind("wb-river20-cfrp-", 0), 0u);
  EXPECT_EQ(id.size(), 16u + 12u);
  // The prefix is 16 characters long, so the check starts at the first hex digit.
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 16), std::string::npos);
  std::string hex;
  // The first two bytes show that leading zeros are kept, the others that letters are lower case.
  const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  solve::append_hex_bytes(hex, bytes, 4);
  EXPECT_EQ(hex, "000fa5ff");
}

TEST(ResultText, Csv) {
  solve::WorkbenchResult r;
  r.rows.push_back({{{"Check", 1.0}, {"Bet1", 0.0}, {"Bet2", 0.0}}, 0, -1.5});
  r.rows.push_back({{{"Check", 1.0 / 3.0}, {"Bet1", 1.0 / 3.0}, {"Bet2", 1.0 / 3.0}}, 1, 0.25});
  // EV belongs to the bucket, so it repeats on each of its action lines. The text opens with the
  // UTF-8 byte order mark.
  const std::string csv = solve::format_result_csv(r);
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF桶,动作,频率,EV\n"
            "0,Check,1.0000,-1.5000\n0,Bet1,0.0000,-1.5000\n0,Bet2,0.0000,-1.5000\n"
            "1,Check,0.3333,0.2500\n1,Bet1,0.3333,0.2500\n1,Bet2,0.3333,0.2500\n");
  EXPECT_EQ(solve::format_result_csv({}), "\xEF\xBB\xBF桶,动作,频率,EV\n");
}

TEST(ResultText, RowFrequenciesAndProbabilities) {
  const std::vector<solve::TreeAction> open = {solve::TreeAction::check(), solve::TreeAction::bet(0),
                                               solve::TreeAction::bet(1)};
  // Actions missing from a given map get 0; only a null map, as below, gives the uniform third.
  const std::map<std::string, double> check_only = {{"Check", 1.0}};
  auto f = solve::build_row_action_freqs(open, &check_only, 1.0);
  EXPECT_EQ(f[0].second, 1.0);
  EXPECT_EQ(f[1].second, 0.0);
  EXPECT_EQ(f[2].second, 0.0);
  f = solve::build_row_action_freqs(open, nullptr, 0.0);
  EXPECT_EQ(f[2].second, 1.0 / 3.0);

  solve::StrategyMap s;
  // Stored weights need not sum to 1: Call is 2 / 4. A known key without the action gives 0.
  s["K"] = {{"Fold", 0.0}, {"Call", 2.0}, {"Raise1", 2.0}};
  // A zero sum cannot be divided by, so the answer falls back to one over the action count, as for
  // a missing key.
  s["Z"] = {{"Fold", 0.0}};
  EXPECT_EQ(solve::strategy_action_probability(s, "K", "Call", 3), 0.5);
  EXPECT_EQ(solve::strategy_action_probability(s, "K", "Fold", 3), 0.0);
  EXPECT_EQ(solve::strategy_action_probability(s, "K", "Raise2", 3), 0.0);
  EXPECT_EQ(solve::strategy_action_probability(s, "Z", "Call", 2), 0.5);
  EXPECT_EQ(solve::strategy_action_probability(s, "missing", "Call", 3), 1.0 / 3.0);
}
