#pragma once
// Time as the frame logic sees it: monotonic for timers, the wall clock for
// greetings and stored times. Tests inject their own clocks.
#include <chrono>
#include <cstdint>
#include <functional>

namespace app {

using SteadyClock = std::chrono::steady_clock;
using Instant = SteadyClock::time_point;
using Duration = SteadyClock::duration;
using Clock = std::function<Instant()>;
using WallTime = std::chrono::system_clock::time_point;
using WallClock = std::function<WallTime()>;

inline Clock system_clock() {
  return [] { return SteadyClock::now(); };
}

inline WallClock system_wall_clock() {
  return [] { return std::chrono::system_clock::now(); };
}

// Unix seconds of a wall-clock instant; 0 before 1970.
inline uint64_t unix_seconds(WallTime t) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

// Whole seconds elapsed from `since` to `now` (0 when `now` is earlier).
inline long long whole_seconds(Instant since, Instant now) {
  if (now <= since) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
}

}  // namespace app
