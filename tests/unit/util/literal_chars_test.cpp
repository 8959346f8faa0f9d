/*
 * Feeds small pieces of source text to the collector and compares the characters it gathers from
 * string and character literals with an exact set. Comments and identifiers must add nothing, and
 * ASCII characters inside literals are not gathered either.
 */
#include "util/literal_chars.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(LiteralChars, TakesTheCharactersOfLiteralsOnly) {
  struct Case {
    const char* name;
    std::string source;
    std::set<char32_t> chars;
  };
  // Some cases turn on where a literal ends. In the raw one, the inner )" lacks the JSON
  // delimiter, so 圈 still counts and 外 does not. The quotes in 1'000'000 open no literal, and an
  // unterminated string stops at the newline, which leaves 外 out.
  const std::vector<Case> cases = {
      {"string literal", R"(f("训练中心");)", {U'训', U'练', U'中', U'心'}},
      {"prefixed literals", R"(a = u8"牌"; b = U'王'; c = L"局";)", {U'牌', U'王', U'局'}},
      {"character literal", R"(case U'▼': x = '·';)", {U'▼', U'·'}},
      {"raw literal with a delimiter", "R\"JSON({\"k\": \"河牌 )\" 圈\"})JSON\" 外", {U'河', U'牌', U'圈'}},
      {"raw literal with a prefix", "u8R\"(转)\"", {U'转'}},
      {"escapes read", R"(s = "\u4E2D\xE6\x96\x87\U0001F389\"末";)", {U'中', U'文', U'🎉', U'末'}},
      {"bytes that are no UTF-8", R"(s = "\xFF";)", {U'\uFFFD'}},
      {"line comment", "// 注释 \"引号\"\nx = \"码\";", {U'码'}},
      {"block comment", "/* 块 \"注\" */ y = \"值\"; /* 尾", {U'值'}},
      {"comment marks inside a literal", R"(s = "网址 // 不是注释"; t = "/* 也不是 */";)",
       {U'网', U'址', U'不', U'是', U'注', U'释', U'也'}},
      {"digit separators", "n = 1'000'000; s = \"万\"; m = 0x1'F;", {U'万'}},
      {"quote inside a character literal", R"(c = '"'; s = "后";)", {U'后'}},
      {"identifiers and plain text outside literals", "int 变量 = 0; // x", {}},
      {"JSON data", R"({"label": "跟注", "n": 3, "tips": ["弃牌\n"]})", {U'跟', U'注', U'弃', U'牌'}},
      {"unterminated literal ends at its line", "s = \"断\nt = 外;", {U'断'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<char32_t> out;
    util::add_literal_chars(c.source, out);
    EXPECT_EQ(out, c.chars);
  }
}

}  // namespace
