/*
 * Reads version texts into three numbers and compares them in order, so 1.10.0 is newer than
 * 1.9.0, which a text comparison would get wrong.
 */
#include "app/shell/version.h"

#include <charconv>

#include "build_settings.h"

namespace app::shell {

namespace {
uint64_t parse_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return 0;
  for (char c : part)
    if (c < '0' || c > '9') return 0;
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
  // Overflow arrives here as an error code and makes the part 0, not the largest value.
  if (ec != std::errc() || ptr != part.data() + part.size()) return 0;
  return v;
}
}  // namespace

// "1.2" gives {1, 2, 0}, and "v1.2.3" gives {0, 2, 3}, because "v1" is not a number.
VersionTriple parse_version_triple(std::string_view text) {
  uint64_t parts[3] = {0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    if (start > text.size()) break;
    size_t dot = text.find('.', start);
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    parts[i] = parse_part(piece);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return {parts[0], parts[1], parts[2]};
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
  return parse_version_triple(candidate) > parse_version_triple(current);
}

std::string_view own_version() { return VELMOR_VERSION; }

}  // namespace app::shell
