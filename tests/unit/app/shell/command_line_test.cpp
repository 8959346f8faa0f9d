/*
 * Runs argument lists through the check for the smoke switch: an argument equal to --smoke in full
 * counts at any position, even the first, while other letter case, an attached value or a trailing
 * space does not.
 */
#include "app/shell/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CommandLine, SmokeSwitchMatchesExactly) {
  struct Case {
    std::vector<const char*> args;
    bool smoke;
  };
  const Case cases[] = {
      {{"velmor-desktop"}, false},
      {{"velmor-desktop", "--smoke"}, true},
      {{"velmor-desktop", "x", "--smoke", "y"}, true},
      {{"velmor-desktop", "--SMOKE"}, false},
      {{"velmor-desktop", "-smoke"}, false},
      {{"velmor-desktop", "--smoke=1"}, false},
      {{"velmor-desktop", "--smoke "}, false},
      {{"--smoke"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::shell::smoke_requested(static_cast<int>(c.args.size()), c.args.data()), c.smoke) << c.args.back();
  }
}

}  // namespace
