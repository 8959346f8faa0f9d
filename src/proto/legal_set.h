#pragma once
// What the player may do on their turn ("your_turn", "action_rejected").
#include <cstdint>
#include <optional>

#include "proto/result.h"
#include "util/json.h"

namespace proto {

struct BetRange {
  uint64_t min_to = 0;
  uint64_t max_to = 0;
  bool operator==(const BetRange&) const = default;
};

struct LegalSet {
  bool can_fold = false;
  bool can_check = false;
  std::optional<uint64_t> call_amt;  // absent counts as 0
  std::optional<BetRange> range;     // absent: no bet or raise offered
  std::optional<uint64_t> facing;    // absent counts as 0
  bool operator==(const LegalSet&) const = default;
};

Result<LegalSet> read_legal_set(const util::Json& v);
Result<BetRange> read_bet_range(const util::Json& v);

}  // namespace proto
