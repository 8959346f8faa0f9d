/*
 * Checks number formatting, placeholder filling and clamping casts at their edge values.
 */
#include <gtest/gtest.h>

#include "util/text.h"

TEST(Text, ShortestHasNoExponent) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{3.0, "3"}, {0.1, "0.1"}, {-0.0, "-0"}, {1e21, "1000000000000000000000"}, {1.5e-7, "0.00000015"}};
  for (auto& c : cases) EXPECT_EQ(util::format_shortest(c.v), c.want) << c.v;
  // Widened to double, 0.85f is about 0.85000002, so the shortest form has to be found at float
  // precision.
  EXPECT_EQ(util::format_shortest(0.85f), "0.85");
  EXPECT_EQ(util::format_json_number(3.0), "3.0");
}

TEST(Text, FillPlaceholders) {
  EXPECT_EQ(util::fill("网络错误:{}", "timeout"), "网络错误:timeout");
  EXPECT_EQ(util::fill("{} of {}", 3, 20u), "3 of 20");
  // A placeholder without an argument stays as it is.
  EXPECT_EQ(util::fill("{} {}", 1), "1 {}");
}

TEST(Text, SaturateCast) {
  EXPECT_EQ((util::saturate_cast<int32_t>(1e30)), INT32_MAX);
  EXPECT_EQ((util::saturate_cast<int32_t>(-1e30)), INT32_MIN);
  EXPECT_EQ((util::saturate_cast<uint64_t>(-5.0)), 0u);
  // This double is 2^64, one more than UINT64_MAX, so it has to clamp.
  EXPECT_EQ((util::saturate_cast<uint64_t>(1.8446744073709552e19)), UINT64_MAX);
  EXPECT_EQ((util::saturate_cast<int64_t>(std::nan(""))), 0);
  EXPECT_EQ((util::saturate_cast<int32_t>(2.9)), 2);
}
