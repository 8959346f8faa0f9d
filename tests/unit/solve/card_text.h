#pragma once
// Card codes from their text in tests: "As", "Td" (suits s h d c are 0..3).
#include <string_view>

#include "solve/evaluator.h"

namespace solvetest {

inline solve::CardCode card(std::string_view t) {
  constexpr std::string_view ranks = "23456789TJQKA", suits = "shdc";
  return static_cast<solve::CardCode>(4 * ranks.find(t[0]) + suits.find(t[1]));
}

}  // namespace solvetest
