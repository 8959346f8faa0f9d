/*
 * Exercises the UTF-8 helpers on well-formed text and on broken bytes: trimming and splitting at
 * Unicode white space, validation, and repair with U+FFFD. Trimming is checked twice, on chosen
 * cases and against a simple forward-reading model fed with random bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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
      // Bytes that are no blank when read forward stay, however they end.
      {"a\x85", "a\x85"},
      {"a\xC2", "a\xC2"},
      {"a\xE2\x80", "a\xE2\x80"},
      {"a\xE2\x80\x8A\x80", "a\xE2\x80\x8A\x80"},
      {"a\x80\x80\x80\x80 ", "a\x80\x80\x80\x80"},
      {"a\xE2\xE2\x80\x80", "a\xE2"},
      {"a\xC2\x85\xE3\x80\x80 ", "a"},
      {"\xE2\x80\x80", ""},
  };
  for (auto& c : cases) EXPECT_EQ(util::trim_white_space(c.in), c.want) << c.in;
}

// The trim reads the end backwards; it must keep what a forward read of the
// characters keeps, on any bytes.
TEST(Unicode, TrimKeepsWhatAForwardReadKeeps) {
  // Keeps the start of the first character that is no blank and the end of the last one. With
  // blanks only, first stays at the size and end at 0, which gives an empty view.
  const auto forward_trim = [](std::string_view s) {
    size_t first = s.size(), end = 0;
    for (size_t i = 0; i < s.size();) {
      const size_t at = i;
      // decode_utf8 moves i past what it read, so the start is saved in at beforehand.
      if (!util::is_unicode_white_space(util::decode_utf8(s, i))) {
        first = std::min(first, at);
        end = i;
      }
    }
    return first < end ? s.substr(first, end - first) : std::string_view();
  };
  // These bytes often combine into blanks, such as C2 85, E2 80 80 or E1 9A 80, and as often into
  // cut or stray sequences. Strings are 0 to 8 bytes long.
  const unsigned char bytes[] = {' ', 'a', '\t', 0x80, 0x85, 0x8A, 0x9A, 0xA0, 0xBF,
                                 0xC2, 0xE1, 0xE2, 0xE3, 0xED, 0xF0, 0xF4};
  // The fixed seed gives the same strings on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    std::string s(rng() % 9, ' ');
    for (auto& ch : s) ch = static_cast<char>(bytes[rng() % sizeof bytes]);
    const std::string_view got = util::trim_white_space(s), want = forward_trim(s);
    ASSERT_EQ(got, want) << testing::PrintToString(s);
    if (!want.empty()) {
      // The result must be a view into s at the same place, not just equal text. Empty results are
      // left out because the model returns a null view for them.
      ASSERT_EQ(got.data(), want.data()) << testing::PrintToString(s);
    }
  }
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
  // Characters are counted, not bytes: 3 + 3 + 1 + 1 bytes make 4.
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
