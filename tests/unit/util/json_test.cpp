/*
 * Pins down the JSON helpers: what the parser accepts, where it reports an error, when the typed
 * getters give nothing instead of converting, and how strings are escaped. A parse result is asked
 * for ok() first; value is read after success, error after failure.
 */
#include <gtest/gtest.h>

#include "util/json.h"

TEST(Json, DuplicateKeyPolicy) {
  auto last = util::parse_json(R"({"a":1,"a":2})");
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last.value["a"], 2);
  auto strict = util::parse_json(R"({"a":1,"b":{"a":1},"a":2})", util::DupKeys::Error);
  ASSERT_FALSE(strict.ok());
  // The error has to name the repeated key; the "a" inside "b" belongs to another object and does
  // not count.
  EXPECT_NE(strict.error->message.find("\"a\""), std::string::npos);
  // The same key in sibling objects is no repeat.
  EXPECT_TRUE(util::parse_json(R"([{"a":1},{"a":2}])", util::DupKeys::Error).ok());
}

TEST(Json, RejectsBomAndInvalidUtf8) {
  EXPECT_FALSE(util::parse_json("\xEF\xBB\xBF{}").ok());
  EXPECT_FALSE(util::parse_json("{\"a\":\"\xC3\"}").ok());
}

TEST(Json, ErrorPositionIsLineAndColumn) {
  auto r = util::parse_json("{\n  \"a\": tru\n}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->line, 2u);
  EXPECT_GT(r.error->column, 1u);
}

TEST(Json, TypedGettersAreExact) {
  auto r = util::parse_json(R"({"u":5,"n":-5,"f":5.0,"z":null,"s":"x","big":18446744073709551615})");
  ASSERT_TRUE(r.ok());
  const auto& j = r.value;
  EXPECT_EQ(util::get_u64(j, "u"), 5u);
  EXPECT_EQ(util::get_u64(j, "n"), std::nullopt);
  EXPECT_EQ(util::get_u64(j, "f"), std::nullopt);
  EXPECT_EQ(util::get_i64(j, "n"), -5);
  // 18446744073709551615 is the largest unsigned 64-bit value: get_u64 takes it, while get_i64
  // gives nothing rather than wrap.
  EXPECT_EQ(util::get_i64(j, "big"), std::nullopt);
  EXPECT_EQ(util::get_u64(j, "big"), UINT64_MAX);
  EXPECT_EQ(util::get_f64(j, "u"), 5.0);
  EXPECT_EQ(util::get_string(j, "z"), std::nullopt);
  // A null member has no string value yet its key is present, so has_key tells null from missing.
  EXPECT_TRUE(util::has_key(j, "z"));
  EXPECT_FALSE(util::has_key(j, "missing"));
}

TEST(Json, MemberLookupSkipsNullAndNonObjects) {
  auto r = util::parse_json(R"({"o":{"k":1},"z":null,"a":[1]})");
  ASSERT_TRUE(r.ok());
  const auto& j = r.value;
  const util::Json* o = util::get_member(j, "o");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(util::get_u64(*o, "k"), 1u);
  EXPECT_EQ(util::get_member(j, "z"), nullptr);
  EXPECT_EQ(util::get_member(j, "missing"), nullptr);
  EXPECT_EQ(util::get_member(*util::get_member(j, "a"), "k"), nullptr);
}

TEST(Json, WrittenStringsAlwaysReadBack) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\n\t\x01", "\"\\n\\t\\u0001\""},
      {"澜石", "\"澜石\""},
      {"a\xC3", "\"a\xEF\xBF\xBD\""},  // a cut-off sequence becomes U+FFFD
  };
  for (auto& c : cases) {
    std::string out;
    util::append_json_string(out, c.in);
    EXPECT_EQ(out, c.want);
    EXPECT_TRUE(util::parse_json(out).ok()) << out;
  }
}
