#pragma once
// The provisional tier shown before the service has rated the player, from
// the self-assessed level of the settings.
#include <optional>
#include <string>
#include <string_view>

#include "app/colour.h"

namespace app::shell {

struct TierLabel {
  std::string_view text;
  Rgba colour;
};

// "new", "some", "reg"; anything else (or no level) is unrated.
TierLabel tier_label_for_level(const std::optional<std::string>& level);

// The page badge: the label's part before the first "·", trimmed ("青铜 III").
std::string tier_badge_text(std::string_view label);

}  // namespace app::shell
