/*
 * Checks the JSON text form of a saved session in both directions: what the writer puts out byte
 * by byte, and what the reader accepts or refuses. Small builders supply the input: sample() gives
 * a filled session for round trips, while file_with_hand() and hand_with() splice raw JSON into a
 * minimal valid file so that a case differs from a readable one in a single place. The reader
 * answers with an optional, and one bad known field makes the whole file unreadable, whereas
 * unknown keys are skipped. The last test goes further and rebuilds the summary from hands that
 * were read back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <utility>

#include "game/saved_session.h"

using game::SavedSession;

namespace {

// A decision not graded yet: verdict, ev and confidence stay unset and must be written as null.
// The quote and backslash in board_str force the writer to escape. kDecisionWaiting is the exact
// text of this record, so the two must be changed together.
game::DecisionRec waiting() {
  game::DecisionRec d;
  d.hand_no = 2;
  d.street = 1;
  d.street_name = "翻牌";
  d.pos = "BTN";
  d.act_text = "下注 60";
  d.hole_str = "A♣ K♣";
  d.board_str = "2♠ 10♥ Q\"\\";
  d.to_call = 0;
  return d;
}

// Covers both ends of the optional fields: the first hand has its worst decision, result and chips
// set, the second leaves them out. Several tests search the written text for these very values,
// for example 0.35 and 75.0, so a change here reaches them too.
SavedSession sample() {
  SavedSession s;
  s.saved_at = 1700000000;
  auto graded = waiting();
  graded.verdict = U'g';
  graded.ev = 0.35;
  graded.confidence = 0.85f;
  s.summary.hands = 2;
  s.summary.bb100 = 75.0;
  s.summary.cnt_g = 1;
  s.summary.ev_total = 0.4;
  s.summary.has_ev = true;
  s.summary.top = {graded, waiting()};
  s.summary.street_ev = {{"翻牌", 0.4}};
  s.summary.range = {{"BTN", 2, 50, 0}};
  // The line break, the tab and the control character 0x01 are here to be escaped in the output;
  // FloatForms looks for the escaped text.
  s.summary.leaks = {{U'y', "按钮位(BTN)入池偏紧", "line\nbreak\t\x01"}};
  game::HandRec h;
  h.hand_no = 2;
  h.pos = "BTN";
  h.hole = {51, 47};
  // The blind post is given no act kind while the call has one, so a round trip covers both forms.
  h.streets = {{"翻前", {}, {{"老周·SB", "小盲 10", false}, {"你·BTN", "跟注 20", true, game::ActKind::Call}}},
               {"翻牌", {1, 2, 3}, {}}};
  h.pot_bb = 2.0;
  h.result_bb = -0.8;
  h.result_chips = -15;
  h.worst = graded;
  h.verdict = U'g';
  h.ev = 0.35;
  game::HandRec bare;
  bare.hand_no = 3;
  bare.pos = "SB";
  bare.result_bb = std::nullopt;
  s.hand_log = {h, bare};
  return s;
}

// The raw string shows the escaped form: the quote and the backslash of board_str each gain a
// backslash in front.
const char* kDecisionWaiting =
    R"({"hand_no":2,"street":1,"street_name":"翻牌","pos":"BTN","act_text":"下注 60","hole_str":"A♣ K♣",)"
    R"("board_str":"2♠ 10♥ Q\"\\","to_call":0,"verdict":null,"ev":null,"auto":false,"confidence":null})";

// A minimal valid file with one placeholder for a replacement hand object.
std::string file_with_hand(const std::string& hand) {
  // With an empty hand the hand_log is an empty list and the file still reads, which the
  // summary-level cases in Rejects build on.
  return R"({"saved_at":1,"summary":{"hands":1,"bb100":-0.0,"cnt_g":0,"cnt_y":0,"cnt_r":0,"ev_total":-0.0,)"
         R"("has_ev":false,"top":[],"street_ev":[],"range":[],"leaks":[],"exam":false},"hand_log":[)" +
         hand + "]}";
}
// The extra text goes after the last member, so it has to start with a comma. It can add an
// optional key or repeat one that is already there, as ,"hand_no":2 does.
std::string hand_with(const std::string& extra_or_replaced) {
  return R"({"hand_no":1,"pos":"BB","hole":[0,1],"streets":[],"pot_bb":1.5,"verdict":"g","ev":0.0)" +
         extra_or_replaced + "}";
}

}  // namespace

// Compares the whole text, so key order, missing white space and number forms are all fixed here.
// The untouched summary fields come out as 1 hand and -0.0 for bb100 and ev_total; the minus sign
// is part of the expected text.
TEST(SavedSession, WritesExactCompactForm) {
  SavedSession s;
  s.saved_at = 5;
  game::HandRec h;
  h.hand_no = 1;
  h.pos = "BB";
  h.pot_bb = 2.0;
  s.hand_log = {h};
  s.summary.top = {waiting()};
  std::string want =
      std::string(R"({"saved_at":5,"summary":{"hands":1,"bb100":-0.0,"cnt_g":0,"cnt_y":0,"cnt_r":0,"ev_total":-0.0,)") +
      R"("has_ev":false,"top":[)" + kDecisionWaiting +
      R"(],"street_ev":[],"range":[],"leaks":[],"exam":false},"hand_log":[{"hand_no":1,"pos":"BB","hole":[],)"
      R"("streets":[],"pot_bb":2.0,"result_bb":null,"worst":null,"verdict":"g","ev":0.0,"result_chips":null}]})";
  EXPECT_EQ(game::write_saved_session(s), want);

  // A street's act kinds stand beside its acts, one per act; a post has none.
  s.hand_log[0].streets = {{"翻前", {}, {{"老周·SB", "小盲 10", false}, {"你·BB", "全下 2000", true, game::ActKind::Call}}}};
  // The chips were null in the text above; once set, they are written as a plain integer and
  // remain the last member of the hand.
  s.hand_log[0].result_chips = -2000;
  const std::string text = game::write_saved_session(s);
  EXPECT_NE(text.find(R"("acts":[["老周·SB","小盲 10",false],["你·BB","全下 2000",true]],"kinds":[null,"call"]})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("ev":0.0,"result_chips":-2000})"), std::string::npos) << text;
}

// What older builds wrote reads as before: without "kinds" every act has no
// kind, without "result_chips" the hand has no chips. Each word of a kind
// reads back; an unknown word reads as no kind.
TEST(SavedSession, KindsAndChipsAreOptional) {
  // The street has six acts, so a list of kinds is valid only with six entries. Brackets are left
  // open for the caller to add more members after the acts.
  const std::string street =
      R"({"name":"翻前","cards":[],"acts":[["a","小盲 10",false],["b","全下 100",true],["c","x",false],)"
      R"(["d","y",false],["e","z",false],["f","w",true]])";
  // Returns nothing when the reader refuses the whole file, so one helper serves the accepted and
  // the rejected forms.
  auto read_street = [&](const std::string& extra) {
    auto s = game::read_saved_session(file_with_hand(R"({"hand_no":1,"pos":"BB","hole":[],"streets":[)" + street +
                                                     extra + R"(}],"pot_bb":1.5,"verdict":"g","ev":0.0})"));
    return s ? std::optional<game::StreetLog>(s->hand_log[0].streets.at(0)) : std::nullopt;
  };
  using K = game::ActKind;
  const auto old = read_street("");
  ASSERT_TRUE(old.has_value());
  for (const auto& a : old->acts) EXPECT_EQ(a.kind, K::None) << a.actor;
  const auto null_kinds = read_street(R"(,"kinds":null)");
  ASSERT_TRUE(null_kinds.has_value());
  // A null list of kinds must read exactly like an absent one.
  EXPECT_EQ(*null_kinds, *old);
  const auto kinds = read_street(R"(,"kinds":[null,"call","raise","bet","check","fold"])");
  ASSERT_TRUE(kinds.has_value());
  std::vector<K> got;
  for (const auto& a : kinds->acts) got.push_back(a.kind);
  EXPECT_EQ(got, (std::vector<K>{K::None, K::Call, K::Raise, K::Bet, K::Check, K::Fold}));
  // "allin" is no known word and "Call" differs in case, so both read as no kind and the street
  // equals the one without kinds.
  const auto unknown = read_street(R"(,"kinds":["allin","Call",null,null,null,null])");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(*unknown, *old);
  // One kind per act, each a word or null.
  EXPECT_FALSE(read_street(R"(,"kinds":[null,"call"])").has_value());
  // Seven entries for six acts are refused just as two are; the lengths must agree exactly.
  EXPECT_FALSE(read_street(R"(,"kinds":[null,null,null,null,null,null,null])").has_value());
  EXPECT_FALSE(read_street(R"(,"kinds":[1,null,null,null,null,null])").has_value());
  EXPECT_FALSE(read_street(R"(,"kinds":"call")").has_value());

  const auto hand = [](const std::string& extra) { return game::read_saved_session(file_with_hand(hand_with(extra))); };
  ASSERT_TRUE(hand("").has_value());
  EXPECT_FALSE(hand("")->hand_log[0].result_chips.has_value());
  EXPECT_FALSE(hand(R"(,"result_chips":null)")->hand_log[0].result_chips.has_value());
  EXPECT_EQ(hand(R"(,"result_chips":-1215)")->hand_log[0].result_chips, -1215);
  // The lowest 64-bit value must still read. It is a boundary of its own, because its magnitude,
  // 9223372036854775808, does not fit as a positive number.
  EXPECT_EQ(hand(R"(,"result_chips":-9223372036854775808)")->hand_log[0].result_chips, INT64_MIN);
  // The first case is one above the largest 64-bit value. 1e2 equals 100 but is refused for its
  // form, as integer fields take plain digits only. The last repeats the key with the same value,
  // which is still an error.
  for (const char* bad : {R"(,"result_chips":9223372036854775808)", R"(,"result_chips":1.5)", R"(,"result_chips":1e2)",
                          R"(,"result_chips":"3")", R"(,"result_chips":-)", R"(,"result_chips":3,"result_chips":3)"})
    EXPECT_FALSE(hand(bad).has_value()) << bad;
}

// A summary whose grades made during a drop may be missing carries
// "grades_incomplete":true after "exam"; an unmarked one is written as
// before, without the key. A file without it, or with false or null, reads
// unmarked; anything but a boolean or null rejects the file, as does the key
// given twice.
TEST(SavedSession, TheMarkOfGradesThatMayBeMissing) {
  SavedSession s = sample();
  const std::string unmarked = game::write_saved_session(s);
  // The key itself must be absent, not merely false, so that unmarked sessions keep their former
  // text.
  EXPECT_EQ(unmarked.find("grades_incomplete"), std::string::npos) << unmarked;
  s.summary.grades_incomplete = true;
  const std::string marked = game::write_saved_session(s);
  EXPECT_NE(marked.find(R"("exam":false,"grades_incomplete":true},"hand_log")"), std::string::npos) << marked;
  const auto back = game::read_saved_session(marked);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->summary.grades_incomplete);
  EXPECT_EQ(*back, s);
  EXPECT_EQ(game::write_saved_session(*back), marked);

  // A whole file with the mark, as this build writes it.
  const auto whole = game::read_saved_session(
      R"({"saved_at":1700000000,"summary":{"hands":1,"bb100":-0.0,"cnt_g":1,"cnt_y":0,"cnt_r":0,"ev_total":0.0,)"
      R"("has_ev":true,"top":[],"street_ev":[["翻前",0.0]],"range":[],"leaks":[],"exam":false,"grades_incomplete":true},)"
      R"("hand_log":[]})");
  // Reads although hands says 1 and hand_log is empty: the reader does not hold the count against
  // the list.
  ASSERT_TRUE(whole.has_value());
  EXPECT_TRUE(whole->summary.grades_incomplete);

  // The closing brace is part of the search text, so the replacement puts the tested member at the
  // end of the summary object and not somewhere in the hand.
  const std::string exam = R"("exam":false})";
  const auto with = [&](const std::string& member) {
    std::string f = file_with_hand(hand_with(""));
    f.replace(f.find(exam), exam.size(), R"("exam":false)" + member + "}");
    return game::read_saved_session(f);
  };
  const struct {
    const char* member;
    std::optional<bool> reads;  // none: the file is rejected
  } cases[] = {
      {"", false},
      {R"(,"grades_incomplete":true)", true},
      {R"(,"grades_incomplete":false)", false},
      {R"(,"grades_incomplete":null)", false},
      {R"(,"grades_incomplete":1)", std::nullopt},
      {R"(,"grades_incomplete":"true")", std::nullopt},
      {R"(,"grades_incomplete":true,"grades_incomplete":true)", std::nullopt},
      {R"(,"grades_incomplete":null,"grades_incomplete":true)", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = with(c.member);
    // Stops the test on a mismatch, so that c.reads is never dereferenced when it is empty.
    ASSERT_EQ(read.has_value(), c.reads.has_value()) << c.member;
    if (read) {
      EXPECT_EQ(read->summary.grades_incomplete, *c.reads) << c.member;
    }
  }
}

TEST(SavedSession, FloatForms) {
  SavedSession s = sample();
  std::string text = game::write_saved_session(s);
  // 0.85f widened to double would print as 0.8500000238..., so the writer has to format it as a
  // 32-bit value.
  EXPECT_NE(text.find(R"("confidence":0.85)"), std::string::npos);
  // A whole number keeps its ".0", which marks it as a float field in the text.
  EXPECT_NE(text.find(R"("pot_bb":2.0)"), std::string::npos);
  EXPECT_NE(text.find(R"("ev":0.35)"), std::string::npos);
  EXPECT_NE(text.find(R"("line\nbreak\t\u0001")"), std::string::npos);
  EXPECT_NE(text.find("翻前"), std::string::npos);
  // The text ends with the object itself, without a line break after it.
  EXPECT_EQ(text.back(), '}');

  // Non-finite: optional floats null, required floats 0.0 so the file stays readable.
  s.summary.bb100 = std::numeric_limits<double>::quiet_NaN();
  s.hand_log[0].result_bb = std::numeric_limits<double>::infinity();
  s.hand_log[0].worst->confidence = std::numeric_limits<float>::infinity();
  text = game::write_saved_session(s);
  EXPECT_NE(text.find(R"("bb100":0.0)"), std::string::npos);
  EXPECT_NE(text.find(R"("result_bb":null)"), std::string::npos);
  // The session is not compared as a whole here, since the non-finite values are deliberately
  // changed by writing: result_bb and confidence come back empty.
  auto back = game::read_saved_session(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->hand_log[0].result_bb.has_value());
  EXPECT_FALSE(back->hand_log[0].worst->confidence.has_value());
}

// A number too large for its type (a file edited by hand or damaged) reads
// as the writer writes such a value, so the session is the same once saved
// again; a tiny one reads as zero.
TEST(SavedSession, NumbersBeyondTheirRangeReadAsTheyAreWrittenAgain) {
  std::string text = game::write_saved_session(sample());
  // Replaces the first match only. The summary is written before hand_log, so the confidence and
  // ev of the first top decision change while the same values in the hand's worst decision stay.
  // That is why the checks below look at summary.top[0].
  const auto swap = [&](std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  // 10.1e3084 is far beyond a double, whose largest value is about 1.8e308. bb100 is a required
  // field, so it reads as 0.0 and not as empty.
  swap(R"("bb100":75.0)", R"("bb100":10.1e3084)");
  swap(R"("street_ev":[["翻牌",0.4]])", R"("street_ev":[["翻牌",-1e400]])");
  swap(R"("ev_total":0.4)", R"("ev_total":1e-400)");
  // 1e39 fits a double but not a 32-bit float, which ends near 3.4e38, so the limit that counts is
  // that of the field's own type.
  swap(R"("confidence":0.85)", R"("confidence":1e39)");
  swap(R"("result_bb":-0.8)", R"("result_bb":-1e309)");
  swap(R"("ev":0.35)", R"("ev":2e308)");
  const auto read = game::read_saved_session(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->summary.bb100, 0.0);
  EXPECT_EQ(read->summary.street_ev[0].second, 0.0);
  EXPECT_EQ(read->summary.ev_total, 0.0);
  EXPECT_FALSE(read->summary.top[0].confidence.has_value());
  EXPECT_FALSE(read->hand_log[0].result_bb.has_value());
  EXPECT_FALSE(read->summary.top[0].ev.has_value());
  const auto again = game::read_saved_session(game::write_saved_session(*read));
  ASSERT_TRUE(again.has_value());
  // Reading has already brought the values to their written form, so a second save and load
  // changes nothing more.
  EXPECT_EQ(*again, *read);
}

TEST(SavedSession, RoundTrip) {
  SavedSession s = sample();
  std::string text = game::write_saved_session(s);
  auto back = game::read_saved_session(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, s);
  // Equal structures could still be written differently, so the bytes are compared as well.
  EXPECT_EQ(game::write_saved_session(*back), text);
  // White space between tokens and after the value.
  std::string spaced;
  // The loop does not tell strings from structure. It works because no string in sample() holds
  // one of these four characters; a raw tab inside a JSON string would be invalid.
  for (char c : text) {
    spaced += c;
    if (c == ',' || c == ':' || c == '[' || c == '{') spaced += " \t";
  }
  EXPECT_TRUE(game::read_saved_session(spaced + "\r\n ").has_value());
}

TEST(SavedSession, OptionalKeysAndUnknownKeys) {
  // Decision without verdict, ev, confidence; hand without result_bb and worst.
  std::string d = R"({"hand_no":1,"street":0,"street_name":"翻前","pos":"BB","act_text":"弃牌",)"
                  R"("hole_str":"","board_str":"","to_call":0,"auto":true})";
  // The unknown key x appears twice, once with nested values. Both are skipped, whereas a repeated
  // known key rejects the file.
  auto s = game::read_saved_session(file_with_hand(hand_with(R"(,"worst":)" + d + R"(,"x":{"a":[1,{"b":null}]},"x":2)")));
  ASSERT_TRUE(s.has_value());
  const auto& h = s->hand_log[0];
  EXPECT_FALSE(h.result_bb.has_value());
  ASSERT_TRUE(h.worst.has_value());
  EXPECT_FALSE(h.worst->verdict.has_value());
  EXPECT_FALSE(h.worst->ev.has_value());
  EXPECT_FALSE(h.worst->confidence.has_value());
  EXPECT_TRUE(h.worst->is_auto);
  // verdict2 begins like a known key but is a different one: keys are compared in full, so it
  // neither replaces nor repeats verdict.
  EXPECT_TRUE(game::read_saved_session(file_with_hand(hand_with(R"(,"verdict2":"x")"))).has_value());
}

TEST(SavedSession, Rejects) {
  std::string ok_hand = hand_with("");
  // The unchanged file must read first; otherwise the rejections below could come from the
  // template and would prove nothing about the altered part.
  ASSERT_TRUE(game::read_saved_session(file_with_hand(ok_hand)).has_value());
  std::string good = file_with_hand(ok_hand);

  // Each entry breaks one rule, and why is printed when the reader accepts it. Integer fields
  // refuse a sign, a fraction and an exponent even where the value would be whole, as in 12.0 or
  // -0. The width cases are just past the limit: 4294967296 is 2^32 and 256 is one more than a
  // byte holds.
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"hand_no -1", file_with_hand(R"({"hand_no":-1,"pos":"BB","hole":[],"streets":[],"pot_bb":1.5,"verdict":"g","ev":0.0})")},
      {"hand_no 12.0", file_with_hand(R"({"hand_no":12.0,"pos":"BB","hole":[],"streets":[],"pot_bb":1.5,"verdict":"g","ev":0.0})")},
      {"hand_no -0", file_with_hand(R"({"hand_no":-0,"pos":"BB","hole":[],"streets":[],"pot_bb":1.5,"verdict":"g","ev":0.0})")},
      {"hand_no 1e2", file_with_hand(R"({"hand_no":1e2,"pos":"BB","hole":[],"streets":[],"pot_bb":1.5,"verdict":"g","ev":0.0})")},
      {"hand_no too wide", file_with_hand(R"({"hand_no":4294967296,"pos":"BB","hole":[],"streets":[],"pot_bb":1.5,"verdict":"g","ev":0.0})")},
      {"hole 256", file_with_hand(R"({"hand_no":1,"pos":"BB","hole":[256],"streets":[],"pot_bb":1.5,"verdict":"g","ev":0.0})")},
      {"no ev", file_with_hand(R"({"hand_no":1,"pos":"BB","hole":[],"streets":[],"pot_bb":1.5,"verdict":"g"})")},
      {"verdict gy", file_with_hand(R"({"hand_no":1,"pos":"BB","hole":[],"streets":[],"pot_bb":1.5,"verdict":"gy","ev":0.0})")},
      {"verdict empty", file_with_hand(R"({"hand_no":1,"pos":"BB","hole":[],"streets":[],"pot_bb":1.5,"verdict":"","ev":0.0})")},
      {"pot_bb null", file_with_hand(R"({"hand_no":1,"pos":"BB","hole":[],"streets":[],"pot_bb":null,"verdict":"g","ev":0.0})")},
      {"repeated known key", file_with_hand(hand_with(R"(,"hand_no":2)"))},
      {"repeated after null", file_with_hand(hand_with(R"(,"worst":null,"worst":null)"))},
      {"acts pair", file_with_hand(R"({"hand_no":1,"pos":"BB","hole":[],"streets":[{"name":"翻前","cards":[],"acts":[["a","b"]]}],"pot_bb":1.5,"verdict":"g","ev":0.0})")},
      {"acts flag 1", file_with_hand(R"({"hand_no":1,"pos":"BB","hole":[],"streets":[{"name":"翻前","cards":[],"acts":[["a","b",1]]}],"pot_bb":1.5,"verdict":"g","ev":0.0})")},
      {"decision auto 1", file_with_hand(hand_with(R"(,"worst":{"hand_no":1,"street":0,"street_name":"","pos":"","act_text":"","hole_str":"","board_str":"","to_call":0,"auto":1})"))},
      {"decision no auto", file_with_hand(hand_with(R"(,"worst":{"hand_no":1,"street":0,"street_name":"","pos":"","act_text":"","hole_str":"","board_str":"","to_call":0})"))},
      {"to_call 12.0", file_with_hand(hand_with(R"(,"worst":{"hand_no":1,"street":0,"street_name":"","pos":"","act_text":"","hole_str":"","board_str":"","to_call":12.0,"auto":false})"))},
      {"trailing text", good + " x"},
      {"second value", good + "\n{}"},
      {"leading BOM", "\xEF\xBB\xBF" + good},
      {"not UTF-8", file_with_hand(hand_with(",\"z\":\"\xff\""))},
      {"not an object", "[]"},
      {"empty", ""},
      {"missing hand_log", R"({"saved_at":1,"summary":{}})"},
      {"unknown value broken", file_with_hand(hand_with(R"(,"x":[1,})"))},
      {"form feed is not white space", good + "\f"},
  };
  for (auto& c : cases) EXPECT_FALSE(game::read_saved_session(c.text).has_value()) << c.why;

  // Summary-level cases.
  auto summary_file = [](const std::string& replace_from, const std::string& with) {
    std::string f = file_with_hand("");
    f.replace(f.find(replace_from), replace_from.size(), with);
    return f;
  };
  // 4294967295 is the largest 32-bit count and is accepted; the next line goes one higher and is
  // refused.
  EXPECT_TRUE(game::read_saved_session(summary_file("\"range\":[]", R"("range":[{"pos":"BTN","n":4294967295,"vpip":30,"pfr":0}])")).has_value());
  EXPECT_FALSE(game::read_saved_session(summary_file("\"range\":[]", R"("range":[{"pos":"BTN","n":4294967296,"vpip":30,"pfr":0}])")).has_value());
  EXPECT_FALSE(game::read_saved_session(summary_file("\"range\":[]", R"("range":[{"pos":"BTN","n":1,"vpip":"30","pfr":0}])")).has_value());
  EXPECT_FALSE(game::read_saved_session(summary_file("\"street_ev\":[]", R"("street_ev":[["翻牌",1.0,2.0]])")).has_value());
  EXPECT_FALSE(game::read_saved_session(summary_file("\"leaks\":[]", R"("leaks":[["yy","a","b"]])")).has_value());
  // 好 takes three bytes in UTF-8 but is one code point, so it is a valid mark, while "yy" above is
  // two and is refused.
  auto x = game::read_saved_session(summary_file("\"leaks\":[]", R"("leaks":[["好","a","b"]])"));
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x->summary.leaks[0].mark, U'好');
  EXPECT_TRUE(game::read_saved_session(summary_file("\"hands\":1", R"("hands":1,"exam2":1)")).has_value());
  EXPECT_FALSE(game::read_saved_session(summary_file("\"hands\":1", R"("hands":1,"hands":1)")).has_value());
}

TEST(SavedSession, ThirtyTwoBitConfidenceAndNumbers) {
  // to_call carries the largest 64-bit value, which would be rounded if it were read through a
  // double. ev may use an exponent because it is a float field, and result_bb accepts 3 without a
  // fraction.
  std::string d = R"({"hand_no":1,"street":0,"street_name":"","pos":"","act_text":"","hole_str":"","board_str":"",)"
                  R"("to_call":18446744073709551615,"verdict":"x","ev":1e2,"auto":false,"confidence":0.1})";
  auto s = game::read_saved_session(file_with_hand(hand_with(R"(,"worst":)" + d + R"(,"result_bb":3)")));
  ASSERT_TRUE(s.has_value());
  const auto& w = *s->hand_log[0].worst;
  EXPECT_EQ(w.to_call, UINT64_MAX);
  EXPECT_EQ(w.verdict, U'x');
  EXPECT_EQ(w.ev, 100.0);
  // The comparison is with 0.1f, since the nearest float differs from the double 0.1.
  EXPECT_EQ(w.confidence, 0.1f);
  EXPECT_EQ(s->hand_log[0].result_bb, 3.0);
}

TEST(SavedSession, DeepNestingIsSafe) {
  // A reader that called itself once per bracket would risk running out of stack at this depth, so
  // unknown values have to be skipped without such recursion.
  const size_t depth = 200000;
  std::string deep(depth, '[');
  deep += std::string(depth, ']');
  // Under an unknown key: skipped, the file reads.
  EXPECT_TRUE(game::read_saved_session(file_with_hand(hand_with(",\"deep\":" + deep))).has_value());
  // In a known field: rejected at once.
  EXPECT_FALSE(game::read_saved_session(file_with_hand(hand_with(",\"worst\":" + deep))).has_value());
  // Unbalanced: rejected.
  EXPECT_FALSE(game::read_saved_session(file_with_hand(hand_with(",\"deep\":" + std::string(depth, '[')))).has_value());
}

// A session read back gives the figures it was built with; with the act kinds
// and the chips taken out, as older builds wrote it, the figures of then (each
// hand's rounded big blinds summed, an all-in call read as a raise).
TEST(SavedSession, HandsReadBackGiveTheFiguresTheyWereBuiltWith) {
  // Keeps the chips and their rounded big blinds side by side, as the two sources of bb100. At 20
  // chips a blind, -15 chips are -0.75, stored as -0.8.
  auto hand = [](uint32_t no, int64_t chips, std::vector<game::ActEntry> acts) {
    game::HandRec h;
    h.hand_no = no;
    h.pos = "BB";
    h.streets = {{"翻前", {}, std::move(acts)}};
    h.result_chips = chips;
    h.result_bb = game::chips_to_bb(static_cast<double>(chips));
    return h;
  };
  using K = game::ActKind;
  game::TableModel t;
  // The summary divides by this number of hands, not by the two in the list.
  t.hand_no = 20;
  t.hands = {hand(1, -1200, {{"老周·SB", "小盲 10", false}, {"你·BB", "大盲 20", true},
                             {"老周·SB", "全下 1200", false, K::Raise}, {"你·BB", "全下 1200", true, K::Call}}),
             hand(2, -15, {{"你·BB", "大盲 20", true}, {"老周·SB", "加注至 60", false, K::Raise},
                           {"你·BB", "弃牌", true, K::Fold}})};
  const game::SessionSummary built = game::build_session_summary(t);
  // 1200 and 15 chips lost are 60.75 big blinds; over 20 hands that is -303.75 per hundred,
  // rounded to -303.8.
  ASSERT_EQ(built.bb100, -303.8);
  ASSERT_EQ(built.range, (std::vector<game::RangeRow>{{"BB", 2, 50, 0}}));

  const std::string text = game::write_saved_session(SavedSession{1, built, t.hands});
  // Rebuilds a table from the file alone, taking hand_no from the saved hand count because bb100
  // needs the same divisor. A file that does not read yields 0.0 and no rows, which matches
  // neither expected result.
  auto figures_of = [](const std::string& file) {
    const auto back = game::read_saved_session(file);
    game::TableModel again;
    if (!back) return std::pair<double, std::vector<game::RangeRow>>{};
    again.hand_no = back->summary.hands;
    again.hands = back->hand_log;
    const game::SessionSummary s = game::build_session_summary(again);
    return std::pair{s.bb100, s.range};
  };
  EXPECT_EQ(figures_of(text), std::pair(-303.8, built.range));

  // The first pattern stops at the first closing bracket, which is enough since a list of kinds
  // holds no nested lists. The commas in front go too, so the text remains valid JSON.
  const std::string older =
      std::regex_replace(std::regex_replace(text, std::regex(R"(,"kinds":\[[^\]]*\])"), ""),
                         std::regex(R"(,"result_chips":-?[0-9]+)"), "");
  // Makes sure both patterns matched; had they missed, the next check would run on the current
  // form.
  ASSERT_EQ(older.find("kinds"), std::string::npos);
  ASSERT_EQ(older.find("result_chips"), std::string::npos);
  // Without chips the rounded results count: -60.0 and -0.8 make -60.8 over 20 hands, which is
  // -304.0. Without kinds the all-in call of the first hand is read by its words as a raise, so
  // the last figure of the row goes from 0 to 50.
  EXPECT_EQ(figures_of(older), std::pair(-304.0, std::vector<game::RangeRow>{{"BB", 2, 50, 50}}));
}
