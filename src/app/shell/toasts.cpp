/*
 * Keeps a short list of toasts, oldest first, and finds where their stack is drawn. Pushing and
 * expiry both take the caller's clock reading.
 */
#include "app/shell/toasts.h"

#include <algorithm>

namespace app::shell {

void push_toast(std::vector<Toast>& toasts, std::string text, Rgba colour, Instant now) {
  const bool full = toasts.size() >= kMaxToasts;
  toasts.push_back(Toast{std::move(text), now, colour});
  if (full) toasts.erase(toasts.begin());
}

void drop_expired_toasts(std::vector<Toast>& toasts, Instant now) {
  std::erase_if(toasts, [now](const Toast& t) {
    // A creation time later than `now` counts as age zero.
    const auto age = now > t.created ? now - t.created : Duration::zero();
    return age >= kToastLifetime;
  });
}

Vec2 toast_anchor(const Rect& work, const std::vector<Rect>& action_areas, Vec2 stack) {
  // The stack's bottom right corner; the stack extends up and left from it.
  Vec2 at{work.x1 - kToastMargin, work.y1 - kToastMargin};
  // Each raise can only bring the stack onto an area higher up: at most one
  // raise per area.
  for (size_t round = 0; round <= action_areas.size(); ++round) {
    const Rect box{at.x - stack.x, at.y - stack.y, at.x, at.y};
    bool raised = false;
    for (const Rect& a : action_areas) {
      const bool covers = box.x0 < a.x1 && a.x0 <= box.x1 && box.y0 < a.y1 && a.y0 < box.y1 + kToastMargin;
      // Moves only upwards, so the rounds cannot swing between two areas.
      if (covers && a.y0 - kToastMargin < at.y) {
        at.y = a.y0 - kToastMargin;
        raised = true;
      }
    }
    if (!raised) break;
  }
  // Applied last: in a low work area, keeping the stack's top visible wins over clearing the
  // action areas.
  at.y = std::max(at.y, work.y0 + kToastMargin + stack.y);
  return at;
}

}  // namespace app::shell
