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
    const auto age = now > t.created ? now - t.created : Duration::zero();
    return age >= kToastLifetime;
  });
}

}  // namespace app::shell
