/*
 * Checks how the set of legal actions is read from JSON: missing keys keep their defaults, unknown
 * ones are skipped, and mistyped ones fail the read.
 */
#include <gtest/gtest.h>

#include "proto/legal_set.h"

using proto::BetRange;
using proto::LegalSet;
using util::Json;

TEST(LegalSet, Reads) {
  // null and a missing key mean the same for the three optional fields, but a call_amt of 0 is
  // kept apart from none. A range of 500 to 100 is passed on as received, with no check of its
  // order.
  struct Case {
    const char* json;
    LegalSet want;
  } cases[] = {
      {"{}", LegalSet{}},
      {R"({"can_fold":true,"can_check":false,"call_amt":0,"facing":30,"x":[1]})",
       LegalSet{true, false, 0, std::nullopt, 30}},
      {R"({"call_amt":null,"range":null,"facing":null})", LegalSet{}},
      {R"({"range":{"min_to":120,"max_to":2000,"extra":"y"}})", LegalSet{false, false, std::nullopt, BetRange{120, 2000}, std::nullopt}},
      {R"({"range":{"min_to":500,"max_to":100}})", LegalSet{false, false, std::nullopt, BetRange{500, 100}, std::nullopt}},
  };
  for (auto& c : cases) {
    auto r = proto::read_legal_set(Json::parse(c.json));
    ASSERT_TRUE(r.ok()) << c.json << ": " << r.error();
    EXPECT_EQ(r.value(), c.want) << c.json;
  }
}

TEST(LegalSet, Rejects) {
  // A range needs both ends, and null is refused for the flags and for either end.
  const char* bad[] = {
      "[]", "null", R"({"can_fold":null})", R"({"can_check":1})", R"({"call_amt":40.0})", R"({"call_amt":-1})",
      R"({"call_amt":"40"})", R"({"facing":1e2})", R"({"range":{"min_to":10}})", R"({"range":{"max_to":10}})",
      R"({"range":{}})", R"({"range":[1,2]})", R"({"range":{"min_to":1,"max_to":null}})",
  };
  for (const char* text : bad) {
    auto r = proto::read_legal_set(Json::parse(text));
    EXPECT_FALSE(r.ok()) << text;
  }
  // The error has to name the missing key so that a bad message can be traced.
  EXPECT_NE(proto::read_bet_range(Json::parse("{}")).error().find("min_to"), std::string::npos);
}
