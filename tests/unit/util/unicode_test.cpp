#include <gtest/gtest.h>

#include "util/unicode.h"

TEST(Unicode, TrimsUnicodeWhiteSpace) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"  abc  ", "abc"},
      {"\u3000\u00A0abc\u2028\u0085", "abc"},
      {"\u200Babc", "\u200Babc"},  // zero-width space is not White_Space
      {"\t\n\r", ""},
      {"a b", "a b"},
  };
  for (auto& c : cases) EXPECT_EQ(util::trim_white_space(c.in), c.want) << c.in;
}

TEST(Unicode, SplitsOnRuns) {
  auto parts = util::split_white_space(" As\u3000Kd \u00A0 Qh ");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], "As");
  EXPECT_EQ(parts[1], "Kd");
  EXPECT_EQ(parts[2], "Qh");
}

TEST(Unicode, Utf8Validity) {
  EXPECT_TRUE(util::is_valid_utf8("澜石 ♠"));
  EXPECT_FALSE(util::is_valid_utf8("\xC0\x80"));          // overlong
  EXPECT_FALSE(util::is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(util::is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(util::is_valid_utf8("abc\xE6\xBE"));       // cut short
  EXPECT_EQ(util::utf8_length("澜石ab"), 4u);
}

TEST(Unicode, InvalidBytesBecomeReplacementCharacters) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"澜石 ♠ \xEF\xBF\xBD", "澜石 ♠ \xEF\xBF\xBD"},  // valid text, U+FFFD itself included, stays
      {"a\xC0\x80" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},    // overlong: one per byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"abc\xE6\xBE", "abc\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short at the end
      {"\x8E\xDF[", "\xEF\xBF\xBD\xEF\xBF\xBD["},
      {std::string("n\0ul", 4), std::string("n\0ul", 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::to_valid_utf8(c.in), c.out) << c.in;
    EXPECT_TRUE(util::is_valid_utf8(util::to_valid_utf8(c.in)));
  }
}
