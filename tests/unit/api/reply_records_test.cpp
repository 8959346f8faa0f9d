/*
 * Feeds small JSON texts to the decoders of the API reply records and checks whether they are
 * accepted, which values come out, or what the error message says. A text goes through J into a
 * parsed value and then through a parse_ function into an api::Decoded, and the tests check ok()
 * before they read value() or error(). A record can be written as an object, matched by key, or as
 * an array, matched by position. The Cases tables sweep accepted and refused shapes, while the
 * Values tests pin the decoded fields. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "api/reply_records.h"

using util::Json;

namespace {
// The decoders take an already parsed value, so these tests concern the shape and types of a
// reply, not JSON syntax.
Json J(const char* text) { return Json::parse(text); }

// Lets a failed expectation print the outcome either way: error() is read only when decoding
// failed, and a success prints as <ok>.
template <class T>
std::string err_of(const api::Decoded<T>& d) {
  return d.ok() ? std::string("<ok>") : d.error();
}
}  // namespace

// ---- rating history and tier bands

TEST(RatingHistory, Cases) {
  // The rows mark the line between absent and wrong. A null current counts as absent, but a null
  // events is refused, because a list must be a list. 3.0 and 1.7e9 are refused for ts although
  // their values are whole, since the number must be written as an integer. An event has seven
  // positions, so the array of eight is refused, while the empty top-level array passes with
  // nothing filled in. Keys match exactly: Current and "events " with its trailing space are
  // unknown keys and are ignored.
  struct Case {
    const char* body;
    bool ok;
  } cases[] = {
      {"{}", true},
      {R"({"current":null})", true},
      {R"({"current":{}})", true},
      {R"({"current":5})", false},
      {R"({"events":null})", false},
      {R"({"current":{"rd":"x"}})", false},
      {R"({"events":[{"ts":-5}]})", false},
      {R"({"events":[{"ts":1.7e9}]})", false},
      {R"({"events":[{"ts":3.0}]})", false},
      {R"({"events":[{"effective_decisions":12.5}]})", false},
      {R"({"events":[["x"]]})", false},  // ts must be a whole number
      {R"({"events":[[1,"w",1,2,3,4,"s","extra"]]})", false},
      {R"({"events":[null]})", false},
      {"[]", true},
      {"null", false},
      {"3", false},
      {R"("text")", false},
      {R"({"Current":5,"events ":7,"zzz":{"a":[1]}})", true},  // unknown keys, whatever their values
  };
  for (const auto& c : cases) EXPECT_EQ(api::parse_rating_history(J(c.body)).ok(), c.ok) << c.body;
}

TEST(RatingHistory, Values) {
  // The second event is a two-element array: 17 and the text fill the first two fields and the
  // other five stay empty.
  auto d = api::parse_rating_history(
      J(R"({"current":{"rating":1500,"tier":"白银"},
           "events":[{"ts":1700000000,"delta":0,"effective_decisions":0,"summary":"s"},[17,"2024-W01"]]})"));
  ASSERT_TRUE(d.ok()) << d.error();
  const auto& h = d.value();
  ASSERT_TRUE(h.current);
  // The JSON has the integer 1500, which a floating-point field accepts; the reverse, 3.0 for an
  // integer field, is refused.
  EXPECT_EQ(h.current->rating, 1500.0);
  EXPECT_FALSE(h.current->rd);
  EXPECT_EQ(h.current->tier, "白银");
  ASSERT_EQ(h.events.size(), 2u);
  EXPECT_EQ(h.events[0].ts, 1700000000u);
  EXPECT_EQ(h.events[0].delta, 0.0);  // zero is a value
  EXPECT_EQ(h.events[0].effective_decisions, 0u);
  EXPECT_FALSE(h.events[0].before);
  EXPECT_EQ(h.events[1], (api::RatingEvent{17u, "2024-W01", {}, {}, {}, {}, {}}));

  // An absent current stays empty, whereas an empty object gives a present current with no fields
  // set. Callers can tell the two apart, so a change here must keep both results.
  auto empty = api::parse_rating_history(J("{}"));
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty.value().current);
  EXPECT_TRUE(empty.value().events.empty());
  auto cur = api::parse_rating_history(J(R"({"current":{}})"));
  ASSERT_TRUE(cur.ok());
  // Comparing the optional with a default record holds only if the optional has a value.
  EXPECT_EQ(cur.value().current, api::RatingCurrent{});
}

// The reply is itself the list of rows, so an object at the top is refused. One bad element, such
// as the 3 after a valid row, fails the whole list instead of being skipped.
TEST(Benchmark, Cases) {
  EXPECT_TRUE(api::parse_benchmark_rows(J("[]")).ok());
  EXPECT_TRUE(api::parse_benchmark_rows(J("[]")).value().empty());
  EXPECT_FALSE(api::parse_benchmark_rows(J("{}")).ok());
  EXPECT_FALSE(api::parse_benchmark_rows(J("null")).ok());
  EXPECT_FALSE(api::parse_benchmark_rows(J(R"([{"tier":"a"},3])")).ok());
  EXPECT_FALSE(api::parse_benchmark_rows(J(R"([{"desc":5}])")).ok());
  // A null in an array position means the same as a missing key: the third field of the second row
  // stays empty.
  auto d = api::parse_benchmark_rows(J(R"([{"tier":"黄金"},["钻石","1800+",null]])"));
  ASSERT_TRUE(d.ok()) << d.error();
  ASSERT_EQ(d.value().size(), 2u);
  EXPECT_EQ(d.value()[0], (api::BenchmarkRow{"黄金", {}, {}}));
  EXPECT_EQ(d.value()[1], (api::BenchmarkRow{"钻石", "1800+", {}}));
}

// ---- course catalogue and today's prescription

TEST(Courses, FailuresAndTheirMessages) {
  // A course must have its id, title, subtitle and scenarios, unlike the fields of a rating event.
  // A missing subtitle is reported as a missing field, but a null one as a wrong type. A reply
  // without courses, or one that is an array at the top, is reported as a null where a sequence
  // was expected. With both title and scenarios wrong, the message must speak of scenarios. Arrays
  // of the wrong length name the record, the expected count and the count found: three elements
  // are too few for a scenario and six too many.
  struct Case {
    const char* body;
    std::vector<std::string> parts;  // each must occur in the message
  } cases[] = {
      {"{}", {"expected a sequence", "found null"}},
      {R"({"courses":null})", {"expected a sequence", "found null"}},
      {R"([{"id":"a"}])", {"expected a sequence", "found null"}},
      {R"({"courses":[{"id":"c","title":"t","scenarios":[]}]})", {"missing field `subtitle`"}},
      {R"({"courses":[{"id":"c","title":"t","subtitle":null,"scenarios":[]}]})",
       {"subtitle", "expected a string", "found null"}},
      {R"({"courses":[{"subtitle":"s","scenarios":[]}]})", {"missing field `id`"}},
      {R"({"courses":[{"id":"c","title":7,"subtitle":"s","scenarios":null}]})",
       {"scenarios", "expected a sequence", "found null"}},
      {R"({"courses":[{"id":12,"title":"t","subtitle":"s","scenarios":[]}]})",
       {"`id`", "expected a string", "found integer 12"}},
      {R"({"courses":[{"Title":"t","id":"c","subtitle":"s","scenarios":[]}]})", {"missing field `title`"}},
      {R"({"courses":[{"title ":"t","id":"c","subtitle":"s","scenarios":[]}]})", {"missing field `title`"}},
      {R"({"courses":[{"id":"c","title":"t","subtitle":"s","scenarios":[["a","b","c"]]}]})",
       {"ScenarioJson", "5", "found 3"}},
      {R"({"courses":[{"id":"c","title":"t","subtitle":"s","scenarios":[["a","b","c","d",0.5,"x"]]}]})",
       {"ScenarioJson", "found 6"}},
      {R"({"courses":[{"id":"c","title":"t","subtitle":"s","scenarios":[
          {"id":"s","label":"l","note":"n","street":"flop","difficulty":null}]}]})",
       {"difficulty", "expected a 32-bit float", "found null"}},
      {R"({"courses":[{"id":"c","title":"t","subtitle":"s","scenarios":[
          {"id":"s","label":"l","note":"n","street":"flop","difficulty":true}]}]})",
       {"difficulty", "expected a 32-bit float", "found boolean true"}},
      {R"({"courses":[{"id":"c","title":"t","subtitle":"s","scenarios":[
          {"id":"s","label":"l","note":"n","street":3}]}]})",
       {"street", "found integer 3"}},
      {R"({"courses":[{"id":"c","title":"t","subtitle":"s","scenarios":[null]}]})",
       {"expected ScenarioJson", "found null"}},
      {R"({"courses":[["c","t"]]})", {"CourseJson", "4", "found 2"}},
      {R"({"courses":[{"id":"c","title":"t","subtitle":"s","scenarios":[]}, "x"]})",
       {"expected CourseJson", "found string \"x\""}},
      {R"({"courses":[{"id":"a\nb","title":1,"subtitle":"s","scenarios":[]}]})", {"found integer 1"}},
  };
  for (const auto& c : cases) {
    auto d = api::parse_course_list(J(c.body));
    // An assertion rather than an expectation, since the lines below read error(), which needs a
    // failed decode.
    ASSERT_FALSE(d.ok()) << c.body;
    for (const auto& p : c.parts) EXPECT_NE(d.error().find(p), std::string::npos) << c.body << " -> " << d.error();
    // No control character may reach the message, so it stays on one line even when the input has
    // a line break, as the id in the last row does. The cast is needed where char is signed: bytes
    // of non-ASCII text would be negative there and wrongly count as below 0x20.
    for (char ch : d.error()) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << d.error();
  }
}

TEST(Courses, Decodes) {
  auto empty = api::parse_course_list(J(R"({"courses":[]})"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());

  // Mixes both ways of writing a course and a scenario in one reply. Unknown members, at the top
  // and inside a course, are passed over whatever they hold. A scenario array may stop after four
  // elements, because difficulty is the one field that can be left out.
  auto d = api::parse_course_list(J(R"({"extra":[1,{}],"courses":[
      {"id":"c1","title":"翻前","subtitle":"基础","unknown":null,"scenarios":[
        {"id":"s1","label":"L","note":"N","street":"preflop"},
        {"id":"s2","label":"L","note":"N","street":"flop","difficulty":1},
        {"id":"s3","label":"L","note":"N","street":"turn","difficulty":0.55},
        ["s4","L","N","river"],
        ["s5","L","N","river",-2]]},
      ["c2","t","s",[]]]})"));
  ASSERT_TRUE(d.ok()) << d.error();
  const auto& list = d.value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "c1");
  ASSERT_EQ(list[0].scenarios.size(), 5u);
  // A scenario without difficulty gets 0, so it can't be told from one that states 0.
  EXPECT_EQ(list[0].scenarios[0].difficulty, 0.0f);
  EXPECT_EQ(list[0].scenarios[1].difficulty, 1.0f);
  // An exact comparison: 0.55 has no exact binary form, so the decoder must round it to the same
  // float as the literal.
  EXPECT_EQ(list[0].scenarios[2].difficulty, 0.55f);
  EXPECT_EQ(list[0].scenarios[3], (api::ScenarioJson{"s4", "L", "N", "river", 0.0f}));
  // Difficulty has no lower bound in the decoder; -2 comes through unchanged.
  EXPECT_EQ(list[0].scenarios[4].difficulty, -2.0f);
  EXPECT_EQ(list[1], (api::CourseJson{"c2", "t", "s", {}}));
}

TEST(Courses, FractionBeyondFloatRangeIsInfinite) {
  // A number too large for a float is still accepted and becomes an infinity of the same sign. The
  // third row is the greatest finite float, which must survive. The fifth is 2^64 - 1, an integer
  // that no float holds exactly, and it rounds up to 2^64.
  struct Case {
    const char* number;
    float want;
  } cases[] = {
      {"1e300", std::numeric_limits<float>::infinity()},
      {"-1e39", -std::numeric_limits<float>::infinity()},
      {"3.4028234663852886e38", std::numeric_limits<float>::max()},
      {"3.4028235677973366e38", std::numeric_limits<float>::infinity()},  // exactly halfway: to even
      {"18446744073709551615", 1.8446744e19f},
      {"-7", -7.0f},
  };
  for (const auto& c : cases) {
    // The number is pasted in as text, so its spelling, with sign, exponent or many digits,
    // reaches the parser as written. It lands in the fifth position of a scenario, which is
    // difficulty.
    std::string body = std::string(R"({"courses":[{"id":"c","title":"t","subtitle":"s","scenarios":[["a","b","c","d",)") +
                       c.number + "]]}]}";
    auto d = api::parse_course_list(J(body.c_str()));
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d.value()[0].scenarios[0].difficulty, c.want) << c.number;
  }
}

TEST(Today, Cases) {
  // Null is accepted for fallback and count but refused for actions and for an element of it. A
  // count must be written as an integer from 0 to 2^64 - 1: 2.0 and 1e3 are refused in spite of
  // their whole values, and 18446744073709551616 is one past the top. The array form goes
  // fallback, focus, actions, so a fourth element is refused.
  struct Case {
    const char* body;
    bool ok;
    const char* part;  // in the message when failing
  } cases[] = {
      {"{}", true, ""},
      {R"({"fallback":1})", false, "expected a boolean"},
      {R"({"fallback":"true"})", false, "expected a boolean"},
      {R"({"fallback":null})", true, ""},
      {R"({"focus":3})", false, "expected TodayFocus"},
      {R"({"focus":{}})", true, ""},
      {R"({"actions":null})", false, "expected a sequence"},
      {R"({"actions":[null]})", false, "expected TodayAction"},
      {R"({"actions":[{"count":2.0}]})", false, "found number 2"},
      {R"({"actions":[{"count":1e3}]})", false, "expected an unsigned 64-bit integer"},
      {R"({"actions":[{"count":-1}]})", false, "negative integer -1"},
      {R"({"actions":[{"count":18446744073709551616}]})", false, "expected an unsigned 64-bit integer"},
      {R"({"actions":[{"count":null}]})", true, ""},
      {R"([true,["k","l","r"],[["drill","flop",2]]])", true, ""},
      {R"([true,null,[],4])", false, "TodayJson"},
  };
  for (const auto& c : cases) {
    auto d = api::parse_today_reply(J(c.body));
    EXPECT_EQ(d.ok(), c.ok) << c.body << " -> " << err_of(d);
    // The message is looked at only when failure was both expected and found; a mismatch has
    // already been reported by the line above.
    if (!c.ok && !d.ok()) {
      EXPECT_NE(d.error().find(c.part), std::string::npos) << c.body << " -> " << d.error();
    }
  }
}

TEST(Today, Values) {
  auto d = api::parse_today_reply(J(R"({"focus":{"key":"flop_over_call","label":"L","label":"L2"},
      "actions":[{"kind":"match","count":2},{"street":"turn"}],"fallback":false})"));
  ASSERT_TRUE(d.ok()) << d.error();
  const auto& t = d.value();
  EXPECT_EQ(t.fallback, false);
  ASSERT_TRUE(t.focus);
  EXPECT_EQ(t.focus->key, "flop_over_call");
  EXPECT_EQ(t.focus->label, "L2");  // the last of a repeated key
  EXPECT_FALSE(t.focus->reason);
  ASSERT_EQ(t.actions.size(), 2u);
  EXPECT_EQ(t.actions[0], (api::TodayAction{"match", {}, 2u}));
  // Field order is kind, street, count; an action with just a street leaves the other two empty.
  EXPECT_EQ(t.actions[1], (api::TodayAction{{}, "turn", {}}));

  auto empty = api::parse_today_reply(J("{}"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), api::TodayJson{});
  auto focus = api::parse_today_reply(J(R"({"focus":{}})"));
  ASSERT_TRUE(focus.ok());
  // As with current in the rating history, an empty focus object is a present focus, not an absent
  // one.
  EXPECT_EQ(focus.value().focus, api::TodayFocus{});
}

// ---- weekly report and leak map

TEST(Weekly, Cases) {
  // Numbers may be null, lists may not, and neither may their elements. A leak must be a record,
  // so a bare key string is refused, and resolved_at must be an integer rather than text. The
  // report has eight positions: one element is enough, nine are too many.
  struct Case {
    const char* body;
    bool ok;
  } cases[] = {
      {"{}", true},
      {R"({"hands":12.0})", false},
      {R"({"hands":-1})", false},
      {R"({"hands":"12"})", false},
      {R"({"rating_delta":null})", true},
      {R"({"leaks_improved":null})", false},
      {R"({"leaks_improved":[null]})", false},
      {R"({"leaks_improved":[3]})", false},
      {R"({"leaks_improved":["flop_over_call"]})", false},
      {R"({"next":["a",1]})", false},
      {R"({"next":[null]})", false},
      {R"({"leaks_resolved":[{"resolved_at":"x"}]})", false},
      {R"(["2024-01-01"])", true},
      {R"(["a","b",1,2,3,[],[],[],"extra"])", false},
      {"null", false},
      {"7", false},
      {R"("s")", false},
      {R"({"Hands":"x","next ":5,"o":{"p":null}})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(api::parse_weekly_report(J(c.body)).ok(), c.ok) << c.body;
}

TEST(Weekly, Values) {
  // Covers a count of zero, which must come out as a value and not as absent, a null that must
  // come out as absent, and integers given for floating-point fields.
  auto d = api::parse_weekly_report(J(R"({"start":"2024-01-01","hands":0,"bb100":7,"rating_delta":null,
      "leaks_improved":[{"key":"flop_over_call","before":-12.5,"after":-3}],
      "leaks_resolved":[{"key":"river_over_fold","resolved_at":1700000000}],
      "next":["多练翻牌","少跟注"]})"));
  ASSERT_TRUE(d.ok()) << d.error();
  const auto& w = d.value();
  EXPECT_EQ(w.start, "2024-01-01");
  EXPECT_FALSE(w.end);
  EXPECT_EQ(w.hands, 0u);
  EXPECT_EQ(w.bb100, 7.0);
  EXPECT_FALSE(w.rating_delta);
  EXPECT_EQ(w.leaks_improved, (std::vector<api::LeakImproved>{{"flop_over_call", -12.5, -3.0}}));
  EXPECT_EQ(w.leaks_resolved, (std::vector<api::LeakResolved>{{"river_over_fold", 1700000000u}}));
  EXPECT_EQ(w.next, (std::vector<std::string>{"多练翻牌", "少跟注"}));

  auto arr = api::parse_weekly_report(J(R"(["2024-01-01"])"));
  ASSERT_TRUE(arr.ok());
  EXPECT_EQ(arr.value().start, "2024-01-01");
  EXPECT_TRUE(arr.value().next.empty());
}

// The map has the single field cells, so the array form with two elements is refused. A null or
// negative value inside has the same effect as elsewhere: it fails the whole reply.
TEST(LeakMap, CasesAndValues) {
  EXPECT_TRUE(api::parse_leak_map(J("{}")).ok());
  EXPECT_TRUE(api::parse_leak_map(J("{}")).value().cells.empty());
  EXPECT_FALSE(api::parse_leak_map(J(R"({"cells":null})")).ok());
  EXPECT_TRUE(api::parse_leak_map(J(R"({"cells":[]})")).ok());
  EXPECT_FALSE(api::parse_leak_map(J(R"({"cells":[{"n":-3}]})")).ok());
  EXPECT_FALSE(api::parse_leak_map(J(R"([[],[]])")).ok());
  EXPECT_FALSE(api::parse_leak_map(J("null")).ok());
  // The key n is repeated, and the later 5 replaces the 4.
  auto d = api::parse_leak_map(J(R"({"cells":[{"street":"flop"},{"street":"river","n":4,"n":5,"ev_loss_bb100":2,
      "scenario":"3bet","attribution":"over_fold"}]})"));
  ASSERT_TRUE(d.ok()) << d.error();
  ASSERT_EQ(d.value().cells.size(), 2u);
  EXPECT_EQ(d.value().cells[0], (api::LeakCell{"flop", {}, {}, {}, {}}));
  // The expected cell is written in field order, which differs from the order of keys in the text.
  EXPECT_EQ(d.value().cells[1], (api::LeakCell{"river", "3bet", "over_fold", 5u, 2.0}));
}
