#pragma once
// Timed notices in the bottom-right corner.
#include <chrono>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/colour.h"

namespace app::shell {

struct Toast {
  std::string text;
  Instant created;
  Rgba colour;
};

inline constexpr size_t kMaxToasts = 5;
inline constexpr std::chrono::nanoseconds kToastLifetime{2'600'000'000};

// Appends; when 5 or more were held before, the oldest goes.
void push_toast(std::vector<Toast>& toasts, std::string text, Rgba colour, Instant now);
// Removes every toast whose age has reached 2.6 s; the rest keep their order.
void drop_expired_toasts(std::vector<Toast>& toasts, Instant now);

}  // namespace app::shell
