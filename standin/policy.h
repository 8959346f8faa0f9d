#pragma once
// The opponents' simple seeded policy and the deterministic grading rule.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dealer.h"
#include "rng.h"

namespace standin {

// Share of the pot the hand wins against `opponents` random hands, by
// sampling the unseen cards; deterministic for one generator state.
double hand_strength(std::array<int, 2> hole, const std::vector<int>& board, int opponents, Rng& rng, int samples);

// An opponent's action: stronger hands bet and raise, weak ones fold to bets,
// with some seeded randomness; raises per street are capped so hands end.
Act choose_action(const Table& t, int seat, Rng& rng);

// What a grade is computed from: the spot as it stood before the action.
struct Spot {
  std::array<int, 2> hole{-1, -1};
  std::vector<int> board;
  int street = 0;
  int opponents = 1;   // other seats still in the hand
  uint64_t pot = 0;    // every seat's chips in the hand so far
  uint64_t bb = 20;
  Legal legal;
};

struct Grade {
  std::string verdict;   // "green", "yellow", "red"
  char letter = 'g';     // 'g', 'y', 'r'
  double ev_loss_bb = 0;
  double confidence = 0.9;
  std::string leak;      // leak-kind key of a yellow or red decision
  std::string act;       // "fold", "check", "call", "bet", "raise"
};

// The rule: the baseline plays aggressive with strength 0.7 or more (when it
// may raise), passive when the strength covers the price, and folds
// otherwise; a different choice loses EV in proportion to the pot and the
// strength gap. Green up to 0.5 bb, yellow up to 2 bb, red beyond. Multiway
// spots after the flop (three or more opponents) are outside the baseline:
// confidence 0.2.
Grade grade_action(const Spot& spot, const Act& act, uint64_t seed);

}  // namespace standin
