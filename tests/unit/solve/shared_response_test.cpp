// The best response shared by threads when one of them stalls: its deal is
// walked again by another thread, the stalled walk is dropped however late
// it ends, and every record slot is free again when the best response ends.
// The stall is made by holding one walk until another walk of its deal
// (again, or in the next pass) is recorded, so the test does not depend on
// timing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine.h"
#include "solve/workbench.h"
#include "unit/solve/solve_run.h"

namespace {

// Holds each responder's first walk of deal number `held` (not a walk
// again) until its deal number `release_at` is published, and sums the
// slots still taken at each end.
class HoldFirstWalk : public solve::engine::ResponseWatch {
 public:
  HoldFirstWalk(std::uint64_t held, std::uint64_t release_at) : held_deal_(held), release_at_(release_at) {}

  void walked(int responder, std::uint64_t deal, bool again) override {
    if (deal != held_deal_ || again) return;
    std::unique_lock<std::mutex> lock(m_);
    held_[responder] = true;
    if (!cv_.wait_for(lock, std::chrono::seconds(60), [&] { return released_[responder]; })) timed_out_ = true;
  }
  void published(int responder, std::uint64_t deal) override {
    if (deal != release_at_) return;
    std::lock_guard<std::mutex> lock(m_);
    released_[responder] = true;
    cv_.notify_all();
  }
  void ended(int, std::uint64_t slots_taken) override {
    std::lock_guard<std::mutex> lock(m_);
    ++ends_;
    taken_ += slots_taken;
  }

  std::map<int, bool> held() const { return held_; }
  bool timed_out() const { return timed_out_; }
  int ends() const { return ends_; }
  std::uint64_t taken() const { return taken_; }

 private:
  const std::uint64_t held_deal_, release_at_;
  std::mutex m_;
  std::condition_variable cv_;
  std::map<int, bool> held_, released_;
  bool timed_out_ = false;
  int ends_ = 0;
  std::uint64_t taken_ = 0;
};

// Unsets the watch however the test ends.
struct Watching {
  explicit Watching(solve::engine::ResponseWatch* w) { solve::engine::watch_responses(w); }
  ~Watching() { solve::engine::watch_responses(nullptr); }
};

enum class Hold { FirstUntilAgain, FirstUntilNextPass, LastOfPassUntilAgain };

struct Case {
  const char* name;
  const solve::WorkbenchSpec* spec;
  Hold hold;
};

solve::WorkbenchSpec flop_spec(std::uint64_t max_raises, std::uint64_t deals, double bet1, double bet2, double stack,
                               std::uint64_t buckets = 25) {
  solve::WorkbenchSpec s;
  s.street = solve::StreetScope::FlopTurnRiver;
  s.buckets = buckets;
  s.max_raises = max_raises;
  s.deals = deals;
  s.iters = 5000;  // one block on any thread count
  s.bet1 = bet1;
  s.bet2 = bet2;
  s.stack = stack;
  return s;
}

}  // namespace

TEST(SharedResponse, AStalledWalkIsWalkedAgainAndFreesItsSlot) {
  // Several record slots per thread; one slot per thread and one spare (a
  // deal's records take about a third of a responder's share of the byte
  // budget); with 2 buckets nearly every deal after the held one waits for it.
  const solve::WorkbenchSpec slots = flop_spec(4, 300, 0.5, 1.0, 100.0);
  const solve::WorkbenchSpec one_slot = flop_spec(6, 40, 0.3, 0.6, 2000.0);
  const solve::WorkbenchSpec one_slot_few_buckets = flop_spec(6, 40, 0.3, 0.6, 2000.0, 2);
  const Case cases[] = {
      {"slots", &slots, Hold::FirstUntilAgain},
      {"slots, next pass", &slots, Hold::FirstUntilNextPass},
      {"slots, end of the pass", &slots, Hold::LastOfPassUntilAgain},
      {"one slot", &one_slot, Hold::FirstUntilAgain},
      {"one slot, next pass", &one_slot, Hold::FirstUntilNextPass},
      {"one slot, end of the pass", &one_slot, Hold::LastOfPassUntilAgain},
      {"one slot, 2 buckets", &one_slot_few_buckets, Hold::FirstUntilAgain},
  };
  std::map<const solve::WorkbenchSpec*, solve::WorkbenchOutcome> alone_of;
  for (const Case& c : cases) {
    if (!alone_of.count(c.spec)) alone_of[c.spec] = solvetest::run(*c.spec, 1);
    const auto& alone = alone_of[c.spec];
    ASSERT_TRUE(alone.result) << alone.error;
    const std::uint64_t held = c.hold == Hold::LastOfPassUntilAgain ? c.spec->deals - 1 : 0;
    HoldFirstWalk hold(held, c.hold == Hold::FirstUntilNextPass ? held + c.spec->deals : held);
    solve::WorkbenchOutcome shared;
    {
      Watching watching(&hold);
      shared = solvetest::run(*c.spec, 8);
    }
    ASSERT_TRUE(shared.result) << c.name << ": " << shared.error;
    EXPECT_EQ(hold.held(), (std::map<int, bool>{{0, true}, {1, true}})) << c.name;
    EXPECT_FALSE(hold.timed_out()) << c.name << ": no other walk recorded the held deal";
    EXPECT_EQ(hold.ends(), 2) << c.name;
    EXPECT_EQ(hold.taken(), 0u) << c.name;
    EXPECT_EQ(shared.result->id, alone.result->id) << c.name;
    EXPECT_EQ(shared.result->exploitability, alone.result->exploitability) << c.name;
  }
}
