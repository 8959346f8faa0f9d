#include <gtest/gtest.h>

#include <cmath>

#include "game/saved_session.h"
#include "game/summary.h"

using game::DecisionRec;
using game::HandRec;
using game::TableModel;

namespace {

DecisionRec decision(uint64_t street, std::optional<double> ev, std::optional<char32_t> verdict = std::nullopt,
                     std::string act = "过牌") {
  DecisionRec d;
  d.street = street;
  d.ev = ev;
  d.verdict = verdict;
  d.act_text = std::move(act);
  return d;
}

HandRec hand(std::string pos, std::optional<double> result, std::vector<std::string> hero_preflop = {}) {
  HandRec h;
  h.pos = std::move(pos);
  h.result_bb = result;
  game::StreetLog pre{"翻前", {}, {{"老周·SB", "小盲 10", false}, {"老周·SB", "加注至 60", false}}};
  for (auto& t : hero_preflop) pre.acts.push_back({"你·" + h.pos, t, true});
  h.streets.push_back(pre);
  h.streets.push_back(game::StreetLog{"翻牌", {1, 2, 3}, {{"你·" + h.pos, "下注 40", true}}});
  return h;
}

bool is_neg_zero(double v) { return v == 0.0 && std::signbit(v); }

}  // namespace

TEST(Summary, EmptySession) {
  TableModel t;
  auto s = game::build_session_summary(t);
  EXPECT_EQ(s.hands, 0u);  // no hand is never one
  EXPECT_TRUE(is_neg_zero(s.bb100));
  EXPECT_TRUE(is_neg_zero(s.ev_total));
  EXPECT_FALSE(s.has_ev);
  EXPECT_TRUE(s.top.empty());
  EXPECT_TRUE(s.street_ev.empty());
  EXPECT_TRUE(s.range.empty());
  EXPECT_TRUE(s.leaks.empty());
  EXPECT_FALSE(s.exam);
}

TEST(Summary, HandsAndResult) {
  struct Case {
    uint32_t hand_no;
    std::vector<std::optional<double>> results;
    uint32_t hands;
    double bb100;
  } cases[] = {
      {0, {3.0, -1.5}, 2, 75.0},
      {3, {3.0, -1.5}, 3, 50.0},
      {1, {}, 1, -0.0},
      {0, {}, 0, -0.0},
      {2, {std::nullopt, 0.15}, 2, 7.5},
      {3, {1.0, 1.0, -0.1}, 3, 63.3},
  };
  for (auto& c : cases) {
    TableModel t;
    t.hand_no = c.hand_no;
    for (auto r : c.results) t.hands.push_back(hand("CO", r));
    auto s = game::build_session_summary(t);
    EXPECT_EQ(s.hands, c.hands);
    EXPECT_EQ(s.bb100, c.bb100) << c.hand_no;
  }
}

// The result per 100 hands comes from the hands' exact results in chips,
// rounded once: results rounded to a tenth of a big blind per hand and then
// summed drift (a 20-hand session lost 1215 chips: -303.8, not -304).
TEST(Summary, ResultPerHundredHandsFromExactChips) {
  struct Case {
    const char* what;
    uint32_t hand_no;
    std::vector<int64_t> chips;
    double bb100;
  } cases[] = {
      {"lost 1215 chips over 20 hands", 20, {-1200, -15}, -303.8},
      {"three quarter-blind wins", 3, {5, 5, 5}, 25.0},
      {"a win of 7 chips over 2 hands", 2, {7, 0}, 17.5},
      {"halves away from zero", 4, {-1, 0, 0, 0}, -1.3},
      {"nothing won or lost", 2, {0, 0}, 0.0},
  };
  for (const auto& c : cases) {
    TableModel t;
    t.hand_no = c.hand_no;
    for (int64_t chips : c.chips) {
      HandRec h = hand("CO", game::chips_to_bb(static_cast<double>(chips)));
      h.result_chips = chips;
      t.hands.push_back(h);
    }
    EXPECT_EQ(game::build_session_summary(t).bb100, c.bb100) << c.what;
  }
}

// Hands saved before the chips were kept give the figure they gave then,
// from their rounded big blinds; so does a session in which any hand lacks
// its chips.
TEST(Summary, ResultPerHundredHandsOfHandsSavedWithoutChips) {
  auto with_chips = [](double bb, std::optional<int64_t> chips) {
    HandRec h = hand("CO", bb);
    h.result_chips = chips;
    return h;
  };
  TableModel t;
  t.hand_no = 20;
  t.hands = {with_chips(-60.0, std::nullopt), with_chips(-0.8, std::nullopt)};
  EXPECT_EQ(game::build_session_summary(t).bb100, -304.0);
  t.hands = {with_chips(-60.0, -1200), with_chips(-0.8, std::nullopt)};
  EXPECT_EQ(game::build_session_summary(t).bb100, -304.0);
  // A hand without any result counts for neither.
  t.hands = {with_chips(-60.0, -1200), with_chips(-0.8, -15)};
  t.hands.push_back(HandRec{});
  EXPECT_EQ(game::build_session_summary(t).bb100, -303.8);
}

TEST(Summary, CountsEvAndTop) {
  TableModel t;
  t.decisions = {decision(0, 0.5, U'g'), decision(1, std::nullopt, U'n'), decision(1, 2.0, U'r'),
                 decision(2, 2.0, U'y'), decision(0, 1.0)};
  t.decisions[2].act_text = "first 2.0";
  t.decisions[3].act_text = "second 2.0";
  auto s = game::build_session_summary(t);
  EXPECT_EQ(s.cnt_g, 1u);
  EXPECT_EQ(s.cnt_y, 1u);
  EXPECT_EQ(s.cnt_r, 1u);
  EXPECT_TRUE(s.has_ev);
  EXPECT_EQ(s.ev_total, 5.5);
  ASSERT_EQ(s.top.size(), 3u);
  EXPECT_EQ(s.top[0].act_text, "first 2.0");
  EXPECT_EQ(s.top[1].act_text, "second 2.0");
  EXPECT_EQ(s.top[2].ev, 1.0);
  using E = std::pair<std::string, double>;
  EXPECT_EQ(s.street_ev, (std::vector<E>{{"翻前", 1.5}, {"翻牌", 2.0}, {"转牌", 2.0}}));
  // Equal sums: the later street is named.
  ASSERT_FALSE(s.leaks.empty());
  EXPECT_EQ(s.leaks[0].title, "「转牌」是本局 EV 损失最集中的街道");
  EXPECT_EQ(s.leaks[0].detail, "该街合计损失 2bb,优先下钻复盘该街手牌,检查下注尺度与跟注边界");
  EXPECT_EQ(s.leaks[0].mark, U'y');
}

// Decisions the service left ungraded ('n') are counted nowhere: not in the
// total, not in any street's sum (a street they alone reached has none), never
// among the costliest; waiting records still take part.
TEST(Summary, UngradedDecisionsAddToNoLossFigure) {
  TableModel t;
  t.decisions = {decision(3, 50.0, U'n', "跟注 1970"), decision(1, 2.0, U'r', "跟注 50"), decision(0, 0.5, U'g'),
                 decision(1, 14.08, U'n'),           decision(2, 3.86, U'n'),          decision(2, std::nullopt)};
  auto s = game::build_session_summary(t);
  EXPECT_EQ(s.cnt_g, 1u);
  EXPECT_EQ(s.cnt_y, 0u);
  EXPECT_EQ(s.cnt_r, 1u);
  EXPECT_TRUE(s.has_ev);
  EXPECT_EQ(s.ev_total, 2.5);
  using E = std::pair<std::string, double>;
  EXPECT_EQ(s.street_ev, (std::vector<E>{{"翻前", 0.5}, {"翻牌", 2.0}, {"转牌", 0.0}}));
  ASSERT_EQ(s.top.size(), 3u);
  EXPECT_EQ(s.top[0].act_text, "跟注 50");
  EXPECT_EQ(s.top[1].ev, 0.5);
  EXPECT_EQ(s.top[2].verdict, std::nullopt);
  ASSERT_FALSE(s.leaks.empty());
  EXPECT_EQ(s.leaks[0].title, "「翻牌」是本局 EV 损失最集中的街道");

  // Only ungraded decisions: no EV loss at all.
  t.decisions = {decision(3, 50.0, U'n')};
  s = game::build_session_summary(t);
  EXPECT_FALSE(s.has_ev);
  EXPECT_TRUE(is_neg_zero(s.ev_total));
  EXPECT_TRUE(s.top.empty());
  EXPECT_TRUE(s.street_ev.empty());
  EXPECT_TRUE(s.leaks.empty());
}

// The clock's grade of a hand the table never showed stays waiting in the
// log; the summary holds it as saved files do, placed as far as it got.
TEST(Summary, ARecordStillWaitingForItsTableIsSummedUpAsSaved) {
  TableModel t;
  t.decisions = {decision(1, 1.5, U'r', "超时自动行动")};
  t.decisions[0].hand_no = 3;
  t.decisions[0].awaiting_table = true;
  game::SavedSession saved;
  saved.summary = game::build_session_summary(t);
  const auto& s = saved.summary;
  ASSERT_EQ(s.top.size(), 1u);
  EXPECT_EQ(s.top[0].hand_no, 3u);
  EXPECT_EQ(s.top[0].ev, 1.5);
  EXPECT_EQ(s.ev_total, 1.5);
  EXPECT_EQ(game::read_saved_session(game::write_saved_session(saved)), saved);
  EXPECT_TRUE(t.decisions[0].awaiting_table);  // the log still places it if the hand comes
}

TEST(Summary, StreetFinding) {
  struct Case {
    double flop_ev;
    std::optional<char32_t> mark;
    const char* amount;
  } cases[] = {{0.3, std::nullopt, ""}, {0.5, U'y', "0.5"}, {2.9, U'y', "2.9"}, {3.0, U'r', "3"}, {-0.7, U'y', "-0.7"}};
  for (auto& c : cases) {
    TableModel t;
    t.decisions = {decision(1, c.flop_ev)};
    auto s = game::build_session_summary(t);
    ASSERT_EQ(s.street_ev.size(), 1u);
    EXPECT_EQ(s.street_ev[0].first, "翻牌");
    if (!c.mark) {
      EXPECT_TRUE(s.leaks.empty()) << c.flop_ev;
      continue;
    }
    ASSERT_EQ(s.leaks.size(), 1u) << c.flop_ev;
    EXPECT_EQ(s.leaks[0].mark, *c.mark) << c.flop_ev;
    EXPECT_NE(s.leaks[0].detail.find(std::string("损失 ") + c.amount + "bb"), std::string::npos) << s.leaks[0].detail;
  }
  // A street with only records without EV still gets its entry.
  TableModel t;
  t.decisions = {decision(3, std::nullopt)};
  auto s = game::build_session_summary(t);
  ASSERT_EQ(s.street_ev.size(), 1u);
  EXPECT_EQ(s.street_ev[0], (std::pair<std::string, double>{"河牌", 0.0}));
}

TEST(Summary, PositionRates) {
  TableModel t;
  t.hands = {hand("BTN", 0.0, {"跟注 40"}), hand("BTN", 0.0, {"全下 2000"}), hand("BTN", 0.0, {"过牌"}),
             hand("BTN", 0.0, {"弃牌"}),    hand("SB", 0.0, {"Raise to 60"}), hand("XX", 0.0, {"跟注 20"})};
  HandRec bare;
  bare.pos = "SB";
  t.hands.push_back(bare);
  auto s = game::build_session_summary(t);
  ASSERT_EQ(s.range.size(), 2u);
  // Table order: BTN before SB.
  EXPECT_EQ(s.range[0], (game::RangeRow{"BTN", 4, 50, 25}));
  EXPECT_EQ(s.range[1], (game::RangeRow{"SB", 2, 50, 50}));
  EXPECT_EQ(game::make_range_row({{"CO", 3, 1, 0}}, "CO"), (game::RangeRow{"CO", 3, 33, 0}));
  EXPECT_FALSE(game::make_range_row({{"CO", 3, 1, 0}}, "BTN").has_value());
  EXPECT_EQ(game::reference_vpip_range("MP3"), (std::pair<uint32_t, uint32_t>{20, 26}));
  EXPECT_FALSE(game::reference_vpip_range("btn").has_value());
}

// PFR counts the player's preflop bets and raises by the kind of the
// service's act, so an all-in call ("全下 {}") is a call; lines without a kind
// (hands saved before kinds were kept) are read by their words as before.
TEST(Summary, PreflopRaisesByTheKindOfTheAct) {
  using K = game::ActKind;
  struct Case {
    const char* what;
    std::vector<game::ActEntry> hero;
    uint32_t vpip, pfr;
  } cases[] = {
      {"an all-in call", {{"你·BTN", "全下 2000", true, K::Call}}, 100, 0},
      {"an all-in raise", {{"你·BTN", "全下 2000", true, K::Raise}}, 100, 100},
      {"an all-in bet", {{"你·BTN", "全下 300", true, K::Bet}}, 100, 100},
      {"a raise", {{"你·BTN", "加注至 60", true, K::Raise}}, 100, 100},
      {"a call", {{"你·BTN", "跟注 20", true, K::Call}}, 100, 0},
      {"a check", {{"你·BTN", "过牌", true, K::Check}}, 0, 0},
      {"a fold", {{"你·BTN", "弃牌", true, K::Fold}}, 0, 0},
      {"a blind post, then a call", {{"你·BTN", "小盲 10", true}, {"你·BTN", "跟注 10", true, K::Call}}, 100, 0},
      {"a call, then an all-in call", {{"你·BTN", "跟注 40", true, K::Call}, {"你·BTN", "全下 1980", true, K::Call}},
       100, 0},
      {"saved before kinds: an all-in", {{"你·BTN", "全下 2000", true}}, 100, 100},
      {"saved before kinds: a call", {{"你·BTN", "跟注 40", true}}, 100, 0},
      {"another seat's raise", {{"老周·SB", "加注至 60", false, K::Raise}}, 0, 0},
  };
  for (const auto& c : cases) {
    HandRec h;
    h.pos = "BTN";
    h.streets.push_back(game::StreetLog{"翻前", {}, c.hero});
    TableModel t;
    t.hands = {h};
    const auto s = game::build_session_summary(t);
    ASSERT_EQ(s.range.size(), 1u) << c.what;
    EXPECT_EQ(s.range[0], (game::RangeRow{"BTN", 1, c.vpip, c.pfr})) << c.what;
  }
}

TEST(Summary, ButtonAndBigBlindFindings) {
  auto hands_with = [](const char* pos, int entered, int total) {
    TableModel t;
    for (int i = 0; i < total; ++i) t.hands.push_back(hand(pos, 0.0, {i < entered ? "跟注 20" : "弃牌"}));
    return game::build_session_summary(t);
  };
  // One button hand without entry: no finding; two: the finding.
  EXPECT_TRUE(hands_with("BTN", 0, 1).leaks.empty());
  auto two = hands_with("BTN", 0, 2);
  ASSERT_EQ(two.leaks.size(), 1u);
  EXPECT_EQ(two.leaks[0].title, "按钮位(BTN)入池偏紧");
  EXPECT_EQ(two.leaks[0].detail, "BTN 入池率 0%(参考 38–46%)——后位是利润主要来源,范围可适当放宽");
  // 37% is not below 37.
  EXPECT_TRUE(hands_with("BTN", 37, 100).leaks.empty());
  EXPECT_EQ(hands_with("BTN", 36, 100).leaks.size(), 1u);
  auto bb62 = hands_with("BB", 62, 100);
  ASSERT_EQ(bb62.leaks.size(), 1u);
  EXPECT_EQ(bb62.leaks[0].title, "大盲防守偏松");
  EXPECT_EQ(bb62.leaks[0].detail, "BB 防御率 62%(参考 ≤60%)——出局位置范围过宽会让翻后难以处理");
  EXPECT_TRUE(hands_with("BB", 61, 100).leaks.empty());
}
