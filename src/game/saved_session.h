#pragma once
// The saved-session file: compact JSON, keys in declared order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/summary.h"
#include "game/table_model.h"

namespace game {

// The summary's key marking a match whose grades made while its connection
// was down may be missing (`SessionSummary::grades_incomplete`). Written only
// when set; builds that do not know it skip it.
inline constexpr std::string_view kGradesIncompleteKey = "grades_incomplete";

struct SavedSession {
  uint64_t saved_at = 0;  // Unix seconds
  SessionSummary summary;
  std::vector<HandRec> hand_log;
  bool operator==(const SavedSession&) const = default;
};

std::string write_saved_session(const SavedSession& s);
// The whole record, or nothing when any reading rule is broken.
std::optional<SavedSession> read_saved_session(std::string_view bytes);

}  // namespace game
