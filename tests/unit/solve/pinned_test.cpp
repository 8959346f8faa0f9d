// The default turn-river and flop-to-river solves, with and without a lock,
// at 1, 2 and 8 threads, pinned to the outputs the engine gave before its
// best response ran on several threads: the way the work is shared out must
// never change a bit of a result. (The thread count decides the solve blocks,
// so each count has its own values.) The locked solves are pinned as both
// players traverse under a lock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "solve/workbench.h"

using solve::StreetScope;
using solve::WorkbenchSpec;

namespace {

// FNV-1a over every row: bucket, each label and the bits of its frequency, the bits of the EV.
struct Digest {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  }
  void u64(std::uint64_t v) { bytes(&v, sizeof v); }
  void f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
  }
};

std::string rows_digest(const solve::WorkbenchResult& r) {
  Digest d;
  d.u64(r.rows.size());
  for (const auto& row : r.rows) {
    d.u64(row.bucket);
    d.u64(row.actions.size());
    for (const auto& [label, p] : row.actions) {
      d.bytes(label.data(), label.size());
      d.u64(label.size());
      d.f64(p);
    }
    d.f64(row.ev);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(d.h));
  return text;
}

std::string hex_float(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

struct Pin {
  const char* name;
  StreetScope scope;
  int lock;  // -1: none; else the locked player, whose first key on the first street plays Check 1, Bet1 1, Bet2 2 in even buckets
  unsigned threads;
  const char* id;
  double exploitability;
  const char* rows;
};

// The page's defaults (25 buckets, 5,000 deals, 200,000 ES-DCFR iterations, seed 42) in the given scope.
WorkbenchSpec spec_of(const Pin& p) {
  WorkbenchSpec s;
  s.street = p.scope;
  if (p.lock >= 0) {
    solve::NodeLockSpec lock;
    lock.player = static_cast<std::uint64_t>(p.lock);
    const char letter = p.scope == StreetScope::TurnRiver ? 'T' : 'F';
    for (std::uint64_t b = 0; b < s.buckets; b += 2)
      lock.probabilities["P" + std::to_string(p.lock) + ":" + letter + "b" + std::to_string(b)] = {1.0, 1.0, 2.0};
    s.nodelock = lock;
  }
  return s;
}

class Pinned : public ::testing::TestWithParam<Pin> {};

TEST_P(Pinned, SameOutputs) {
  const Pin& p = GetParam();
  solve::SolveProgress progress{0};
  solve::SolveOptions options;
  options.threads = p.threads;
  const auto out = solve::solve_workbench(spec_of(p), progress, options);
  ASSERT_TRUE(out.result) << out.error;
  const auto& r = *out.result;
  EXPECT_EQ(r.id, p.id);
  EXPECT_EQ(hex_float(r.exploitability), hex_float(p.exploitability)) << r.exploitability;
  EXPECT_EQ(rows_digest(r), p.rows);
  EXPECT_EQ(r.rows.size(), 25u);
}

}  // namespace

// Fewer than 65,536 iterations train as one block on any thread count, so
// only the helpers' share-out of the deal sampling, the best responses and the
// values changes with it: every thread count must give the same bits.
TEST(ThreadCounts, OneBlockGivesOneResult) {
  for (const int lock : {-1, 0, 1}) {
    Pin p{"", StreetScope::FlopTurnRiver, lock, 1, "", 0, ""};
    WorkbenchSpec spec = spec_of(p);
    spec.buckets = 10;
    spec.deals = 600;  // enough work for the best responses to use the threads
    spec.iters = 20000;
    if (lock >= 0) {
      // spec_of locked the 25-bucket keys; keep those of 10 buckets.
      auto& table = spec.nodelock->probabilities;
      for (auto it = table.begin(); it != table.end();)
        it = std::stoul(it->first.substr(it->first.find('b') + 1)) < spec.buckets ? std::next(it) : table.erase(it);
    }
    std::string id, rows, exploitability;
    for (const unsigned threads : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 13u}) {
      solve::SolveProgress progress{0};
      solve::SolveOptions options;
      options.threads = threads;
      const auto out = solve::solve_workbench(spec, progress, options);
      ASSERT_TRUE(out.result) << out.error;
      EXPECT_EQ(out.result->metrics.at("threads"), 1.0);
      if (threads == 1) {
        id = out.result->id;
        rows = rows_digest(*out.result);
        exploitability = hex_float(out.result->exploitability);
        continue;
      }
      EXPECT_EQ(out.result->id, id) << "lock " << lock << ", " << threads << " threads";
      EXPECT_EQ(rows_digest(*out.result), rows) << "lock " << lock << ", " << threads << " threads";
      EXPECT_EQ(hex_float(out.result->exploitability), exploitability) << "lock " << lock << ", " << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    DefaultSolves, Pinned,
    ::testing::Values(Pin{"turnriver_1", StreetScope::TurnRiver, -1, 1,
                          "wb-turnriver25-esdcfr-520a87ec456d", 0x1.723169ea7f95cp-4, "1a5f0339fe4af452"},
                      Pin{"turnriver_2", StreetScope::TurnRiver, -1, 2,
                          "wb-turnriver25-esdcfr-07c98165928e", 0x1.54dff7d7344d4p-2, "834ffaba14c56216"},
                      Pin{"turnriver_8", StreetScope::TurnRiver, -1, 8,
                          "wb-turnriver25-esdcfr-0ff4c57a5845", 0x1.6643a8e5c5599p-1, "8925da20da075d74"},
                      Pin{"turnriver_lock1_1", StreetScope::TurnRiver, 1, 1,
                          "wb-turnriver25-esdcfr-45cc72e1b066", 0x1.8387629ae69bep-5, "6ee6e68c8933b824"},
                      Pin{"turnriver_lock1_2", StreetScope::TurnRiver, 1, 2,
                          "wb-turnriver25-esdcfr-2ac85cfe62ba", 0x1.88f263a0f580cp-3, "d3081ce9a7925f4e"},
                      Pin{"turnriver_lock1_8", StreetScope::TurnRiver, 1, 8,
                          "wb-turnriver25-esdcfr-39bb48f47217", 0x1.761e9098241dp-2, "a2c6e2fa7cc70c2c"},
                      Pin{"ftr_1", StreetScope::FlopTurnRiver, -1, 1,
                          "wb-ftr25-esdcfr-393a79c1e523", 0x1.158146c2e70ebp+1, "046814228f48c169"},
                      Pin{"ftr_2", StreetScope::FlopTurnRiver, -1, 2,
                          "wb-ftr25-esdcfr-1f4a4b9396ce", 0x1.727533389b8ecp+1, "064cf4c070831893"},
                      Pin{"ftr_8", StreetScope::FlopTurnRiver, -1, 8,
                          "wb-ftr25-esdcfr-4aa8fe5c49b9", 0x1.bc9c06b57d863p+1, "0c169bb7cc1b78d3"},
                      Pin{"ftr_lock0_1", StreetScope::FlopTurnRiver, 0, 1,
                          "wb-ftr25-esdcfr-62b6c384ed01", 0x1.289179f2d3508p-1, "89876cecfd978cf2"},
                      Pin{"ftr_lock0_2", StreetScope::FlopTurnRiver, 0, 2,
                          "wb-ftr25-esdcfr-539699d1a161", 0x1.482afb0b64474p+0, "fde702c1863c3e0c"},
                      Pin{"ftr_lock0_8", StreetScope::FlopTurnRiver, 0, 8,
                          "wb-ftr25-esdcfr-e620153e2bd4", 0x1.741331ed2fa35p+0, "454fcf9ac94b0c97"}),
    [](const auto& info) { return std::string(info.param.name); });
