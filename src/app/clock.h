#pragma once
// Monotonic time as the frame logic sees it. Tests inject their own clock.
#include <chrono>
#include <functional>

namespace app {

using SteadyClock = std::chrono::steady_clock;
using Instant = SteadyClock::time_point;
using Duration = SteadyClock::duration;
using Clock = std::function<Instant()>;

inline Clock system_clock() {
  return [] { return SteadyClock::now(); };
}

// Whole seconds elapsed from `since` to `now` (0 when `now` is earlier).
inline long long whole_seconds(Instant since, Instant now) {
  if (now <= since) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
}

}  // namespace app
