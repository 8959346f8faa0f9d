#pragma once
// Seeded deal sampling and equity buckets. One SplitMix64 stream per solve
// feeds the shuffle and the sampled flop runouts; equities are exact counts
// of wins (1) and ties (1/2) against every holding of the unseen cards.
#include <array>
#include <cstdint>
#include <vector>

#include "solve/evaluator.h"
#include "solve/game.h"

namespace solve {

enum class StreetScope : std::uint8_t { River, TurnRiver, FlopTurnRiver };

inline constexpr std::uint64_t kSplitMixGamma = 0x9e3779b97f4a7c15ull;

inline constexpr std::uint64_t splitmix64_mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// One draw: add gamma to the state, return the mix of the new state.
inline std::uint64_t splitmix64_next(std::uint64_t& state) {
  state += kSplitMixGamma;
  return splitmix64_mix(state);
}

// Uniform number in [0, 1) from one draw: (z >> 11) * 2^-53.
inline double splitmix64_uniform(std::uint64_t& state) {
  return static_cast<double>(splitmix64_next(state) >> 11) * 0x1p-53;
}

// The deal stream's initial state: mix(seed + gamma).
inline std::uint64_t new_deal_rng(std::uint64_t seed) { return splitmix64_mix(seed + kSplitMixGamma); }

int scope_streets(StreetScope scope);

// Draws one deal takes from the stream: 9, plus 2 x 48 for the flop runouts.
std::uint64_t draws_per_deal(StreetScope scope);

double compute_river_equity(const std::array<CardCode, 5>& board, const std::array<CardCode, 2>& hole);
double compute_turn_equity(const std::array<CardCode, 4>& board, const std::array<CardCode, 2>& hole);
// Advances the stream by 2 x runouts draws.
double compute_flop_equity(const std::array<CardCode, 3>& flop, const std::array<CardCode, 2>& hole, int runouts,
                           std::uint64_t& stream);

// floor(e * B) clamped to 0..255, then capped at B - 1.
std::uint8_t bucket_of_equity(double equity, std::uint64_t buckets);

// One deal from the stream, step by step (the 9-step shuffle at the top of
// the deck, then the buckets in their fixed draw order, then the showdown).
DealRecord sample_deal(std::uint64_t& stream, StreetScope scope, std::uint64_t buckets);

// count deals from new_deal_rng(seed), spread over `threads` threads; equal to
// calling sample_deal count times in a row.
std::vector<DealRecord> sample_deals(std::uint64_t seed, StreetScope scope, std::uint64_t buckets, std::uint64_t count,
                                     unsigned threads);

}  // namespace solve
