/*
 * Pins how held rating data becomes the words and numbers on the rating card and in the rating
 * history rows. The card tests fill an app state with a level, a raw JSON reply and a parsed
 * history, let `rating_card_source` settle which of the two speaks, and pass that source on to the
 * medallion, caption and RD helpers. `shown_tier` is asked about the same state, so that badges
 * and medallion cannot name different tiers. The history tests need no app state: they turn a
 * single event or rating straight into its text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/app_state.h"
#include "app/insights/rating.h"
#include "util/unicode.h"

namespace {

namespace ai = app::insights;
using util::Json;

// The table tests call this once per row, so a reply or history set by one row cannot reach the
// next. `SourceOrder` instead changes a single state step by step.
app::AppState fresh_state() { return app::make_app_state(config::Config{}, false, nullptr); }

// The steps build on each other and cannot be reordered: no data, the reply alone, the reply
// beside an empty history, the reply beside an agreeing history, then the history alone.
TEST(InsightsRatingCard, SourceOrder) {
  app::AppState app = fresh_state();
  // A level is set although nothing is rated, which shows that the medallion's caption does not
  // fall back to the level's provisional label. The badge does: `ShownTierFollowsTheMedallion`
  // expects 白银 III for this same level.
  app.config.level = "some";
  // Nothing known.
  ai::RatingSource src = ai::rating_card_source(app);
  EXPECT_EQ(ai::medallion_text(src), "—");
  EXPECT_EQ(ai::medallion_caption(app, src), "未评级 · 对局后由服务端校准");
  EXPECT_FALSE(ai::rd_line(src));

  // The raw rating reply.
  app.rating_json = Json::parse(R"({"rating":1487.5,"rd":"x","status":{"kind":"active","dan":"白银 I"}})");
  src = ai::rating_card_source(app);
  // A rating that ends in a half goes up: 1487.5 reads 1488.
  EXPECT_EQ(ai::medallion_text(src), "1488");
  EXPECT_EQ(src.tier, "白银 I");
  EXPECT_EQ(ai::medallion_caption(app, src), "白银 I · 服务端评级");
  // The reply's RD is the text "x". It counts as absent, so there is no line at all rather than
  // one with ±0.
  EXPECT_FALSE(ai::rd_line(src));

  // A history without `current` still falls back to the raw reply.
  app.rating_history = api::RatingHistoryJson{};
  EXPECT_EQ(ai::medallion_text(ai::rating_card_source(app)), "1488");

  // The history's current wins while the reply agrees with it as shown (to
  // the rounding, the trimmed tier word; the reply's RD is no number).
  app.rating_history->current = api::RatingCurrent{1487.6, 79.6, std::string(" 白银 I ")};
  src = ai::rating_card_source(app);
  EXPECT_EQ(ai::medallion_text(src), "1488");
  // The source keeps the tier word as it came, and the spaces prove that it came from the history,
  // since the reply's word has none. Trimming is left to the caption, checked next.
  EXPECT_EQ(src.tier, " 白银 I ");
  EXPECT_EQ(ai::medallion_caption(app, src), "白银 I · 服务端评级");
  // Only the history can have supplied this figure, 79.6 written as ±80, because the reply's RD is
  // not a number.
  EXPECT_EQ(ai::rd_line(src).value_or(""), "不确定度 ±80 · 已收敛(±小 = 样本足够,分数可信)");

  // Without a reply, the history's current alone, even with its rating missing.
  app.rating_json.reset();
  app.rating_history->current = api::RatingCurrent{std::nullopt, 200.0, std::nullopt};
  src = ai::rating_card_source(app);
  // A missing rating is a dash, not 0, and the RD of 200 that is present does not make the player
  // count as rated.
  EXPECT_EQ(ai::medallion_text(src), "—");
  EXPECT_EQ(src.tier, "");
  EXPECT_EQ(ai::medallion_caption(app, src), "未评级 · 对局后由服务端校准");
  app.rating_history->current = api::RatingCurrent{1600.0, 79.6, std::string("黄金 I")};
  src = ai::rating_card_source(app);
  EXPECT_EQ(ai::medallion_text(src), "1600");
  EXPECT_EQ(src.tier, "黄金 I");
}

// Play moved the rating reply past the held history's newest point, across
// a tier's edge: the medallion, its tier and caption, the RD line and the
// badges read the reply, all together, until a history that agrees comes.
// While the rating calibrates the provisional label stays.
TEST(InsightsRatingCard, AReplyPastTheHistoryNamesItsOwnTier) {
  // Each row holds a history and a reply that may disagree, and the texts expected from whichever
  // is read. Mixing the two would show up as, say, the reply's rating beside the history's RD.
  struct Case {
    const char* what;
    // The level decides the label only in the calibrating row, where "new" gives 青铜 III. The other
    // rows have an active rating and vary the level to show that it is ignored.
    std::optional<std::string> level;
    api::RatingCurrent current;
    const char* reply;
    const char* medallion;
    // Empty when an active reply has no tier word. The history's 黄金 is not borrowed, and the
    // caption then drops the separator too.
    const char* badge;
    const char* caption;
    const char* rd;  // "" for no RD line
  };
  // In the first row the history reads 1500 and the reply's 1440.5 reads 1441, so the history is
  // behind and everything comes from the reply: 白银 and ±120, not 黄金 and ±350. In the last row
  // 1440.6 and 1440.5 both read 1441, 79.6 and 80.4 both read ±80, and the tier words match once
  // trimmed. The history is used there, and its 79.6 is what makes the line say converged; the
  // reply's 80.4 would not.
  const Case cases[] = {
      {"down across 黄金 to 白银", "new", {1500.0, 350.0, std::string("黄金")},
       R"({"rating":1440.5,"rd":120,"effective":25,"status":{"kind":"active","remaining":0,"dan":"白银"}})", "1441",
       "白银", "白银 · 服务端评级", "不确定度 ±120 · 校准中(±大 = 多打有效决策会更准)"},
      {"up across 黄金 to 铂金", std::nullopt, {1596.2, 81.0, std::string("黄金")},
       R"({"rating":1600.4,"rd":79.2,"status":{"kind":"active","dan":"铂金"}})", "1600", "铂金", "铂金 · 服务端评级",
       "不确定度 ±79 · 已收敛(±小 = 样本足够,分数可信)"},
      {"the history has no rating yet", "some", {std::nullopt, 200.0, std::string("黄金")},
       R"({"rating":1440.5,"rd":120,"status":{"kind":"active","dan":"白银"}})", "1441", "白银", "白银 · 服务端评级",
       "不确定度 ±120 · 校准中(±大 = 多打有效决策会更准)"},
      {"a reply without RD or tier word", "new", {1500.0, 350.0, std::string("黄金")},
       R"({"rating":1440.5,"status":{"kind":"active"}})", "1441", "", "服务端评级", ""},
      {"behind while calibrating: the provisional label", "new", {1500.0, 350.0, std::string("黄金")},
       R"({"rating":1440.5,"rd":200,"status":{"kind":"calibrating","remaining":5,"dan":"白银"}})", "1441", "青铜 III",
       "青铜 III · 评级校准中", "不确定度 ±200 · 校准中(±大 = 多打有效决策会更准)"},
      {"across 黄金 to 白银 within one rounded point", "new", {1450.2, 100.0, std::string("黄金")},
       R"({"rating":1449.7,"rd":96,"status":{"kind":"active","dan":"白银"}})", "1450", "白银", "白银 · 服务端评级",
       "不确定度 ±96 · 校准中(±大 = 多打有效决策会更准)"},
      {"the tier word alone moved", "new", {1450.2, 100.0, std::string("黄金")},
       R"({"rating":1449.7,"rd":100.3,"status":{"kind":"active","dan":"白银"}})", "1450", "白银", "白银 · 服务端评级",
       "不确定度 ±100 · 校准中(±大 = 多打有效决策会更准)"},
      {"the RD alone moved", std::nullopt, {1530.4, 350.0, std::string("黄金")},
       R"({"rating":1530.4,"rd":79.5,"status":{"kind":"active","dan":"黄金"}})", "1530", "黄金", "黄金 · 服务端评级",
       "不确定度 ±80 · 已收敛(±小 = 样本足够,分数可信)"},
      {"agreeing as shown: the history", "new", {1440.6, 79.6, std::string("白银")},
       R"({"rating":1440.5,"rd":80.4,"status":{"kind":"active","dan":" 白银"}})", "1441", "白银", "白银 · 服务端评级",
       "不确定度 ±80 · 已收敛(±小 = 样本足够,分数可信)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::AppState app = fresh_state();
    app.config.level = c.level;
    // A history has to be put in before its `current` can be set through the arrow.
    app.rating_history = api::RatingHistoryJson{};
    app.rating_history->current = c.current;
    app.rating_json = Json::parse(c.reply);
    const ai::RatingSource src = ai::rating_card_source(app);
    EXPECT_EQ(ai::medallion_text(src), c.medallion);
    const ai::ShownTier shown = ai::shown_tier(app);
    EXPECT_EQ(shown.badge, c.badge);
    EXPECT_EQ(shown.caption, c.caption);
    // This overload takes the level and the source the medallion used, while the one above takes
    // the whole state. Both must arrive at the same badge.
    EXPECT_EQ(ai::shown_tier(app.config.level, src).badge, c.badge) << "the medallion's tier";
    EXPECT_EQ(ai::medallion_caption(app, src), c.caption);
    // `value_or("")` lets a missing line compare equal to the empty text in the table.
    EXPECT_EQ(ai::rd_line(src).value_or(""), c.rd);
  }
}

// The history is behind while the reply's rounded rating, rounded RD or
// trimmed tier word reads otherwise than its `current`; a field the reply
// lacks is no difference. While behind, the card's RD is the reply's.
TEST(InsightsRatingCard, HistoryBehindTheReplyAsShown) {
  struct Case {
    const char* what;
    std::optional<api::RatingCurrent> current;  // none: a history without `current`
    const char* reply;
    // Rating, RD and tier word, joined by dots. A field the reply lacks leaves its place empty, as
    // in "1453 · ± · ".
    const char* behind;  // the reply as shown while behind, "" for none
    // Unrounded, which tells the two sources apart even where they look alike: with 79.6 held and
    // 80.4 in the reply, 79.6 means the history was read. It is none when a reply that is ahead
    // has no RD; the history's 100 does not fill the gap.
    std::optional<double> rd;  // the RD the rating card reads
  };
  // Reads as 1450, ±100 and 黄金. A reply of 1449.7 also rounds to 1450, so in such a row only the
  // RD or the tier word can make the history behind.
  const api::RatingCurrent gold{1450.2, 100.0, std::string("黄金")};
  // The comparison is not symmetric. A field missing from the reply is no difference, but one
  // missing from the history is, as soon as the reply has it. The reply's rating is also a
  // precondition: without it the history is not behind, even where the reply's RD of 96 and its 白银
  // both differ.
  const Case cases[] = {
      {"all agree", gold, R"({"rating":1450.4,"rd":100.3,"status":{"kind":"active","dan":"黄金"}})", "", 100.0},
      {"an integer rating agrees", gold, R"({"rating":1450,"rd":100,"status":{"dan":"黄金"}})", "", 100.0},
      {"the tier differs within one point", gold, R"({"rating":1449.7,"rd":100,"status":{"dan":"白银"}})",
       "1450 · ±100 · 白银", 100.0},
      {"the RD differs", gold, R"({"rating":1450.2,"rd":120,"status":{"dan":"黄金"}})", "1450 · ±120 · 黄金", 120.0},
      {"the rating differs", gold, R"({"rating":1453,"rd":100,"status":{"dan":"黄金"}})", "1453 · ±100 · 黄金",
       100.0},
      {"all three differ", gold, R"({"rating":1449.7,"rd":96,"status":{"kind":"active","dan":"白银"}})",
       "1450 · ±96 · 白银", 96.0},
      {"RDs that round alike", api::RatingCurrent{1450.2, 79.6, std::string("黄金")},
       R"({"rating":1450.2,"rd":80.4,"status":{"dan":"黄金"}})", "", 79.6},
      {"tier words alike but for white space", api::RatingCurrent{1450.2, 100.0, std::string("黄金 ")},
       R"({"rating":1450.2,"rd":100,"status":{"dan":" 黄金"}})", "", 100.0},
      {"the reply lacks an RD", gold, R"({"rating":1450.2,"status":{"dan":"黄金"}})", "", 100.0},
      {"the reply's RD is text", gold, R"({"rating":1450.2,"rd":"96","status":{"dan":"黄金"}})", "", 100.0},
      {"the reply lacks a tier word", gold, R"({"rating":1450.2,"rd":100,"status":{"kind":"active"}})", "", 100.0},
      {"the reply lacks a status", gold, R"({"rating":1450.2,"rd":100})", "", 100.0},
      {"the reply lacks RD and tier, its rating differs", gold, R"({"rating":1453})", "1453 · ± · ", std::nullopt},
      {"the reply lacks a rating", gold, R"({"rd":96,"status":{"dan":"白银"}})", "", 100.0},
      {"the history lacks an RD", api::RatingCurrent{1450.2, std::nullopt, std::string("黄金")},
       R"({"rating":1450.2,"rd":100,"status":{"dan":"黄金"}})", "1450 · ±100 · 黄金", 100.0},
      {"the history lacks a tier word", api::RatingCurrent{1450.2, 100.0, std::nullopt},
       R"({"rating":1450.2,"rd":100,"status":{"dan":"黄金"}})", "1450 · ±100 · 黄金", 100.0},
      {"the history lacks a rating", api::RatingCurrent{std::nullopt, 100.0, std::string("黄金")},
       R"({"rating":1450.2,"rd":100,"status":{"dan":"黄金"}})", "1450 · ±100 · 黄金", 100.0},
      {"a history without current: the reply itself", std::nullopt,
       R"({"rating":1449.7,"rd":96,"status":{"dan":"白银"}})", "", 96.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::AppState app = fresh_state();
    app.rating_history = api::RatingHistoryJson{};
    app.rating_history->current = c.current;
    app.rating_json = Json::parse(c.reply);
    EXPECT_EQ(ai::rating_history_behind(app).value_or(""), c.behind);
    // Tests the first character, so rows with an empty text skip the check. Where the history is
    // behind, both functions must give the same text.
    if (*c.behind) {
      EXPECT_EQ(ai::rating_reply_shown(app).value_or(""), c.behind);
    }
    EXPECT_EQ(ai::rating_card_source(app).rd, c.rd);
  }
}

// One tier for the badges and the medallion: the service's tier word while
// its rating is active; the provisional label of the level before any rating
// and, with a caption that says so, while the rating calibrates.
TEST(InsightsRatingCard, ShownTierFollowsTheMedallion) {
  using Json = util::Json;
  // The badge's caption and the medallion's have separate columns because they part when no rating
  // is held: for level "new" the first says 青铜 III · 初始评级 and the second says unrated.
  struct Case {
    const char* what;
    std::optional<std::string> level;
    std::optional<Json> rating;
    std::optional<api::RatingCurrent> current;
    const char* badge;
    const char* caption;
    const char* medallion_caption;
  };
  const Json gold = Json::parse(R"({"rating":1512.3,"rd":90,"status":{"kind":"active","dan":"黄金"}})");
  // The reply carries 黄金 while it calibrates, so a badge that took the service's word too early
  // would fail in the rows that use it.
  const Json calibrating =
      Json::parse(R"({"rating":1500,"rd":350,"effective":0,"status":{"kind":"calibrating","remaining":20,"dan":"黄金"}})");
  // The expected labels are 青铜 III for "new", 白银 III for "some", 黄金 III for "reg" and 未评级 for no
  // level. Only the status kind "active" lets the service's word replace them. A status without a
  // kind, or a history with no reply to give one, counts as calibrating, and "dormant" keeps the
  // level's label with a caption of its own.
  const Case cases[] = {
      {"no rating, level new", "new", std::nullopt, std::nullopt, "青铜 III", "青铜 III · 初始评级",
       "未评级 · 对局后由服务端校准"},
      {"no rating, no level", std::nullopt, std::nullopt, std::nullopt, "未评级", "未评级 · 对局后由服务端校准",
       "未评级 · 对局后由服务端校准"},
      {"the service's rating, no level", std::nullopt, gold, std::nullopt, "黄金", "黄金 · 服务端评级",
       "黄金 · 服务端评级"},
      {"the service's rating, level new", "new", gold, std::nullopt, "黄金", "黄金 · 服务端评级", "黄金 · 服务端评级"},
      {"the history's current while the reply agrees as shown", "reg", gold,
       api::RatingCurrent{1512.0, 90.4, std::string(" 黄金 ")}, "黄金", "黄金 · 服务端评级", "黄金 · 服务端评级"},
      {"a history with another tier word at the same rating: the reply's", "reg", gold,
       api::RatingCurrent{1512.0, 80.0, std::string(" 白银 ")}, "黄金", "黄金 · 服务端评级", "黄金 · 服务端评级"},
      {"a current without a rating, no reply: none held", "some", std::nullopt,
       api::RatingCurrent{std::nullopt, 80.0, std::string("黄金")}, "白银 III", "白银 III · 初始评级",
       "未评级 · 对局后由服务端校准"},
      {"a rating without a tier word", "new", Json::parse(R"({"rating":1500,"status":{"kind":"active"}})"), std::nullopt,
       "", "服务端评级", "服务端评级"},
      {"calibrating, level new", "new", calibrating, std::nullopt, "青铜 III", "青铜 III · 评级校准中",
       "青铜 III · 评级校准中"},
      {"calibrating, no level", std::nullopt, calibrating, std::nullopt, "未评级", "未评级 · 评级校准中",
       "未评级 · 评级校准中"},
      {"calibrating with the history's current", "reg", calibrating,
       api::RatingCurrent{1512.0, 90.0, std::string("黄金")}, "黄金 III", "黄金 III · 评级校准中",
       "黄金 III · 评级校准中"},
      {"no status: calibrating", "some", Json::parse(R"({"rating":1500,"status":{"dan":"黄金"}})"), std::nullopt,
       "白银 III", "白银 III · 评级校准中", "白银 III · 评级校准中"},
      {"the history alone: not known active", "new", std::nullopt,
       api::RatingCurrent{1612.0, 60.0, std::string("铂金")}, "青铜 III", "青铜 III · 评级校准中",
       "青铜 III · 评级校准中"},
      {"resting", std::nullopt, Json::parse(R"({"rating":1560,"status":{"kind":"dormant","dan":"黄金"}})"),
       std::nullopt, "未评级", "未评级 · 评级休眠中", "未评级 · 评级休眠中"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::AppState app = fresh_state();
    app.config.level = c.level;
    app.rating_json = c.rating;
    // Rows without a `current` run with no history at all, not with an empty one.
    if (c.current) {
      app.rating_history = api::RatingHistoryJson{};
      app.rating_history->current = c.current;
    }
    const ai::ShownTier shown = ai::shown_tier(app);
    EXPECT_EQ(shown.badge, c.badge);
    EXPECT_EQ(shown.caption, c.caption);
    const ai::RatingSource src = ai::rating_card_source(app);
    EXPECT_EQ(ai::medallion_caption(app, src), c.medallion_caption);
    // Outside an active rating the badge is the level's label and may differ from the source's
    // tier word, so the two are compared only here.
    if (src.rating && src.status_kind == "active") {
      // The source may hold the history's untrimmed word, such as " 黄金 ", while the badge is
      // trimmed.
      EXPECT_EQ(shown.badge, util::trim_white_space(src.tier)) << "the medallion's tier word";
    }
  }
}

// Converged means below 80, judged before rounding: 79.6 and 80.0 both read ±80, yet only the
// first counts as converged.
TEST(InsightsRatingCard, RdLine) {
  struct Case {
    double rd;
    const char* text;
  } cases[] = {
      {79.6, "不确定度 ±80 · 已收敛(±小 = 样本足够,分数可信)"},
      {80.0, "不确定度 ±80 · 校准中(±大 = 多打有效决策会更准)"},
      {350.0, "不确定度 ±350 · 校准中(±大 = 多打有效决策会更准)"},
  };
  for (const Case& c : cases) {
    // Only the RD is set, so the line depends on neither a rating nor a status.
    ai::RatingSource src;
    src.rd = c.rd;
    EXPECT_EQ(ai::rd_line(src).value_or(""), c.text) << c.rd;
  }
}

TEST(InsightsRatingHistory, Rows) {
  api::RatingEvent up;
  up.delta = 12.4;
  // The new rating rounds its half up, to 1535. The change beside it rounds halves differently, as
  // the table in the next test shows.
  up.after = 1534.5;
  up.period = "第 3 周";
  up.effective_decisions = 31;
  up.summary = "翻牌圈跟注过多减少";
  ai::HistoryRow row = ai::history_row(up);
  EXPECT_EQ(row.mark, "▲");
  EXPECT_EQ(row.colour, app::palette::kGreen);
  EXPECT_EQ(row.change, "+12(→ 1535)");
  EXPECT_EQ(row.period, "第 3 周");
  EXPECT_EQ(row.effective.value_or(""), "有效决策 31 个");

  // An event with nothing filled in still makes a row: the numbers read as zero, the period is a
  // dash, and the count of decisions is left out instead of reading 0.
  row = ai::history_row(api::RatingEvent{});
  EXPECT_EQ(row.mark, "—");
  EXPECT_EQ(row.colour, app::palette::kMuted);
  EXPECT_EQ(row.change, "+0(→ 0)");
  EXPECT_EQ(row.period, "—");
  EXPECT_EQ(row.summary, "");
  EXPECT_FALSE(row.effective);
}

// The mark and the colour say what the change text says: a change that
// rounds to zero reads "+0" and is marked as no change, whatever its sign.
TEST(InsightsRatingHistory, MarkAndColourFollowTheChangeWritten) {
  using app::palette::kGreen;
  using app::palette::kMuted;
  using app::palette::kRed;
  // Halves of a change go to the even neighbour: -1.5 gives -2, 2.5 gives +2, and 0.5 and -0.5
  // both give +0. A change of -0.51 is past the half and reads -1, with the mark and colour of a
  // loss. NaN is written out with a plus but marked as no change, so the mark cannot rest on the
  // sign alone.
  const struct {
    double delta;
    const char* change;
    const char* mark;
    app::Rgba colour;
  } cases[] = {
      {-7.6, "-8(→ 1531)", "▼", kRed},      {-1.5, "-2(→ 1531)", "▼", kRed},
      {-0.51, "-1(→ 1531)", "▼", kRed},     {-0.5, "+0(→ 1531)", "—", kMuted},
      {-0.2, "+0(→ 1531)", "—", kMuted},    {-0.0, "+0(→ 1531)", "—", kMuted},
      {0.4, "+0(→ 1531)", "—", kMuted},     {0.5, "+0(→ 1531)", "—", kMuted},
      {0.6, "+1(→ 1531)", "▲", kGreen},     {2.5, "+2(→ 1531)", "▲", kGreen},
      {std::nan(""), "+NaN(→ 1531)", "—", kMuted},
  };
  for (const auto& c : cases) {
    api::RatingEvent ev;
    ev.delta = c.delta;
    ev.after = 1531.0;
    const ai::HistoryRow row = ai::history_row(ev);
    EXPECT_EQ(row.change, c.change) << c.delta;
    EXPECT_EQ(row.mark, c.mark) << c.delta;
    EXPECT_EQ(row.colour, c.colour) << c.delta;
  }
}

// With no rating there is no line. Otherwise a half goes up, 1512.5 to 1513, where rounding to
// even would give 1512.
TEST(InsightsRatingHistory, LastRatingLine) {
  EXPECT_FALSE(ai::last_rating_line(std::nullopt));
  EXPECT_EQ(ai::last_rating_line(1512.5).value_or(""), "当前 1513 分");
}

}  // namespace
