#pragma once
// The scripted self-test run ("--smoke"): plays a short match by checking or
// calling, finishes it, walks the main pages, answers one drill question and
// closes the window. Milestones go to stderr as "[smoke]" lines.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "proto/legal_set.h"

namespace app {
struct AppState;
}

namespace app::practice {

inline constexpr uint8_t kDefaultSmokeSeats = 6;
inline constexpr std::chrono::seconds kSmokeTimeLimit{180};
inline constexpr std::chrono::milliseconds kSmokeContinueDelay{600};

// The table size from "KELST_SMOKE_SEATS": an optional "+" and digits only,
// fitting 8 bits, 2 to 9; anything else (or no value) gives 6.
uint8_t parse_smoke_seats(std::optional<std::string_view> value);

// One step per frame of the normal layout, in self-test mode.
void run_self_test_step(AppState& app);

// Hooks of the session-event handling, in self-test mode.
void self_test_on_table_turn(AppState& app);
void self_test_on_drill_turn(AppState& app, const proto::LegalSet& legal);
void self_test_on_error(AppState& app, std::string_view code);
// After the match was finished (at its end, or when the service ended it):
// the milestone line and the finish moment that starts the page walk.
void self_test_on_match_finished(AppState& app);

}  // namespace app::practice
