#pragma once
// Line breaking for labels: at spaces (which then vanish at the break) and
// between Chinese characters, never before closing punctuation. Explicit
// line breaks are kept.
#include <functional>
#include <string_view>
#include <vector>

namespace app {

using TextMeasure = std::function<float(std::string_view)>;

std::vector<std::string_view> wrap_lines(std::string_view text, float width, const TextMeasure& measure);

}  // namespace app
