#pragma once
// The one command-line switch.
#include <string_view>

namespace app::shell {

inline constexpr std::string_view kSmokeSwitch = "--smoke";

// True when any argument, the program path included, is exactly "--smoke".
inline bool smoke_requested(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] && std::string_view(argv[i]) == kSmokeSwitch) return true;
  }
  return false;
}

}  // namespace app::shell
