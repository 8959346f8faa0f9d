/*
 * Pins the exact texts, colours and layout numbers that the session summary page derives from
 * finished hands. Two small builders make decision and hand records, and the tests feed these to
 * the page's functions and compare whole strings, so wording, separators and rounding all count.
 * Losses are stored as positive numbers and shown with a minus sign. Most tests need only plain
 * values, while those for decision clicks and the previous match line build a full application
 * state, because the result depends on which match data it holds.
 */
#include "app/practice/summary_page.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/app_state.h"
#include "game/texts.h"

namespace app::practice {
namespace {

using namespace palette;

// Leaves the decision's own ev, verdict and board unset, so a test that needs one of them sets it
// afterwards.
game::DecisionRec decision(uint32_t hand_no, std::string street, std::string act) {
  game::DecisionRec d;
  d.hand_no = hand_no;
  d.street_name = std::move(street);
  d.pos = "BTN";
  d.act_text = std::move(act);
  d.hole_str = "A♠ K♠";
  return d;
}

// The ev is the hand's loss: 2.0 here is reported as -2.0bb. Without a worst_street the hand has
// no key decision, and so no street to count it under.
game::HandRec hand(uint32_t no, double ev, std::optional<std::string> worst_street, std::string pos = "CO") {
  game::HandRec h;
  h.hand_no = no;
  h.pos = std::move(pos);
  h.ev = ev;
  if (worst_street) h.worst = decision(no, *worst_street, "跟注 40");
  return h;
}

TEST(SummaryPage, Bb100TextAndColour) {
  const struct {
    double v;
    const char* text;
    Rgba colour;
  } cases[] = {{0.0, "0", kGreen}, {-0.0, "0", kGreen}, {2.5, "+2.5", kGreen}, {-1.2, "-1.2", kRed}, {3.0, "+3", kGreen}};
  for (const auto& c : cases) {
    EXPECT_EQ(bb100_text(c.v), c.text) << c.v;
    EXPECT_EQ(bb100_colour(c.v), c.colour) << c.v;
  }
  // NaN is neither above, below nor equal to zero, yet it must land on one side: red, where zero
  // of either sign is green.
  EXPECT_EQ(bb100_colour(std::nan("")), kRed);
  EXPECT_EQ(ev_total_text(1.5, true), "1.5");
  EXPECT_EQ(ev_total_text(1.5, false), "");
}

// The two 10 px gaps come off first, then whole pixels are shared from the left: 900 - 20 = 880 =
// 3 x 293 + 1, so the first tile gets 294. For 700.5 the share is 680.5: two spare pixels make
// 227, 227, and the last tile takes 226.5.
TEST(SummaryPage, StatTilesEndFlushWithTheRow) {
  struct Case {
    float available;
    std::array<float, 3> widths;
  };
  const Case cases[] = {
      {688.0f, {223.0f, 223.0f, 222.0f}},    // the body at the smallest window
      {900.0f, {294.0f, 293.0f, 293.0f}},    // one pixel left over
      {920.0f, {300.0f, 300.0f, 300.0f}},    // none left over
      {700.5f, {227.0f, 227.0f, 226.5f}},    // a fraction goes to the last
      {300.0f, {166.0f, 166.0f, 166.0f}},    // too narrow: the smallest tiles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.available);
    const std::array<float, 3> w = summary_tile_widths(c.available, 10.0f);
    EXPECT_EQ(w, c.widths);
    // Below 518 the tiles stay at 166 and run past the row, so the flush sum holds only from there
    // on.
    if (c.available >= 3.0f * 166.0f + 20.0f) {
      EXPECT_FLOAT_EQ(w[0] + w[1] + w[2] + 20.0f, c.available);
    }
  }
}

TEST(SummaryPage, FindingsEmptyLogGivesNone) {
  EXPECT_TRUE(build_summary_findings({}, game::SessionSummary{}).empty());
}

TEST(SummaryPage, FindingsSingleCalmHandOnOneStreet) {
  const auto lines = build_summary_findings({hand(1, 0.0, "翻牌")}, std::nullopt);
  const std::vector<std::string> want{"① 今天的决策都在基线附近——保持这个节奏", "② 本局损失集中在 翻牌——复盘后用专项题库巩固",
                                      "③ 明日处方:完成 1 局对局 + 10 题专项,诊断会给出下一个最值得练的弱点"};
  EXPECT_EQ(lines, want);
}

TEST(SummaryPage, FindingsTieNamesTheLaterHandAndSortsStreets) {
  // Hands 1 and 2 both lose 2.0, and the later one is named. The decisions carry no ev, so the
  // street averages come from the hands: 河牌 2.0 against 翻牌 (2.0 + 0.5) / 2 = 1.25. Hand 4 has no
  // key decision and adds no street.
  const auto lines = build_summary_findings(
      {hand(1, 2.0, "翻牌", "SB"), hand(2, 2.0, "河牌", "BB"), hand(3, 0.5, "翻牌"), hand(4, 0.0, std::nullopt)},
      std::nullopt);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "① 最大的坑:第 2 手 BB位(单手 -2.0bb)——下面的复盘里有完整讲解");
  EXPECT_EQ(build_summary_findings({hand(2, 2.0, "河牌", "")}, std::nullopt)[0],
            "① 最大的坑:第 2 手(单手 -2.0bb)——下面的复盘里有完整讲解");
  EXPECT_EQ(lines[1], "② 最费钱的街:河牌(平均 -2.0bb/决策)——明天优先练这条街");
  EXPECT_EQ(lines[2], "③ 做得好的:翻牌 的平均损失最小,把这里的节奏带到别的街");
}

TEST(SummaryPage, FindingsWithoutWorstDecisionsAndTopCategories) {
  game::SessionSummary s;
  // Only the first three count: two calls and one fold. Were the fourth included, the fold
  // category would show 2.
  s.top = {decision(1, "翻牌", "跟注 40"), decision(2, "转牌", "弃牌"), decision(3, "河牌", "跟注 80"),
           decision(4, "河牌", "弃牌")};
  const auto lines = build_summary_findings({hand(1, 1.26, std::nullopt)}, s);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "① 最大的坑:第 1 手 CO位(单手 -1.3bb)——下面的复盘里有完整讲解");
  const std::string c1(game::classify_action_leak("跟注 40")), c2(game::classify_action_leak("弃牌"));
  std::map<std::string, uint32_t> counts;
  // Adding rather than assigning keeps the total right even if both action texts fall into one
  // category.
  counts[c1] += 2;
  counts[c2] += 1;
  std::string joined;
  for (const auto& t : format_leak_counts(counts)) joined += (joined.empty() ? "" : " · ") + t;
  EXPECT_EQ(lines[1], "Top3 归因:" + joined);
}

TEST(SummaryPage, LeakCountsFollowByteOrder) {
  // The order comes from the UTF-8 bytes of the names, not from the counts: 跟注过多 has the highest
  // count, 3, but stays third.
  const std::map<std::string, uint32_t> counts{{"进攻尺度", 1}, {"决策偏离", 2}, {"弃牌时机", 1}, {"跟注过多", 3}};
  const std::vector<std::string> want{"决策偏离×2", "弃牌时机×1", "跟注过多×3", "进攻尺度×1"};
  EXPECT_EQ(format_leak_counts(counts), want);
}

TEST(SummaryPage, VerdictBar) {
  EXPECT_TRUE(verdict_bar_segments(0, 0, 0, 300.0f).empty());
  // One of four is a quarter of 400, so green ends at 100 and red fills the rest; the zero count
  // in the middle leaves no segment.
  const auto segs = verdict_bar_segments(1, 0, 3, 400.0f);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].colour, kGreen);
  EXPECT_FLOAT_EQ(segs[0].x1, 100.0f);
  EXPECT_EQ(segs[1].colour, kRed);
  EXPECT_FLOAT_EQ(segs[1].x0, 100.0f);
  EXPECT_FLOAT_EQ(segs[1].x1, 400.0f);
}

TEST(SummaryPage, TopDecisionRow) {
  game::DecisionRec d = decision(3, "转牌", "加注至 120");
  EXPECT_EQ(top_decision_title(d), "#3 · 转牌 · BTN位 加注至 120");
  // With no board the trailing space after the hole cards remains; a board adds the dot separator.
  EXPECT_EQ(top_decision_cards(d), "A♠ K♠ ");
  d.board_str = "2♣ 7♦ 9♥";
  EXPECT_EQ(top_decision_cards(d), "A♠ K♠ · 2♣ 7♦ 9♥");
  EXPECT_EQ(top_decision_ev(d), std::nullopt);
  d.ev = 1.5;
  EXPECT_EQ(top_decision_ev(d), "-1.5bb");
  // A decision without a grade shares amber with 'y', whereas 'n' is muted.
  EXPECT_EQ(decision_grade_colour(std::nullopt), kAmber);
  EXPECT_EQ(decision_grade_colour(U'y'), kAmber);
  EXPECT_EQ(decision_grade_colour(U'g'), kGreen);
  EXPECT_EQ(decision_grade_colour(U'n'), kMuted);
  EXPECT_EQ(decision_grade_colour(U'r'), kRed);
}

// A record of the clock saved before its table dealt the hand knows no
// position or cards: the row leaves them out, with their separators.
TEST(SummaryPage, TopDecisionRowOfARecordSavedBeforeItsHandWasDealt) {
  game::DecisionRec d = decision(1, "翻牌", "超时自动行动");
  d.pos.clear();
  d.hole_str.clear();
  EXPECT_EQ(top_decision_title(d), "#1 · 翻牌 · 超时自动行动");
  EXPECT_EQ(top_decision_cards(d), "");
  d.board_str = "2♣ 7♦ 9♥";
  EXPECT_EQ(top_decision_cards(d), "2♣ 7♦ 9♥");
}

// The rows look their hands up in the summary's own list, never in the match
// running at the table (whose hand numbers start at 1 again).
TEST(SummaryPage, DecisionClickNeedsAHandInTheSummarysList) {
  AppState app = make_app_state(config::Config{}, false, nullptr);
  app.page = shell::Page::of(shell::PageKind::Summary);
  app.decision_from_table = true;
  app.summary = game::SessionSummary{};
  // Hand 7 is listed twice; the click below must open index 1, the first match.
  app.hand_log = {hand(4, 0, std::nullopt), hand(7, 0, std::nullopt), hand(7, 1, std::nullopt)};
  // The table also holds a hand 9, which the summary's list lacks, so a lookup in the wrong list
  // would find it and fail the checks below.
  for (uint32_t no = 1; no <= 9; ++no) app.table.hands.push_back(hand(no, 0, std::nullopt, "UTG"));
  EXPECT_EQ(top_decision_hand_index(app, decision(9, "翻牌", "跟注 40")), std::nullopt);
  open_decision_from_summary(app, decision(9, "翻牌", "跟注 40"));
  // A failed lookup changes nothing: the page stays and the from-table flag keeps its value. A
  // successful one clears the flag.
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Summary));
  EXPECT_TRUE(app.decision_from_table);
  EXPECT_EQ(top_decision_hand_index(app, decision(4, "翻牌", "跟注 40")), 0u);
  open_decision_from_summary(app, decision(7, "翻牌", "跟注 40"));
  EXPECT_EQ(app.page, shell::Page::decision(1));
  EXPECT_FALSE(app.decision_from_table);
}

TEST(SummaryPage, ThePreviousMatchLineWhileAMatchRuns) {
  const struct {
    const char* name;
    bool session, summary, drill;
    std::optional<std::string> line;
  } cases[] = {
      {"no session", false, true, false, std::nullopt},
      {"a match runs", true, true, false, "上一局小结 · 20 手 · 当前对局进行中"},
      {"a drill runs", true, true, true, std::nullopt},
      {"no summary held", true, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState app = make_app_state(config::Config{}, false, nullptr);
    if (c.session) {
      // The unused channel ends, rx and etx, are destroyed when this block closes, so the line has
      // to appear for a session that is merely present, with no peer behind it.
      auto [tx, rx] = util::make_channel<session::SessionCommand>();
      auto [etx, erx] = util::make_channel<proto::SessionEvent>();
      app.session = SessionHandle{std::move(tx), std::move(erx)};
    }
    if (c.summary) {
      app.summary = game::SessionSummary{};
      app.summary->hands = 20;
    }
    if (c.drill) app.drill = DrillState{};
    app.table.hand_no = 4;  // the running match's own count is not the summary's
    EXPECT_EQ(previous_match_line(app), c.line);
  }
}

TEST(SummaryPage, BaselineHover) {
  // Both thresholds come from the metadata, and 2.0 is printed as 2, without a trailing zero.
  api::BaselineMeta m;
  m.method = "cfr";
  m.a_max = 0.5;
  m.b_max = 2.0;
  EXPECT_EQ(baseline_hover_text(m),
            "cfr\nA/B 判定门:损失 ≤0.5bb 为 A,≤2bb 为 B;未覆盖街的决策不计入段位。\n(口径由服务端基准元数据下发,非文案写死)");
}

}  // namespace
}  // namespace app::practice
