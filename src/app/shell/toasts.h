#pragma once
// Timed notices in the bottom-right corner, clear of the page's action bar.
#include <chrono>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/colour.h"
#include "app/geometry.h"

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

// Where the stack of toasts, `stack` large, has its bottom-right corner in
// the window's work area: 18 in from the area's bottom-right corner, raised
// to 18 over the top of each action area it would cover there (the table's
// action bar, the drill's bottom bar with its buttons), so that the buttons
// stay visible and clickable; a stack taller than the room left starts 18
// under the area's top.
Vec2 toast_anchor(const Rect& work, const std::vector<Rect>& action_areas, Vec2 stack);
inline constexpr float kToastMargin = 18.0f;

}  // namespace app::shell
