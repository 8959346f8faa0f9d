#include "app/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/unicode.h"

namespace {

// One unit per character.
float chars(std::string_view s) { return static_cast<float>(util::utf8_length(s)); }

std::vector<std::string> wrap(std::string_view text, float width) {
  std::vector<std::string> out;
  for (auto l : app::wrap_lines(text, width, chars)) out.emplace_back(l);
  return out;
}

using Lines = std::vector<std::string>;

TEST(TextWrap, Cases) {
  struct Case {
    std::string text;
    float width;
    Lines want;
  };
  const Case cases[] = {
      {"", 10, {""}},
      {"短句", 10, {"短句"}},
      {"hello world again", 11, {"hello world", "again"}},
      {"hello world", 5, {"hello", "world"}},
      {"一二三四五六七八", 3, {"一二三", "四五六", "七八"}},
      // Closing punctuation stays with the character before it.
      {"一二三。四五", 3, {"一二", "三。四", "五"}},
      {"一二,三四", 2, {"一", "二,", "三四"}},
      {"中文 and English", 6, {"中文 and", "English"}},
      {"abcdefghij", 4, {"abcdefghij"}},
      {"第一行\n第二行", 10, {"第一行", "第二行"}},
      {"a\n\nb", 5, {"a", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap(c.text, c.width), c.want) << c.text << " @" << c.width;
}

}  // namespace
