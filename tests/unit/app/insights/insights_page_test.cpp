/*
 * Checks how the insights page turns server replies and plain records into texts, colours and
 * curve points, and how its empty heat card leads into a game. The conversion tests call free
 * functions with tables of inputs, many of them sitting right on a limit or holding a missing or
 * wrongly typed field. Where a reader takes an optional reply, nullopt means no reply yet and
 * gives no result, while a malformed reply still gives usable defaults. The two play tests at the
 * end work on a full app state instead, looking at the sessions it spawned and the page it ends
 * on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/app_state.h"
#include "app/insights/insights.h"
#include "unit/app/session_test_support.h"

namespace {

using app::Rgba;
using app::rgb;
namespace ai = app::insights;
using util::Json;

// The loss steps from mildest to worst, written out as numbers so that a changed step colour in
// the app fails here.
constexpr Rgba kStep1 = rgb(46, 107, 79), kStep2 = rgb(138, 122, 47), kStep3 = rgb(176, 106, 42),
               kStep4 = rgb(168, 58, 58);

TEST(InsightsHeat, ColourStepsAreStrictBelow) {
  struct Case {
    double v;
    Rgba want;
  } cases[] = {{-5.0, kStep1}, {0.49, kStep1}, {0.5, kStep2}, {0.99, kStep2}, {1.0, kStep3},
               {1.79, kStep3}, {1.8, kStep4},  {40.0, kStep4}, {std::nan(""), kStep4}};
  for (const Case& c : cases) EXPECT_EQ(ai::loss_heat_colour(c.v), c.want) << c.v;
}

// Halves go away from zero: -0.5 gives -1, where rounding to even would give 0. 1e300 does not fit
// an int64_t and must be clamped before the conversion, which would otherwise be undefined.
TEST(InsightsNumbers, Rounded) {
  EXPECT_EQ(ai::rounded_text(1523.5), "1524");
  EXPECT_EQ(ai::rounded_text(-0.5), "-1");
  EXPECT_EQ(ai::rounded_text(1e300), std::to_string(std::numeric_limits<int64_t>::max()));
}

// The sign goes with the number written: what rounds to zero is "+0".
TEST(InsightsNumbers, SignedTexts) {
  // Unlike rounded_text, exact ties go to the even digit: 0.5 becomes +0, -2.5 becomes -2 and
  // -1234567.25 ends in .2. -0.05 is no tie, because the nearest double lies slightly beyond it,
  // so it gives -0.1. The 1e20 rows exceed any 64-bit integer, so the text cannot go through one.
  struct Case {
    double v;
    int decimals;
    const char* want;
  } cases[] = {
      {-3.26, 1, "-3.3"},  {7.6, 0, "+8"},      {12.4, 0, "+12"},    {0.0, 0, "+0"},       {-0.0, 0, "+0"},
      {-0.0, 1, "+0.0"},   {-0.5, 0, "+0"},     {0.5, 0, "+0"},      {-0.49, 0, "+0"},     {-0.04, 1, "+0.0"},
      {-0.05, 1, "-0.1"},  {0.04, 1, "+0.0"},   {-1.5, 0, "-2"},     {-2.5, 0, "-2"},      {2.5, 0, "+2"},
      {-0.51, 0, "-1"},    {-1e-300, 1, "+0.0"}, {-1234567.25, 1, "-1234567.2"},
      {1e20, 0, "+100000000000000000000"},        {-1e20, 1, "-100000000000000000000.0"},
      {-std::numeric_limits<double>::infinity(), 0, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ai::signed_text(c.v, c.decimals), c.want) << c.v << " to " << c.decimals;
}

TEST(InsightsCurve, TrendPointsAndCaption) {
  // The middle entry has no date and a loss that is text. It still counts as a point, with an
  // empty date and a loss of 0.
  const Json reply = Json::parse(R"({"series":[{"date":"d1","avg_ev_loss_bb":1},{"avg_ev_loss_bb":"x"},{"date":"d3","avg_ev_loss_bb":0.25}],
                                    "bucket":{"street":"flop","position":"BTN","attribution":"over_call"}})");
  const auto pts = ai::read_trend_points(reply);
  // An assertion that ends the test, since the indexing below would run past a shorter vector.
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0].date, "d1");
  EXPECT_EQ(pts[1].date, "");
  EXPECT_EQ(pts[1].avg_ev_loss_bb, 0.0);
  EXPECT_EQ(pts[2].avg_ev_loss_bb, 0.25);
  EXPECT_EQ(ai::trend_caption(reply), "「翻牌 BTN位 跟注过多」平均 EV 损失/决策 · 按日");

  // A day whose `n` says it had no decisions is no point; one without `n` is.
  const auto played = ai::read_trend_points(Json::parse(
      R"({"series":[{"date":"d1","avg_ev_loss_bb":0,"n":0},{"date":"d2","avg_ev_loss_bb":0.86,"n":4},
                    {"date":"d3","avg_ev_loss_bb":0.5},{"date":"d4","avg_ev_loss_bb":0,"n":0}]})"));
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].date, "d2");
  EXPECT_EQ(played[1].date, "d3");

  // A series that is not an array, or a reply that is not an object, gives no points and does not
  // throw.
  EXPECT_TRUE(ai::read_trend_points(Json::parse(R"({"series":{}})")).empty());
  EXPECT_TRUE(ai::read_trend_points(Json::parse("[]")).empty());

  // A position of "-" or of the wrong type is left out of the caption, and an unknown street or
  // missing attribution gets its general label.
  struct Case {
    const char* reply;
    const char* caption;
  } cases[] = {
      {R"({})", "「未知街 决策偏离」平均 EV 损失/决策 · 按日"},
      {R"({"bucket":{"street":"river","position":"-","attribution":"missed_value"}})",
       "「河牌 错失价值」平均 EV 损失/决策 · 按日"},
      {R"({"bucket":{"street":"showdown","position":7}})", "「未知街 决策偏离」平均 EV 损失/决策 · 按日"},
  };
  for (const Case& c : cases) EXPECT_EQ(ai::trend_caption(Json::parse(c.reply)), c.caption) << c.reply;

  // The card's record: both at once, none while no reply is held.
  const auto trend = ai::read_leak_trend(reply);
  ASSERT_TRUE(trend);
  EXPECT_EQ(trend->points.size(), 3u);
  EXPECT_EQ(trend->points[2].date, "d3");
  EXPECT_EQ(trend->caption, "「翻牌 BTN位 跟注过多」平均 EV 损失/决策 · 按日");
  EXPECT_FALSE(ai::read_leak_trend(std::nullopt));
}

// The vertical scale runs from the smaller of 0 and the lowest value up to the larger of 0.01 and
// the highest. The 0.01 keeps the range above zero when all values are 0, so the scaling never
// divides by zero.
TEST(InsightsCurve, ScaleIncludesZeroAndMinimumTop) {
  // All negative: between the minimum and 0.01.
  auto pts = ai::scale_curve_points({-1.0, -0.5}, 0.0f, 0.0f, 100.0f, 90.0f);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_FLOAT_EQ(pts[0].x, 0.0f);
  EXPECT_FLOAT_EQ(pts[1].x, 100.0f);
  EXPECT_FLOAT_EQ(pts[0].y, 90.0f);
  // The range is -1 to 0.01, a height of 1.01. -0.5 lies 0.5 above its floor, so it is drawn about
  // 44.6 up from the bottom edge at 90.
  EXPECT_NEAR(pts[1].y, 90.0f - static_cast<float>(0.5 / 1.01) * 90.0f, 1e-4);
  // Zeros: every point on the bottom edge.
  for (const ai::Point& p : ai::scale_curve_points({0.0, 0.0, 0.0}, 10.0f, 5.0f, 30.0f, 95.0f)) EXPECT_EQ(p.y, 95.0f);
  // Positive: the largest value touches the top, the middle x is halfway.
  pts = ai::scale_curve_points({2.0, 1.0, 0.5}, 0.0f, 0.0f, 100.0f, 90.0f);
  EXPECT_FLOAT_EQ(pts[0].y, 0.0f);
  EXPECT_FLOAT_EQ(pts[1].x, 50.0f);
  // Zero stays the floor although the smallest value is 0.5: 1.0 is half of 2.0 and lands at 45.
  // With 0.5 as the floor it would land at 60.
  EXPECT_FLOAT_EQ(pts[1].y, 45.0f);
}

// An unchanged loss counts as not improving; the latest value has to be strictly below the first.
TEST(InsightsCurve, VerdictAndSummary) {
  EXPECT_EQ(ai::curve_summary(1.234, 0.5), "起点 1.23 → 最新 0.50bb/决策 · 在改善,保持处方");
  EXPECT_EQ(ai::curve_summary(0.8, 0.8), "起点 0.80 → 最新 0.80bb/决策 · 未改善,考虑换练法");
  EXPECT_FALSE(ai::curve_improving(0.8, 0.8));
}

TEST(InsightsTotals, CountsReadLeniently) {
  EXPECT_FALSE(ai::overview_tiles(std::nullopt));  // no reply yet: the card says "正在加载…"
  // A count that is negative or not whole reads as 0, and so does the absent average.
  const auto tiles = ai::overview_tiles(Json::parse(R"({"total":12,"green":0,"yellow":-3,"red":2.5})")).value();
  ASSERT_EQ(tiles.size(), 5u);
  EXPECT_EQ(tiles[0].value, "12");
  EXPECT_EQ(tiles[1].value, "0");
  // A count of zero loses its signal colour; the tiles below show the colours that counts above
  // zero bring.
  EXPECT_EQ(tiles[1].colour, app::palette::kMuted);
  EXPECT_EQ(tiles[2].value, "0");
  EXPECT_EQ(tiles[3].value, "0");
  EXPECT_EQ(tiles[4].value, "0");
  const auto busy = ai::overview_tiles(Json::parse(R"({"green":4,"yellow":1,"red":7,"avg_ev_loss_bb":0.1})")).value();
  EXPECT_EQ(busy[1].colour, app::palette::kGreen);
  EXPECT_EQ(busy[2].colour, app::palette::kAmber);
  EXPECT_EQ(busy[3].colour, app::palette::kRed);
  EXPECT_EQ(busy[4].value, "0.1");
  EXPECT_EQ(ai::overview_tiles(Json::parse("[1,2]")).value()[0].value, "0");
}

// The heat rows label "showdown" as the river, whereas captions and the leak map call it an
// unknown street.
TEST(InsightsHeat, RowTexts) {
  struct Case {
    const char* street;
    const char* label;
  } cases[] = {{"preflop", "翻前"}, {"flop", "翻牌"}, {"turn", "转牌"}, {"river", "河牌"}, {"showdown", "河牌"}};
  for (const Case& c : cases) EXPECT_EQ(ai::heat_street_label(c.street), c.label);
  api::StreetEvRow row{"turn", 12, 0.5, true};
  EXPECT_EQ(ai::heat_samples_text(row), "样本不足(12)");
  EXPECT_EQ(ai::heat_hover_text(row),
            "热图格:转牌平均 EV 损失 0.50bb/决策——颜色越红损失越大;EV 损失 = 你的动作与基准最优动作的期望值差距。");
  // Still 12 samples: the wording follows the row's flag, not a threshold applied to the count.
  row.greyed_out = false;
  EXPECT_EQ(ai::heat_samples_text(row), "12 个决策");
  // The double nearest 1.005 lies just under it, so two decimals give 1.00 and not 1.01.
  EXPECT_EQ(ai::heat_cell_text(1.005), "1.00");
}

// A cell takes its loss colour only with enough samples: a marked row is
// grey whatever its average, a row without samples a grey "—".
TEST(InsightsHeat, CellsFollowTheirSamples) {
  using app::palette::kBgDeep;
  // 2.07 is past the 1.8 bound and takes the last step with 40 samples, but turns dim once the row
  // is marked. Having no samples outranks the mark: both zero rows look the same.
  struct Case {
    api::StreetEvRow row;
    const char* text;
    Rgba fill;
    Rgba text_colour;
  } cases[] = {
      {{"flop", 40, 0.31, false}, "0.31", kStep1, kBgDeep},
      {{"flop", 40, 2.07, false}, "2.07", kStep4, kBgDeep},
      {{"flop", 15, 2.07, true}, "2.07", app::palette::kDim, kBgDeep},
      {{"turn", 0, 0.0, true}, "—", app::palette::kRaised, app::palette::kMuted},
      {{"turn", 0, 0.0, false}, "—", app::palette::kRaised, app::palette::kMuted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.avg_ev_loss_bb);
    SCOPED_TRACE(c.row.samples);
    const ai::HeatCell cell = ai::heat_cell(c.row);
    EXPECT_EQ(cell.text, c.text);
    EXPECT_EQ(cell.fill, c.fill);
    EXPECT_EQ(cell.text_colour, c.text_colour);
  }
  EXPECT_EQ(ai::heat_hover_text({"turn", 0, 0.0, true}), "热图格:转牌还没有决策样本,打过这条街后才有平均 EV 损失。");
}

// 2, 6, 8 and 9 seats are kept, while the other stored values tried here fall back to 6.
TEST(InsightsHeat, EmptyCardSeats) {
  struct Case {
    uint8_t stored, seats;
  } cases[] = {{2, 2}, {8, 8}, {9, 9}, {7, 6}, {3, 6}, {0, 6}, {200, 6}, {6, 6}};
  // Cast because a uint8_t would be printed as a character.
  for (const Case& c : cases) EXPECT_EQ(ai::heat_card_seats(c.stored), c.seats) << int(c.stored);
}

TEST(InsightsRating, DefaultsAndStatus) {
  EXPECT_FALSE(ai::read_insights_rating(std::nullopt));
  ai::InsightsRating r = ai::read_insights_rating(Json::object()).value();
  EXPECT_EQ(r.rating, "1500");
  EXPECT_EQ(r.rd, "350");
  EXPECT_EQ(r.effective, 0u);
  EXPECT_EQ(r.progress, 0.0f);
  EXPECT_EQ(r.status_line, "评级校准中 · 还需 0 个有效决策");
  EXPECT_EQ(ai::rating_effective_text(r), "有效决策 0 个 · 不确定度 ±350");

  // Progress fills at 500 effective decisions, as 250 giving 0.5 shows below. 900 would be 1.8 and
  // is capped at 1.
  r = ai::read_insights_rating(Json::parse(R"({"rating":1523.5,"rd":80.4,"effective":900,"status":{"kind":"active","dan":"黄金 II"}})")).value();
  EXPECT_EQ(r.rating, "1524");
  EXPECT_EQ(r.rd, "80");
  EXPECT_EQ(r.progress, 1.0f);
  EXPECT_EQ(r.status_line, "段位:黄金 II");

  // Each bad field falls back by itself: a text rating reads as 1500, an active status without a
  // rank shows a dash, and a kind that is not text counts as calibrating with 0 left.
  struct Case {
    const char* reply;
    const char* rating;
    const char* status;
  } cases[] = {
      {R"({"rating":-0.5,"status":{"kind":"calibrating","remaining":42}})", "-1", "评级校准中 · 还需 42 个有效决策"},
      {R"({"rating":"x","status":{"kind":"active"}})", "1500", "段位:—"},
      {R"({"rating":1610,"status":{"kind":"dormant"}})", "1610", "休眠中:持续练习保持评级"},
      {R"({"status":{"kind":3}})", "1500", "评级校准中 · 还需 0 个有效决策"},
  };
  for (const Case& c : cases) {
    const auto got = ai::read_insights_rating(Json::parse(c.reply)).value();
    EXPECT_EQ(got.rating, c.rating) << c.reply;
    EXPECT_EQ(got.status_line, c.status) << c.reply;
  }
  EXPECT_FLOAT_EQ(ai::read_insights_rating(Json::parse(R"({"effective":250})")).value().progress, 0.5f);
}

// Ages are cut down to whole units, so 3599 seconds is 59 minutes and 86399 is 23 hours. A time
// stamp ahead of the clock counts as just now.
TEST(InsightsResolved, AgeTexts) {
  const int64_t now = 1'000'000;
  struct Case {
    int64_t age;
    const char* text;
  } cases[] = {{-500, "刚刚"}, {0, "刚刚"},          {59, "刚刚"},          {60, "1 分钟前"},
               {3599, "59 分钟前"}, {3600, "1 小时前"}, {86399, "23 小时前"}, {86400, "1 天前"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ai::resolved_age_text(static_cast<uint64_t>(now - c.age), now), c.text) << c.age;
  }
  EXPECT_EQ(ai::resolved_age_text(std::nullopt, now), "本周");
  // The age here is -15. The stamp is unsigned and the clock signed, so an unsigned comparison
  // would take the clock for a huge number and the entry for very old.
  EXPECT_EQ(ai::resolved_age_text(5, -10), "刚刚");
}

TEST(InsightsLeakMap, CellTexts) {
  api::LeakCell cell;
  cell.ev_loss_bb100 = -2.36;
  cell.n = 14;
  // The cell shows the size of the loss to one decimal, while the hover text keeps the sign and
  // both decimals between the bars.
  EXPECT_EQ(ai::leak_map_cell_text(cell), "2.4");
  EXPECT_EQ(ai::leak_map_cell_colour(cell), kStep1);
  EXPECT_EQ(ai::leak_map_hover_text(cell),
            "|-2.36| bb/百手 · 样本 14 个决策——颜色=损失绝对值;点「去练这个弱项」从训练中心处方进入");
  // bb per 100 on the heat rows' steps per decision: 50, 100 and 180 each
  // fall into the next step; the sign does not count.
  struct Case {
    double bb100;
    Rgba want;
  } steps[] = {{30.0, kStep1}, {49.9, kStep1}, {50.0, kStep2}, {64.0, kStep2}, {-99.9, kStep2},
               {100.0, kStep3}, {-120.0, kStep3}, {179.9, kStep3}, {180.0, kStep4}, {291.0, kStep4}};
  for (const Case& c : steps) {
    cell.ev_loss_bb100 = c.bb100;
    EXPECT_EQ(ai::leak_map_cell_colour(cell), c.want) << c.bb100;
  }
  const api::LeakCell empty;
  EXPECT_EQ(ai::leak_map_cell_text(empty), "0.0");
  EXPECT_EQ(ai::leak_map_cell_colour(empty), kStep1);
  EXPECT_EQ(ai::leak_map_hover_text(empty).substr(0, 5), "|0| b");

  // A missing value gives a dash, which keeps it apart from a present but unknown one with its
  // general label.
  EXPECT_EQ(ai::leak_map_street_label(std::nullopt), "—");
  EXPECT_EQ(ai::leak_map_street_label(std::string("showdown")), "未知街");
  EXPECT_EQ(ai::leak_map_street_label(std::string("river")), "河牌");
  EXPECT_EQ(ai::leak_map_attribution_label(std::nullopt), "—");
  EXPECT_EQ(ai::leak_map_attribution_label(std::string("whatever")), "决策偏离");
  EXPECT_EQ(ai::leak_map_attribution_label(std::string("over_fold")), "弃牌过多");
}

// The base supplies `app` and `spawned`. In the test bodies `app` alone is that member, yet
// `app::` still finds the namespace, because lookup before `::` ignores variables.
class InsightsPlay : public app::testing::SessionHarness {};

// The stored 7 passes through the same fallback as heat_card_seats, so the match starts with 6.
TEST_F(InsightsPlay, EmptyHeatCardStartsSixSeatsForSeven) {
  app.config.table_seats = 7;
  app.page = app::shell::Page::of(app::shell::PageKind::Insights);
  ai::play_for_data(app);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].start, session::SessionStart::match(6));
  EXPECT_EQ(app.page, app::shell::Page::of(app::shell::PageKind::Table));
}

TEST_F(InsightsPlay, EmptyHeatCardReturnsToRunningGame) {
  app.config.table_seats = 9;
  app::practice::start_table_game(app, 2);
  ASSERT_EQ(spawned.size(), 1u);
  // Set back to the insights page so that the last check proves play_for_data itself moved to the
  // table. The configured 9 seats play no part, since the two-seat game is already running.
  app.page = app::shell::Page::of(app::shell::PageKind::Insights);
  ai::play_for_data(app);
  EXPECT_EQ(spawned.size(), 1u);  // no second match
  EXPECT_EQ(app.page, app::shell::Page::of(app::shell::PageKind::Table));
}

}  // namespace
