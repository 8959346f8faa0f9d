/*
 * Checks the drill screens: texts and widths in the library, bet amounts, grade lines, dealing
 * times, seat places, and the way an answer reaches the session. The DrillRules cases feed
 * hand-made LegalSet, DrillScene and DrillState values to functions and compare the results. The
 * DrillScreens cases run on SessionHarness, where spawned lists the started sessions and
 * commands_of reads the commands of one by its index. That lets them show both what was sent and
 * that nothing was.
 */
#include "app/practice/drills.h"

#include <gtest/gtest.h>

#include <cmath>

#include "api/workers.h"
#include "app/shell/api_triggers.h"
#include "unit/app/session_test_support.h"

namespace app::practice {
namespace {

using namespace app::testing;
using namespace palette;
using proto::TableAction;

proto::LegalSet legal(bool can_fold, std::optional<uint64_t> call, std::optional<uint64_t> facing,
                      std::optional<proto::BetRange> range) {
  proto::LegalSet l;
  l.can_fold = can_fold;
  l.call_amt = call;
  l.facing = facing;
  l.range = range;
  return l;
}

TEST(DrillRules, DifficultyStars) {
  const std::pair<float, const char*> cases[] = {
      {0.0f, "★☆☆☆☆"}, {0.5f, "★★★☆☆"}, {1.3f, "★★★★★"}, {0.3f, "★★☆☆☆"}, {-1.0f, "★☆☆☆☆"}, {NAN, "★☆☆☆☆"}};
  // Values outside 0 to 1 are held to one and five stars. NaN needs care because every ordered
  // comparison with it is false, so it can pass through a plain clamp; here it counts as the
  // lowest.
  for (const auto& [d, want] : cases) EXPECT_EQ(difficulty_stars(d), want) << d;
}

TEST(DrillRules, StreetLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"preflop", "翻前"}, {"flop", "翻牌"}, {"turn", "转牌"}, {"river", "河牌"}, {"showdown", "河牌"}, {"", "河牌"}};
  // An unknown or empty street falls through to 河牌, so a label is shown in any case.
  for (const auto& [s, want] : cases) EXPECT_EQ(drill_panel_street_label(s), want) << s;
  EXPECT_EQ(describe_open_course_button("翻牌基础"), "打开课程 翻牌基础");
  EXPECT_EQ(describe_start_drill_button("转牌"), "开始 转牌 练习");
  // Two cards share the row after one gap, cut to whole pixels: (501 - 8) / 2 = 246.5 gives 246.
  EXPECT_EQ(course_card_width(501.0f, 8.0f), 246.0f);
  // Quick practice: four cards of 170 on the default page (body 972), fewer
  // pixels each on the smallest (body 688), the row ending inside it.
  EXPECT_EQ(quick_card_width(972.0f, 10.0f, 4), 170.0f);
  EXPECT_EQ(quick_card_width(710.0f, 10.0f, 4), 170.0f);
  // Four cards have three gaps: (688 - 30) / 4 = 164.5, cut to 164. Rounding up would need 4 × 165
  // + 30 = 690 and overrun the body. At 710 the share is exactly the cap of 170; at 20 the gaps
  // alone are too wide, and the width stops at 1.
  EXPECT_EQ(quick_card_width(688.0f, 10.0f, 4), 164.0f);
  EXPECT_LE(4 * quick_card_width(687.0f, 10.0f, 4) + 30.0f, 687.0f);
  EXPECT_EQ(quick_card_width(20.0f, 10.0f, 4), 1.0f);
}

TEST(DrillRules, PanelFacingLine) {
  // No pot is passed in, and the share needed follows from the bet alone as call / (2 × facing +
  // call): 60 / 180 is 33%, and the short call 40 / 240 is 17%.
  EXPECT_EQ(panel_facing_line(legal(true, 60, 60, std::nullopt)), "面对下注 60 · 跟注 60 · 需胜率约 33%");
  EXPECT_EQ(panel_facing_line(legal(true, 40, 100, std::nullopt)), "面对下注 100 · 跟注 40 · 需胜率约 17%");
  EXPECT_EQ(panel_facing_line(legal(false, std::nullopt, std::nullopt, std::nullopt)), "无人下注 · 你先行动");
}

TEST(DrillRules, PanelBetAmounts) {
  const struct {
    proto::LegalSet l;
    std::vector<uint64_t> want;
    TableAction all_in;
  } cases[] = {
      {legal(true, 60, 60, proto::BetRange{120, 2000}), {120, 180, 1060}, TableAction::raise_to(2000)},
      {legal(false, 0, 0, proto::BetRange{20, 1000}), {20, 510}, TableAction::bet_to(1000)},
      {legal(false, 0, 0, proto::BetRange{300, 300}), {}, TableAction::bet_to(300)},
      {legal(true, 100, 100, proto::BetRange{400, 200}), {}, TableAction::raise_to(400)},
  };
  // The middle of the range is offered, (120 + 2000) / 2 = 1060, but the maximum is left out
  // because panel_all_in_action supplies it. A single-amount range, or a reversed one lifted to
  // its minimum, therefore gives an empty list and still has an all-in, 400 for {400, 200}.
  for (const auto& c : cases) {
    EXPECT_EQ(panel_bet_amounts(c.l), c.want);
    EXPECT_EQ(panel_all_in_action(c.l), c.all_in);
  }
  EXPECT_TRUE(panel_bet_amounts(legal(true, 60, 60, std::nullopt)).empty());
}

TEST(DrillRules, GradeLines) {
  EXPECT_EQ(panel_grade_line(std::nullopt).text, "基准未覆盖 · 本题暂不评分,答案供练习参考");
  EXPECT_EQ(panel_grade_line(std::nullopt).colour, kMuted);
  EXPECT_EQ(panel_grade_line('g').colour, kGreen);
  EXPECT_EQ(panel_grade_line('y').text, "方向可行 · B · 可优化");
  EXPECT_EQ(panel_grade_line('r').text, "显著偏离 · C");
  EXPECT_EQ(panel_grade_line('r').colour, kRed);
  EXPECT_EQ(table_grade_line(std::nullopt).text, "基准未覆盖 · 本题暂不评分");
  EXPECT_EQ(panel_ev_line(1.25), "EV 损失 1.25bb(服务端权威)");
  EXPECT_EQ(panel_ev_line(1.0), "EV 损失 1bb(服务端权威)");
  // A missing loss gives no line at all; it is not shown as 0.
  EXPECT_EQ(panel_ev_line(std::nullopt), std::nullopt);
}

TEST(DrillRules, DealingSchedule) {
  DrillState d;
  d.scene = proto::DrillScene{};
  EXPECT_EQ(drill_deal_done_ms(d), 930u);
  d.scene->board = {1, 2, 3};
  // Three board cards add 560 ms and the next two add 560 again, so the delay is not the same for
  // each card.
  EXPECT_EQ(drill_deal_done_ms(d), 1490u);
  d.scene->board = {1, 2, 3, 4, 5};
  EXPECT_EQ(drill_deal_done_ms(d), 2050u);
  const Instant t0 = Instant{} + std::chrono::seconds(10);
  d.asked_at = t0;
  EXPECT_EQ(drill_elapsed_ms(d, t0 + std::chrono::milliseconds(1769)), 1769u);
  EXPECT_EQ(drill_elapsed_ms(d, t0 - std::chrono::milliseconds(5)), 0u);
  EXPECT_FALSE(dealt(1769u, 1770));
  EXPECT_TRUE(dealt(1770u, 1770));
  EXPECT_TRUE(dealt(std::nullopt, 1770));  // no arrival time: everything is dealt

  d.legal = legal(true, 0, 0, std::nullopt);
  // d still holds the five-card board from above, so the answer buttons open at exactly 2050 ms.
  EXPECT_EQ(question_card_view(d, 2049u, false), QuestionCardView::Dealing);
  EXPECT_EQ(question_card_view(d, 2050u, false), QuestionCardView::Answer);
  // A question awaiting its connection says so instead of any answer or waiting text.
  EXPECT_EQ(question_card_view(d, 2050u, true), QuestionCardView::Reconnecting);
  EXPECT_EQ(question_card_view(d, 10u, true), QuestionCardView::Reconnecting);
  // A grade outranks everything else, then comes reconnecting, then waiting or dealing. A graded
  // question therefore keeps its feedback even at 10 ms or while the connection is away.
  d.graded = true;
  EXPECT_EQ(question_card_view(d, 10u, false), QuestionCardView::Feedback);
  EXPECT_EQ(question_card_view(d, 10u, true), QuestionCardView::Feedback);
  DrillState waiting;
  EXPECT_EQ(question_card_view(waiting, std::nullopt, false), QuestionCardView::Waiting);
  EXPECT_EQ(question_card_view(waiting, std::nullopt, true), QuestionCardView::Reconnecting);
}

TEST(DrillRules, TableFacingLineAndRaiseControl) {
  // Here the pot is given: 100 / (300 + 100) = 25%. A call of 0 against a bet offers a check, and
  // facing 0 means nobody has bet, even with a call amount of 20.
  EXPECT_EQ(table_facing_line(legal(true, 100, 100, std::nullopt), 300), "面对下注 100 · 跟注 100 · 需胜率约 25%");
  EXPECT_EQ(table_facing_line(legal(true, 0, 50, std::nullopt), 300), "面对下注 50 · 可过牌");
  EXPECT_EQ(table_facing_line(legal(true, 20, 0, std::nullopt), 300), "无人下注 · 你先行动");

  // Only facing picks the word, so 40 against a bet of 100 still reads as a raise; the label does
  // not judge whether the amount is legal.
  EXPECT_EQ(drill_raise_label(40, 100, 1980), "加注至 40");
  EXPECT_EQ(drill_raise_label(60, 0, 1980), "下注 60");
  EXPECT_EQ(drill_raise_label(1980, 0, 1980), "全下");
  EXPECT_EQ(drill_slider_text("下注 120", 120), "下注 120 (6bb)");
  EXPECT_EQ(drill_slider_text("下注 130", 130), "下注 130 (6.5bb)");

  const DrillAnswer all_in = drill_raise_answer(1980, 1980, 100, 1980);
  EXPECT_EQ(all_in.text, "全下");
  EXPECT_EQ(all_in.action, TableAction::raise_to(1980));
  EXPECT_EQ(drill_raise_answer(1980, 1980, 0, 1980).action, TableAction::bet_to(1980));
  const DrillAnswer pulled = drill_raise_answer(40, 60, 100, 1980);  // label from 40, amount after the slider
  // Text and action both take the 60, so the stored answer names the amount that is sent.
  EXPECT_EQ(pulled.text, "加注至 60");
  EXPECT_EQ(pulled.action, TableAction::raise_to(60));
}

TEST(DrillRules, CallAnswer) {
  const struct {
    uint64_t to_call;
    TableAction action;
    const char* text;
  } cases[] = {
      {60, TableAction::call(), "跟注 60"},
      {1, TableAction::call(), "跟注 1"},
      {0, TableAction::check(), "过牌"},
  };
  for (const auto& c : cases) {
    const DrillAnswer a = drill_call_answer(c.to_call);
    EXPECT_EQ(a.action, c.action) << c.to_call;
    EXPECT_EQ(a.text, c.text) << c.to_call;
  }
}

TEST(DrillRules, AnswerLine) {
  // d is carried through the whole case, so the order of the steps matters: each one changes a
  // field and keeps what the earlier ones left.
  DrillState d;
  EXPECT_EQ(table_answer_line(d), "等待评价…");
  d.ev_loss_bb = 0.35;
  EXPECT_EQ(table_answer_line(d), "等待评价… · EV 损失 0.35bb");
  d.answer = "跟注 60";
  EXPECT_EQ(table_answer_line(d), "你选择了:跟注 60 · EV 损失 0.35bb");
  // The service's clock answered: its action, never as the player's choice.
  d.answer = "弃牌";
  d.answer_by_clock = true;
  EXPECT_EQ(table_answer_line(d), "超时自动弃牌 · EV 损失 0.35bb");
  d.ev_loss_bb.reset();
  d.answer = "过牌";
  EXPECT_EQ(table_answer_line(d), "超时自动过牌");
  // Graded with no answer of the player's: the service acted for them.
  d.answer.reset();
  d.answer_by_clock = false;
  d.graded = true;
  d.ev_loss_bb = 1.2;
  EXPECT_EQ(table_answer_line(d), "超时自动行动 · EV 损失 1.2bb");
}

TEST(DrillRules, SeatsRoundTheFelt) {
  proto::DrillScene sc;
  sc.players.resize(2);
  EXPECT_EQ(drill_table_size(sc), 2u);
  // The number of players stands in until seats is set; then seats wins, 9 even with four players
  // listed.
  sc.players.resize(4);
  EXPECT_EQ(drill_table_size(sc), 4u);
  sc.seats = 9;
  EXPECT_EQ(drill_table_size(sc), 9u);
  EXPECT_FLOAT_EQ(drill_seat_scale(6, 300.0f), 1.0f);
  // A nine-seat table shrinks with the felt: 600 / 738 is about 0.81, while 300 / 738 would be
  // 0.41 and is raised to the floor of 0.7. Six seats keep full size even at 300.
  EXPECT_FLOAT_EQ(drill_seat_scale(9, 600.0f), 600.0f / 738.0f);
  EXPECT_FLOAT_EQ(drill_seat_scale(9, 300.0f), 0.7f);

  const Rect felt{0, 0, 400, 200};
  // The arguments after the felt are the seat, the table size and the player's own seat. The
  // player's seat is turned to the bottom centre, and the others are placed by their distance from
  // it.
  const Vec2 user = drill_seat_centre(felt, 5, 9, 5);
  EXPECT_NEAR(user.x, 200.0f, 1e-3);
  EXPECT_NEAR(user.y, 200.0f, 1e-3);  // bottom centre
  const Vec2 next = drill_seat_centre(felt, 6, 9, 5);
  EXPECT_LT(next.x, 200.0f);  // clockwise on screen: from the bottom towards the left
  const Vec2 wrapped = drill_seat_centre(felt, 1, 4, 5);  // user seat 5 mod 4 = 1
  EXPECT_NEAR(wrapped.y, 200.0f, 1e-3);
}

class DrillScreens : public SessionHarness {};

TEST_F(DrillScreens, AnswersAreStoredAndSent) {
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  ASSERT_EQ(spawned.size(), 1u);
  // The text is written to the DrillState passed in, here a copy apart from app.drill, while the
  // command goes out through the app's session. A second answer replaces the text, but both
  // commands are sent.
  DrillState copy = *app.drill;
  submit_drill_answer(app, copy, TableAction::call());
  submit_drill_answer(app, copy, TableAction::fold());
  EXPECT_EQ(copy.answer, proto::format_table_action_debug(TableAction::fold()));
  const auto sent = commands_of(0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], session::SessionCommand::action(TableAction::call()));
  EXPECT_EQ(sent[1], session::SessionCommand::action(TableAction::fold()));

  // The button's own text is stored here, where submit_drill_answer stored the action's debug
  // form.
  answer_drill(app, copy, {TableAction::bet_to(80), "下注 80"});
  EXPECT_EQ(copy.answer, "下注 80");
  stop_session(app);
  answer_drill(app, copy, {TableAction::check(), "过牌"});  // no session: only the text changes
  EXPECT_EQ(copy.answer, "过牌");
}

// The library's start buttons: a drill while no session runs; during a
// match only the way back to the table, the match left running.
TEST_F(DrillScreens, LibraryStartsOnlyWithoutARunningSession) {
  start_library_drill(app, "preflop", std::string("pf_bb_defend"), std::string("大盲防守"));
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].start, session::SessionStart::drill("preflop", std::string("pf_bb_defend")));
  ASSERT_TRUE(app.drill);
  EXPECT_EQ(app.drill->label, std::optional<std::string>("大盲防守"));

  start_table_game(app, 6);
  ASSERT_EQ(spawned.size(), 2u);
  // The page is moved off the table first, so that the jump back to it can be seen.
  app.page = shell::Page::of(shell::PageKind::Drills);
  start_library_drill(app, "river", std::nullopt, std::nullopt);
  EXPECT_EQ(spawned.size(), 2u);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
  EXPECT_TRUE(app.session);
  EXPECT_FALSE(app.drill);
  EXPECT_TRUE(commands_of(1).empty());  // neither stopped nor ended
}

TEST_F(DrillScreens, CatalogueRequestedOnceWhileMissing) {
  app.config.token = config::TokenSave{"tok", "guest", "u1", std::nullopt};
  int started = 0;
  // The hook outlives this call and refers to the local counter, so it has to be taken out before
  // the test ends. The first request stays in flight, which is why the second starts nothing
  // although the catalogue is still missing.
  api::testing::set_start_hook([&](api::ApiOp op) {
    if (op == api::ApiOp::Courses) ++started;
    return true;
  });
  request_course_catalogue(app);
  request_course_catalogue(app);
  api::testing::set_start_hook({});
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(app.in_flight.contains(api::ApiOp::Courses));
}

TEST_F(DrillScreens, SelectedCourseMustBeInTheCatalogue) {
  app.courses = std::vector<api::CourseJson>{{"c1", "A", "a", {}}, {"c2", "B", "b", {}}};
  app.selected_course = "zz";
  // An id that is not in the catalogue gives null, so the result must be checked before use.
  EXPECT_EQ(selected_course_of(app), nullptr);
  app.selected_course = "c2";
  ASSERT_NE(selected_course_of(app), nullptr);
  EXPECT_EQ(selected_course_of(app)->title, "B");
}

TEST_F(DrillScreens, ChartButtonFocusesTheHoleCards) {
  DrillState copy;
  open_chart_from_drill(app, copy);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Charts));
  // Without a scene the page still opens, only with no hand in focus.
  EXPECT_FALSE(app.chart.focus);
  proto::DrillScene sc;
  sc.hole = {48, 44};
  copy.scene = sc;
  open_chart_from_drill(app, copy);
  ASSERT_TRUE(app.chart.focus);
  EXPECT_EQ(app.chart.focus->class_name, "AKs");
}

}  // namespace
}  // namespace app::practice
