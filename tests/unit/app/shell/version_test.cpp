/*
 * Checks that a version text becomes three unsigned 64-bit numbers and that versions are compared
 * by them.
 */
#include "app/shell/version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using app::shell::VersionTriple;

// Each part is read alone, and a bad one becomes 0 without spoiling the others: "v1.2.3" gives 0,
// 2, 3. One leading plus is accepted, a fourth part is ignored, and a value one past the 64-bit
// maximum gives 0.
TEST(VersionTriple, ParsesPartByPart) {
  struct Case {
    std::string text;
    VersionTriple want;
  };
  const Case cases[] = {
      {"0.3.3", {0, 3, 3}},
      {"1.2", {1, 2, 0}},
      {"", {0, 0, 0}},
      {"v1.2.3", {0, 2, 3}},
      {"0.3.4-beta", {0, 3, 0}},
      {"1.2.3.4", {1, 2, 3}},
      {"+1.+2.+3", {1, 2, 3}},
      {"1..3", {1, 0, 3}},
      {" 1.2.3", {0, 2, 3}},
      {"1.2.3 ", {1, 2, 0}},
      {"18446744073709551615.1.1", {18446744073709551615ull, 1, 1}},
      {"18446744073709551616.1.1", {0, 1, 1}},
      {"++1.2.3", {0, 2, 3}},
      {"+.2.3", {0, 2, 3}},
      {"1.2.", {1, 2, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::shell::parse_version_triple(c.text), c.want) << "text \"" << c.text << "\"";
  }
}

// "0.3.4-beta" is not newer than 0.3.3 because it reads as 0.3.0.
TEST(VersionTriple, NewerComparesNumbersNotText) {
  struct Case {
    std::string candidate, current;
    bool newer;
  };
  const Case cases[] = {
      {"0.3.10", "0.3.9", true},
      {"0.3.9", "0.3.10", false},
      {"0.3.3", "0.3.3", false},
      {"0.3.4-beta", "0.3.3", false},
      {"0.4.0", "0.3.3", true},
      {"1.0", "0.99.99", true},
      {"v1.2.3", "0.3.3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::shell::is_newer_version(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
  }
}

}  // namespace
