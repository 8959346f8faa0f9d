#pragma once
// Client version comparison, part by part as numbers.
#include <compare>
#include <cstdint>
#include <string_view>

namespace app::shell {

struct VersionTriple {
  uint64_t major = 0, minor = 0, patch = 0;
  auto operator<=>(const VersionTriple&) const = default;
};

// Splits at "." (no trimming, no prefix removal); each of the first three
// parts is an unsigned decimal with an optional leading "+"; a missing,
// empty, non-numeric or overflowing part counts 0.
VersionTriple parse_version_triple(std::string_view text);
// True when `candidate` is newer than `current`.
bool is_newer_version(std::string_view candidate, std::string_view current);

// This program's own version.
std::string_view own_version();

}  // namespace app::shell
