/*
 * Checks the wording, colours and bar geometry used when reviewing hands, by calling the text and
 * drilldown functions directly and comparing their results with literal values. row() and hand()
 * build small records with fixed defaults, and the tests then set the fields their cases turn on.
 * Only the drilldown rows test builds application state, because it has to show which of two hand
 * lists the rows come from. Many cases sit on band edges, ties and absent values, where a changed
 * threshold or phrase shows first.
 */
#include "app/review/review_texts.h"

#include <gtest/gtest.h>

#include <utility>

#include "app/app_state.h"
#include "game/summary.h"
#include "proto/positions.h"

namespace {

using namespace app;
using namespace app::review;
using namespace app::palette;

game::RangeRow row(std::string pos, uint32_t n, uint32_t vpip) { return game::RangeRow{std::move(pos), n, vpip, 0}; }

// BTN's band is 37 to 47 with both ends inside: 36 is tight, 37 and 47 pass, 48 is loose. Sample
// size comes before the band, so 90 from a single hand reads as too few hands, not as loose.
// Labels match by case: "btn" misses BTN's band, where 40 would pass, and is judged loose.
TEST(ReviewTexts, VpipVerdicts) {
  struct Case {
    game::RangeRow r;
    std::string_view text;
    Rgba colour;
  } cases[] = {
      {row("BTN", 12, 37), "√", kGreen},   {row("BTN", 12, 36), "偏紧", kAmber}, {row("BTN", 12, 47), "√", kGreen},
      {row("BTN", 12, 48), "偏松", kRed},  {row("BTN", 1, 90), "样本少", kAmber}, {row("LJ", 5, 18), "偏紧", kAmber},
      {row("LJ", 5, 31), "√", kGreen},     {row("UTG", 5, 0), "偏紧", kAmber},    {row("btn", 5, 40), "偏松", kRed},
  };
  for (const Case& c : cases) {
    const VpipVerdict v = vpip_verdict(c.r);
    EXPECT_EQ(v.text, c.text) << c.r.pos << " " << c.r.vpip;
    EXPECT_EQ(v.colour, c.colour) << c.r.pos << " " << c.r.vpip;
  }
}

// Bars use a scale of 0 to 60: LJ's lower edge of 20 lands at 20/60 and a VPIP of 30 at 0.5. BB's
// 75 would land at 1.25, so the mark is held at 1 to stay on the bar.
TEST(ReviewTexts, VpipBarPositions) {
  const VpipBar bb = vpip_bar(row("BB", 3, 75));
  EXPECT_FLOAT_EQ(bb.band_from, 0.75f);
  EXPECT_FLOAT_EQ(bb.band_to, 1.0f);
  EXPECT_FLOAT_EQ(bb.mark, 1.0f);
  const VpipBar lj = vpip_bar(row("LJ", 3, 30));
  EXPECT_FLOAT_EQ(lj.band_from, 20.0f / 60.0f);
  EXPECT_FLOAT_EQ(lj.mark, 0.5f);
}

// Length is the magnitude over 3.5, held between 0.04 and 1: 7 / 3.5 = 2 becomes 1, and 0 still
// leaves a sliver. The sign decides the colour instead, red above zero and amber otherwise.
// Negative zero has to print as "0", not "-0".
TEST(ReviewTexts, StreetEvBars) {
  struct Case {
    double v;
    float f;
    Rgba colour;
    const char* text;
  } cases[] = {
      {0, 0.04f, kAmber, "0"}, {1.5, 1.5f / 3.5f, kRed, "1.5"}, {7, 1, kRed, "7"}, {-2, 2.0f / 3.5f, kAmber, "-2"},
      {-0.0, 0.04f, kAmber, "0"},
  };
  for (const Case& c : cases) {
    const StreetEvBar b = street_ev_bar(c.v);
    EXPECT_NEAR(b.fraction, c.f, 1e-6) << c.v;
    EXPECT_EQ(b.colour, c.colour) << c.v;
    EXPECT_EQ(shortest_number(c.v), c.text);
  }
}

// Leaves worst and verdict at their defaults, which the review functions read as a hand without a
// key decision. An omitted result stays empty, which is distinct from a result of 0.
game::HandRec hand(uint32_t no, double ev, std::optional<double> result = std::nullopt) {
  game::HandRec h;
  h.hand_no = no;
  h.pos = "BTN";
  h.hole = {48, 46};
  h.pot_bb = 12.5;
  h.ev = ev;
  h.result_bb = result;
  return h;
}

TEST(ReviewTexts, DrilldownOrderIsStableByEv) {
  const std::vector<game::HandRec> hands{hand(1, 3.2), hand(2, 0), hand(3, 3.2)};
  // The largest EV loss comes first. Hands 1 and 3 tie at 3.2 and keep their list order, giving
  // indices 0, 2, 1.
  EXPECT_EQ(drilldown_order(hands), (std::vector<size_t>{0, 2, 1}));
  EXPECT_EQ(drilldown_order({}), std::vector<size_t>{});
  const std::vector<game::HandRec> repeated{hand(7, 1), hand(7, 2)};
  // Both hands carry number 7, and index 1 resolves to 0, the first holder of that number. With
  // distinct numbers, index 2 stays 2.
  EXPECT_EQ(drilldown_index(repeated, 1), 0u);
  EXPECT_EQ(drilldown_index(hands, 2), 2u);
}

// The rows are the summary's hands, in EV order, never those of the match at
// the table.
TEST(ReviewTexts, DrilldownRowsAreTheSummarysHands) {
  AppState app = make_app_state(config::Config{}, false, nullptr);
  app.summary = game::SessionSummary{};
  // Losses of 0.5, 3.2 and 0 put the rows in the order 1, 0, 2. The table's list repeats numbers 1
  // to 3 and adds a fourth hand, so rows taken from it would already fail the size check.
  app.hand_log = {hand(1, 0.5, 1), hand(2, 3.2, -4), hand(3, 0, 0)};
  app.table.hands = {hand(1, 9, 2), hand(2, 8, 2), hand(3, 7, 2), hand(4, 6, 2)};
  for (const bool from_table : {false, true}) {
    app.decision_from_table = from_table;
    const std::vector<DrilldownRow> rows = drilldown_rows(app);
    ASSERT_EQ(rows.size(), 3u);
    const size_t order[] = {1, 0, 2};
    for (size_t r = 0; r < 3; ++r) {
      EXPECT_EQ(rows[r].index, order[r]);
      EXPECT_EQ(rows[r].hand, app.hand_log[order[r]]);
    }
  }
  // The table still holds four hands at this point, so empty rows prove there is no falling back
  // to them.
  app.hand_log.clear();
  EXPECT_TRUE(drilldown_rows(app).empty());
}

TEST(ReviewTexts, DrilldownTexts) {
  EXPECT_EQ(drilldown_title(hand(4, 0)), "#4 · BTN位 · 终池 12.5bb");
  game::HandRec unknown = hand(4, 0, 1.5);  // no position or cards known: left out
  unknown.pos.clear();
  unknown.hole.clear();
  EXPECT_EQ(drilldown_title(unknown), "#4 · 终池 12.5bb");
  EXPECT_EQ(build_hand_review_lines(unknown)[0], "本手回顾:终池 12.5bb · 结果 +1.5bb");
  EXPECT_EQ(hole_cards_text({48, 46}), "A♠ K♦");
  // Gains get an explicit plus sign and an even result is a plain 0bb. An unknown result gives no
  // text at all, so a caller has to handle nullopt.
  EXPECT_EQ(drilldown_result_text(hand(1, 0, 1.5)), "+1.5bb");
  EXPECT_EQ(drilldown_result_text(hand(1, 0, -2)), "-2bb");
  EXPECT_EQ(drilldown_result_text(hand(1, 0, 0)), "0bb");
  EXPECT_EQ(drilldown_result_text(hand(1, 0)), std::nullopt);
  // ev holds a loss as a positive number, so the text negates it.
  EXPECT_EQ(drilldown_ev_text(hand(1, 3.25)), "-3.25bb");
}

TEST(ReviewTexts, GradesConfidenceAndSolverScope) {
  EXPECT_EQ(decision_grade(U'g').text, "A · 符合基线");
  EXPECT_EQ(decision_grade(U'n').colour, kMuted);
  EXPECT_EQ(decision_grade(U'y').text, "B · 可优化");
  EXPECT_EQ(decision_grade(U'x').text, "C · 显著偏离");
  // A hand's grade: 'n' for a decision whose grade never came reads so; 'n'
  // for a decision the baseline does not cover reads as before.
  const struct {
    std::optional<char32_t> worst;
    char32_t hand;
    std::string_view text;
  } hands[] = {
      {std::nullopt, U'n', "— · 未收到评分"}, {U'g', U'n', "— · 未收到评分"}, {U'n', U'n', "— · 基准未覆盖"},
      {U'r', U'r', "C · 显著偏离"},           {U'g', U'g', "A · 符合基线"},
  };
  // The decision's own grade matters when the hand is 'n': 'n' on both reads as not covered, while
  // an empty grade or a 'g' reads as no grade received.
  for (const auto& c : hands) {
    game::HandRec h;
    h.worst = game::DecisionRec{};
    h.worst->verdict = c.worst;
    h.verdict = c.hand;
    EXPECT_EQ(hand_grade(h).text, c.text);
    EXPECT_EQ(hand_grade(h).colour, c.hand == U'n' ? kMuted : decision_grade(c.hand).colour);
  }
  // Without a key decision: clean, or every decision declined by the service.
  game::HandRec clean;
  EXPECT_EQ(hand_grade(clean).text, kNoKeyDecision);
  EXPECT_EQ(hand_grade(clean).colour, kGreen);
  // With no worst decision to consult, 'n' reads as not covered, not as a grade that failed to
  // arrive.
  clean.verdict = U'n';
  EXPECT_EQ(hand_grade(clean).text, "— · 基准未覆盖");
  EXPECT_EQ(hand_grade(clean).colour, kMuted);
  // The limit applies to the raw confidence, while the text shows a rounded percentage. So 0.296
  // prints as 30% yet counts as not covered, whereas 0.3 is covered.
  EXPECT_EQ(confidence_line(0.3f).text, "基准置信 30%");
  EXPECT_EQ(confidence_line(0.3f).colour, kMuted);
  EXPECT_EQ(confidence_line(0.29f).text, "基准未覆盖(置信 29%)· 不计入段位");
  EXPECT_EQ(confidence_line(0.296f).text, "基准未覆盖(置信 30%)· 不计入段位");
  EXPECT_EQ(confidence_line(0.296f).colour, kAmber);
  EXPECT_EQ(solver_scope_for_street("翻前"), "flop_turn_river");
  EXPECT_EQ(solver_scope_for_street("翻牌"), "flop_turn_river");
  EXPECT_EQ(solver_scope_for_street("转牌"), "turn_river");
  EXPECT_EQ(solver_scope_for_street("河牌"), "river");
  // An unrecognised street gets the same scope as 河牌.
  EXPECT_EQ(solver_scope_for_street("?"), "river");
}

TEST(ReviewTexts, ReviewLinesWithoutKeyDecision) {
  const auto lines = build_hand_review_lines(hand(3, 0, 1.5));
  // Comparing the whole list pins the number and order of the lines as well as their wording.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "本手回顾:BTN位 · 底牌 A♠ K♦ · 终池 12.5bb · 结果 +1.5bb",
                       "关键决策:本手没有值得改进的决策点。",
                       "评价解读:A = 全程与基线策略一致,保持当前打法。",
                       "下一步:在「数据洞察」跟踪该街 EV 变化,或在「专项训练」重练同场景。",
                   }));
}

// A hand whose decisions the service did not grade has no costliest one, and
// is not read as played to the baseline either.
TEST(ReviewTexts, ReviewLinesOfAHandOfUngradedDecisions) {
  game::HandRec h = hand(3, 0, 1.5);
  h.verdict = U'n';
  // With nothing graded, the 评价解读 line is left out, so three lines remain instead of four.
  EXPECT_EQ(build_hand_review_lines(h), (std::vector<std::string>{
                                            "本手回顾:BTN位 · 底牌 A♠ K♦ · 终池 12.5bb · 结果 +1.5bb",
                                            "关键决策:本手决策基准未覆盖 · 暂不评分。",
                                            "下一步:在「数据洞察」跟踪该街 EV 变化,或在「专项训练」重练同场景。",
                                        }));
}

TEST(ReviewTexts, ReviewLinesWithKeyDecision) {
  game::HandRec h = hand(3, 1.25);
  game::DecisionRec d;
  d.street_name = "转牌";
  d.act_text = "跟注 120";
  d.ev = 1.25;
  d.verdict = U'y';
  d.to_call = 120;
  h.worst = d;
  h.verdict = U'y';
  const auto lines = build_hand_review_lines(h);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "本手回顾:BTN位 · 底牌 A♠ K♦ · 终池 12.5bb · 结果 —");
  EXPECT_EQ(lines[1], "关键决策:转牌 · 跟注 120(较基线最优动作多损失 1.25bb)");
  EXPECT_EQ(lines[2], "评价解读:B = 方向可行,但存在期望值更高的动作;留意同类场景的下注尺度与跟注边界。");
  EXPECT_TRUE(lines[4].starts_with("通用打法:跟注前先算底池赔率")) << lines[4];

  // The tip depends on the street as well as the action: 过牌 gets the position-threshold tip in 翻前
  // but the no-bet tip on 转牌. Action texts can carry amounts, as in "加注至 60", so the choice cannot
  // rest on comparing the full text.
  struct Tip {
    const char* street;
    const char* act;
    uint64_t to_call;
    const char* starts;
  } tips[] = {
      {"翻前", "全下", 0, "通用打法:低于位置门槛的牌直接弃"},
      {"翻前", "过牌", 0, "通用打法:低于位置门槛的牌直接弃"},
      {"翻前", "加注至 60", 20, "通用打法:位置合格+牌力过线"},
      {"翻前", "跟注 20", 20, "通用打法:防守跟注只留有潜力牌"},
      {"翻牌", "下注 80", 0, "通用打法:主动权在手时"},
      {"河牌", "加注至 240", 80, "通用打法:面对下注"},
      {"转牌", "过牌", 0, "通用打法:没有下注面对时"},
      {"河牌", "弃牌", 80, "通用打法:面对大注弃掉中等牌不可耻"},
  };
  for (const Tip& t : tips) {
    game::HandRec x = h;
    x.worst->street_name = t.street;
    x.worst->act_text = t.act;
    x.worst->to_call = t.to_call;
    EXPECT_TRUE(build_hand_review_lines(x).back().starts_with(t.starts)) << t.street << t.act;
  }

  // A key decision without an EV is worded as a gap of 0. The reading follows the hand's verdict:
  // the decision's own is empty, yet 'r' still gives the C text.
  game::HandRec no_ev = h;
  no_ev.worst->ev.reset();
  no_ev.worst->verdict.reset();
  no_ev.verdict = U'r';
  const auto l2 = build_hand_review_lines(no_ev);
  EXPECT_EQ(l2[1], "关键决策:转牌 · 跟注 120(与基线最优动作的 EV 差距为 0)");
  EXPECT_EQ(l2[2], "评价解读:C = 显著偏离基线,这类场景是当前主要失分点,优先复盘。");
}

// Every name the table can give, 2 to 9 seats dealt in, is judged against its
// own band (the summary's reference), never the fallback for an unknown label.
TEST(ReviewTexts, EveryPositionNameHasItsBand) {
  // Tries each d below n, 44 combinations in all, so a name that occurs only at one table size is
  // reached too.
  for (unsigned n = 2; n <= 9; ++n)
    for (unsigned d = 0; d < n; ++d) {
      const std::string_view pos = proto::position_name(n, d);
      const auto reference = game::reference_vpip_range(pos);
      ASSERT_TRUE(reference.has_value()) << pos;
      const VpipBand band = vpip_band(pos);
      EXPECT_EQ(std::pair(band.low, band.high), *reference) << pos;
    }
}

}  // namespace
