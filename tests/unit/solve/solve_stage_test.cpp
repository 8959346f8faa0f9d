// What a solve reports to a progress display besides its iterations: the
// phase it is in, and the deal walks of the exploitability's best responses,
// on one thread and on threads sharing a responder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "engine.h"
#include "solve/workbench.h"

namespace {

// Sees every published walk of a shared best response: the phase and the
// counts the display reads at that moment.
class StageAtWalks : public solve::engine::ResponseWatch {
 public:
  explicit StageAtWalks(const solve::SolveStage& stage) : stage_(stage) {}
  void walked(int, std::uint64_t, bool) override {}
  void published(int, std::uint64_t) override {
    ++published_;
    if (stage_.phase.load() != solve::SolvePhase::Exploitability) wrong_phase_ = true;
    if (stage_.walks_total.load() == 0 || stage_.walks_done.load() > stage_.walks_total.load()) wrong_count_ = true;
  }
  void ended(int, std::uint64_t) override {}

  std::atomic<std::uint64_t> published_{0};
  std::atomic<bool> wrong_phase_{false}, wrong_count_{false};

 private:
  const solve::SolveStage& stage_;
};

struct Watching {
  explicit Watching(solve::engine::ResponseWatch* w) { solve::engine::watch_responses(w); }
  ~Watching() { solve::engine::watch_responses(nullptr); }
};

solve::WorkbenchSpec flop_spec(std::uint64_t deals) {
  solve::WorkbenchSpec s;
  s.street = solve::StreetScope::FlopTurnRiver;
  s.max_raises = 4;
  s.deals = deals;
  s.iters = 5000;
  return s;
}

}  // namespace

TEST(SolveStage, ReportsThePhasesAndEveryBestResponseWalk) {
  solve::WorkbenchSpec locked = flop_spec(300);
  solve::NodeLockSpec lock;
  lock.player = 0;
  for (std::uint64_t b = 0; b < locked.buckets; ++b) lock.probabilities["P0:Fb" + std::to_string(b)] = {1.0, 0.0, 0.0};
  locked.nodelock = lock;
  const struct {
    const char* name;
    solve::WorkbenchSpec spec;
    unsigned threads;
    std::uint64_t responders;
  } cases[] = {
      {"one thread", flop_spec(300), 1, 2},
      {"threads sharing a responder", flop_spec(300), 8, 2},
      {"one responder under a lock", locked, 8, 1},
      {"a river deal count not a multiple of the report step", [] {
         solve::WorkbenchSpec s;
         s.deals = 131;
         s.iters = 5000;
         return s;
       }(), 1, 2},
  };
  for (const auto& c : cases) {
    solve::SolveStage stage;
    StageAtWalks watch(stage);
    solve::SolveProgress progress{0};
    solve::SolveOptions options;
    options.threads = c.threads;
    options.stage = &stage;
    solve::WorkbenchOutcome out;
    {
      Watching watching(&watch);
      out = solve::solve_workbench(c.spec, progress, options);
    }
    ASSERT_TRUE(out.result) << c.name << ": " << out.error;
    EXPECT_EQ(stage.phase.load(), solve::SolvePhase::Rows) << c.name;
    // Four passes over the deals per responder.
    EXPECT_EQ(stage.walks_total.load(), c.responders * 4 * c.spec.deals) << c.name;
    EXPECT_EQ(stage.walks_done.load(), stage.walks_total.load()) << c.name;
    EXPECT_FALSE(watch.wrong_phase_.load()) << c.name;
    EXPECT_FALSE(watch.wrong_count_.load()) << c.name;
    if (c.threads > 1) {
      EXPECT_GT(watch.published_.load(), 0u) << c.name << ": the threads did not share a responder";
    }
  }
}
