#pragma once
// Literal reference implementation of the solver engine, written step by step
// from the rules with plain loops, text keys and hash tables. It is the oracle
// the fast engine is checked against bit for bit, and it is slow on purpose.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "solve/deals.h"
#include "solve/game.h"
#include "solve/range.h"

namespace solveref {

using solve::CardCode;
using solve::DealRecord;
using solve::StreetScope;

// Deals and equities, on the bit-mask evaluator.
double river_equity(const std::array<CardCode, 5>& board, const std::array<CardCode, 2>& hole);
double turn_equity(const std::array<CardCode, 4>& board, const std::array<CardCode, 2>& hole);
double flop_equity(const std::array<CardCode, 3>& flop, const std::array<CardCode, 2>& hole, int runouts,
                   std::uint64_t& stream);
DealRecord sample_deal(std::uint64_t& stream, StreetScope scope, std::uint64_t buckets);
std::vector<DealRecord> sample_deals(std::uint64_t seed, StreetScope scope, std::uint64_t buckets, std::uint64_t count);

// Equity of a hand against a range.
double equity_vs_range(const std::array<CardCode, 2>& hero, std::span<const CardCode> board,
                       const solve::RangeWeights& weights);

}  // namespace solveref
