/*
 * Checks the weekly report's wording in its two places, the text for sharing and the card. JSON is
 * parsed into a report by the same parser throughout, and the formatters are then compared with
 * exact strings, mostly to pin what absent fields, zeros and unknown leak keys turn into. Single
 * leak entries are also built by hand to test their labels and lines directly.
 */
#include <gtest/gtest.h>

#include "api/reply_records.h"
#include "app/insights/weekly.h"

namespace {

namespace ai = app::insights;
using util::Json;

// A report that fails to parse marks the test as failed but returns an empty record, so `value()`
// is not called on an error and the remaining cases still run.
api::WeeklyJson report(const char* json) {
  auto d = api::parse_weekly_report(Json::parse(json));
  EXPECT_TRUE(d.ok()) << json;
  return d.ok() ? d.value() : api::WeeklyJson{};
}

TEST(InsightsWeekly, ShareTextCases) {
  const char* kHead = "【澜石德扑AI · 我的本周进步报告】\n";
  const char* kFoot = "(评分只看决策质量,与输赢无关 · 澜石德扑AI)";
  // The date range needs both ends: a start alone leaves it out. A present zero is written, as in
  // 段位 +0 分, while an absent field drops its part of the line. Values that round to zero lose
  // their minus, so -0.04 reads +0.0.
  struct Case {
    const char* json;
    // A `std::string`, because the head and foot around it are plain pointers, which cannot be
    // added to each other.
    std::string body;
  } cases[] = {
      {R"({"hands":12})", "· 练习 12 手\n"},
      {R"({"bb100":-3.26,"rating_delta":7.6})", " · 结果 -3.3bb/百手(仅参考) · 段位 +8 分\n"},
      {R"({})", "\n"},
      {R"({"start":"2026-12-07","end":"2026-12-13","hands":40,"rating_delta":0})",
       "2026-12-07 ~ 2026-12-13\n· 练习 40 手 · 段位 +0 分\n"},
      {R"({"start":"2026-12-07","hands":1})", "· 练习 1 手\n"},
      {R"({"bb100":-0.04,"rating_delta":-0.5})", " · 结果 +0.0bb/百手(仅参考) · 段位 +0 分\n"},
      {R"({"leaks_improved":[{"key":"river_over_call","before":-12,"after":-8.5},{"before":1}]})",
       "\n· 改善中的弱点:河牌·跟注过多(-12→-8.5bb) 决策偏离(1→0bb) \n"},
      {R"({"leaks_resolved":[{"key":"flop_over_fold"},{"key":"missed_value","resolved_at":5}],"next":["多练转牌","少跟注"]})",
       "\n· 已消灭:翻牌·弃牌过多、错失价值\n· 下周计划:多练转牌;少跟注\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ai::format_weekly_share_text(report(c.json)), kHead + c.body + kFoot) << c.json;
  }
}

TEST(InsightsWeekly, CardTexts) {
  api::WeeklyJson w = report(R"({"hands":12,"bb100":2,"rating_delta":-0.4})");
  ai::WeeklyTiles t = ai::weekly_tiles(w);
  EXPECT_EQ(t.hands, "12");
  EXPECT_EQ(t.bb100, "+2.0");
  EXPECT_EQ(t.rating_delta, "+0");  // rounds to zero: no minus before it
  EXPECT_EQ(ai::weekly_date_line(w), "本周");
  EXPECT_FALSE(ai::weekly_has_no_data(w));

  w = report(R"({"start":"a","end":"b","rating_delta":0,"leaks_resolved":[{"key":"turn_over_aggression"},{}]})");
  t = ai::weekly_tiles(w);
  // Absent numbers are dashes, while the rating change of 0, which is present, reads "+0" below.
  EXPECT_EQ(t.hands, "—");
  EXPECT_EQ(t.bb100, "—");
  EXPECT_EQ(t.rating_delta, "+0");
  EXPECT_EQ(ai::weekly_date_line(w), "a ~ b");
  // The entry without a key still gets the general label. The card joins labels with a dot, the
  // share text with 、.
  EXPECT_EQ(ai::resolved_line(w), "转牌·过度进攻 · 决策偏离");
  EXPECT_TRUE(ai::weekly_has_no_data(w));  // resolved leaks alone still show the no-data text

  ai::ImprovedLine line = ai::improved_line(api::LeakImproved{std::string("river_over_call"), -12.0, -8.5});
  EXPECT_TRUE(line.better);
  EXPECT_EQ(line.text, "· 河牌·跟注过多:-12bb → -8.5bb √");
  // An equal value is not an improvement: the loss has to shrink, as from -12 to -8.5 above.
  line = ai::improved_line(api::LeakImproved{std::string("over_fold"), -3.0, -3.0});
  EXPECT_FALSE(line.better);
  EXPECT_EQ(line.text, "· 弃牌过多:-3bb → -3bb (继续观察)");
}

TEST(InsightsWeekly, LabelsInListOrder) {
  const std::vector<api::LeakResolved> resolved{{std::string("preflop_over_call"), std::nullopt},
                                                {std::nullopt, 3u},
                                                {std::string("showdown_over_call"), std::nullopt}};
  // A key whose head is no street reads as a whole leak key.
  const std::vector<std::string> want{"翻前·跟注过多", "决策偏离", "决策偏离"};
  // The labels keep the list's order and repeat where two entries read alike, so nothing is
  // merged.
  EXPECT_EQ(ai::label_weekly_leaks(resolved), want);
}

}  // namespace
