/*
 * Maps the self-assessed level to a fixed label and colour, and cuts a label down to its badge.
 */
#include "app/shell/tier_label.h"

#include "util/unicode.h"

namespace app::shell {

TierLabel tier_label_for_level(const std::optional<std::string>& level) {
  if (level) {
    if (*level == "new") return {"青铜 III · 初始评级", rgb(205, 139, 79)};
    if (*level == "some") return {"白银 III · 初始评级", rgb(176, 189, 201)};
    if (*level == "reg") return {"黄金 III · 初始评级", rgb(245, 183, 78)};
  }
  return {"未评级 · 对局后由服务端校准", rgb(139, 151, 166)};
}

std::string tier_badge_text(std::string_view label) {
  // Without a "·", find gives npos and substr keeps the whole label.
  const size_t dot = label.find("·");
  return std::string(util::trim_white_space(label.substr(0, dot)));
}

}  // namespace app::shell
