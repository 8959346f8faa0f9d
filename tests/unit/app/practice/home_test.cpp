/*
 * Checks the home page: how the server's JSON becomes counts, texts and a drill street, and what
 * the main card says and does. The HomeRules cases pass in JSON or today's plan and expect a fixed
 * fallback for bad or missing fields. The HomePage cases run on SessionHarness and put the app
 * into different states, then read fallback_button and press the start functions. One rule runs
 * through them: while a session is running or held after a halt, the start functions lead back to
 * it and open no second one.
 */
#include "app/practice/home.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "app/shell/page_rules.h"
#include "unit/app/session_test_support.h"

namespace app::practice {
namespace {

using namespace app::testing;

util::Json js(const char* text) { return util::Json::parse(text); }

TEST(HomeRules, FirstTopLeak) {
  using Leak = std::optional<std::pair<std::string, uint64_t>>;
  const struct {
    const char* overview;
    Leak want;
  } cases[] = {
      {R"({})", std::nullopt},
      {R"({"top_leaks": 3})", std::nullopt},
      {R"({"top_leaks": []})", std::nullopt},
      {R"({"top_leaks": ["over_call", 3]})", std::nullopt},  // starts with a text, not a pair
      {R"({"top_leaks": [["over_call", 7], ["x", 1]]})", Leak{{"over_call", 7}}},
      {R"({"top_leaks": [["over_call"]]})", Leak{{"over_call", 0}}},
      {R"({"top_leaks": [["over_call", "7"]]})", Leak{{"over_call", 0}}},
      {R"({"top_leaks": [["over_call", -2]]})", Leak{{"over_call", 0}}},
      {R"({"top_leaks": [[5, 2]]})", Leak{{"", 2}}},
  };
  // Only the first entry is read, and it must itself be an array. Its parts fail separately: a
  // count that is missing, a text or negative becomes 0 with the name kept, and a name that is not
  // a text becomes empty with the count kept.
  for (const auto& c : cases) EXPECT_EQ(first_top_leak(std::optional<util::Json>(js(c.overview))), c.want) << c.overview;
  EXPECT_EQ(first_top_leak(std::optional<util::Json>()), std::nullopt);
}

TEST(HomeRules, CountsAndFocusWithoutOverview) {
  EXPECT_EQ(overview_count(std::nullopt, "matches_today"), 0u);
  EXPECT_EQ(overview_count(js(R"({"matches_today": 3, "drills_today": -1})"), "matches_today"), 3u);
  EXPECT_EQ(overview_count(js(R"({"matches_today": 3, "drills_today": -1})"), "drills_today"), 0u);
  // Only a whole number of 0 or more counts. A fraction such as 2.5 gives 0 and is not rounded,
  // the same result as for a negative or a missing overview.
  EXPECT_EQ(overview_count(js(R"({"drills_today": 2.5})"), "drills_today"), 0u);
  const TodayCounts none = today_counts(std::nullopt);
  EXPECT_EQ(none.matches, 0u);
  EXPECT_EQ(none.drills, 0u);
  const TodayCounts some = today_counts(js(R"({"matches_today": 3, "drills_today": 5, "total": 9})"));
  EXPECT_EQ(some.matches, 3u);
  EXPECT_EQ(some.drills, 5u);
  EXPECT_EQ(focus_label(std::nullopt), "待定位");
  EXPECT_EQ(focus_note(std::nullopt), "完成对局后自动定位");
  EXPECT_EQ(focus_label(std::make_pair(std::string("over_call"), uint64_t{4})), "跟注过多");
  EXPECT_EQ(focus_note(std::make_pair(std::string("over_call"), uint64_t{4})), "近窗口出现 4 次");
}

TEST(HomeRules, TodayActions) {
  std::vector<api::TodayAction> actions{{std::string("match"), std::string("flop"), 2},
                                        {std::string("drill"), std::nullopt, std::nullopt},
                                        {std::nullopt, std::string("odd"), 5}};
  const std::vector<std::string> want{"对局 翻牌·2组", "专项 ·1组", "专项 未知街·5组"};
  // A missing kind reads as a drill and a missing count as one group. A missing street leaves its
  // place empty, hence the space before the dot in the second text, while an unknown street is
  // named as unknown.
  EXPECT_EQ(format_today_actions(actions), want);
}

TEST(HomeRules, TodayDrillStreet) {
  auto today = [](std::vector<api::TodayAction> actions, std::optional<std::string> key) {
    api::TodayJson t;
    t.focus = api::TodayFocus{key, std::nullopt, std::nullopt};
    t.actions = std::move(actions);
    return t;
  };
  const api::TodayAction drill_no_street{std::string("drill"), std::nullopt, std::nullopt};
  const api::TodayAction drill_river{std::string("drill"), std::string("river"), std::nullopt};
  const api::TodayAction match_turn{std::string("match"), std::string("turn"), std::nullopt};
  // Only the first drill action is asked for a street. It has none here, so the later river drill
  // is passed over and the focus key decides: the part before the first underscore, turn.
  EXPECT_EQ(today_drill_street(today({drill_no_street, drill_river}, "turn_over_call")), "turn");
  // Actions of another kind are skipped, so the match on the turn does not count, and a street
  // found on the drill beats the key.
  EXPECT_EQ(today_drill_street(today({match_turn, drill_river}, "turn_over_call")), "river");
  EXPECT_EQ(today_drill_street(today({}, "preflop_over_fold")), "preflop");
  // A key whose first part is no known street ends at flop, as does a missing key. A key without
  // an underscore is taken whole, as river below.
  EXPECT_EQ(today_drill_street(today({}, "showdown_x")), "flop");
  EXPECT_EQ(today_drill_street(today({}, "river")), "river");
  EXPECT_EQ(today_drill_street(today({}, std::nullopt)), "flop");
}

TEST(HomeRules, TodayFormNeedsFocusAndNoFallback) {
  api::TodayJson t;
  EXPECT_FALSE(use_today_form(t));
  t.focus = api::TodayFocus{};
  // An empty focus is enough for this form; its label may be missing, and then the title uses the
  // default text on both sides of the colon.
  EXPECT_TRUE(use_today_form(t));
  EXPECT_EQ(today_title(t), "今日处方:今日处方");
  t.fallback = true;
  EXPECT_FALSE(use_today_form(t));
  t.fallback = false;
  t.focus->label = "翻牌跟注";
  EXPECT_TRUE(use_today_form(t));
  EXPECT_EQ(today_title(t), "今日处方:翻牌跟注");
  EXPECT_FALSE(use_today_form(std::nullopt));
}

TEST(HomeRules, WeaknessCard) {
  EXPECT_EQ(weakness_view(std::nullopt), WeaknessView::Loading);
  EXPECT_EQ(weakness_view(js(R"({"total": 0, "avg_ev_loss_bb": 3})")), WeaknessView::Empty);
  // A total that is not a number counts as 0, so the card shows its empty state. An average given
  // beside a total of 0 makes no difference.
  EXPECT_EQ(weakness_view(js(R"({"total": "9"})")), WeaknessView::Empty);
  EXPECT_EQ(weakness_view(js(R"({"total": 12})")), WeaknessView::Stats);
  EXPECT_EQ(weakness_text(js(R"({"total": 12, "avg_ev_loss_bb": 3.0})"), std::nullopt),
            "最近 12 个决策 · 平均 EV 损失 3bb/百手");
  // The leak adds a second line only when there is one. The average is printed without needless
  // zeros: 3.0 becomes 3, and 0.35 stays as it is.
  EXPECT_EQ(weakness_text(js(R"({"total": 12, "avg_ev_loss_bb": 0.35})"),
                          std::make_pair(std::string("missed_value"), uint64_t{2})),
            "最近 12 个决策 · 平均 EV 损失 0.35bb/百手\n主要漏项:错失价值(出现 2 次)");
  // The text can also be built without an overview; total and average then read as 0.
  EXPECT_EQ(weakness_text(std::nullopt, std::nullopt), "最近 0 个决策 · 平均 EV 损失 0bb/百手");
}

class HomePage : public SessionHarness {};

TEST_F(HomePage, FallbackButtonRows) {
  // The harness starts with a login token but no profile, which reads as connecting. Once the
  // profile is there the button can start training.
  EXPECT_EQ(fallback_button(app).note, "正在连接服务端…");
  app.me = api::MeProfile{"u1", std::nullopt, std::nullopt};
  EXPECT_EQ(fallback_button(app).text, "开始今天的训练");
  EXPECT_EQ(fallback_button(app).note, "");
  // The old profile held while a renewal logs in again.
  const config::TokenSave login = *app.config.token;
  // A missing token outranks a profile that is still held, so the card reports the login and not a
  // button that could not work yet.
  app.config.token.reset();
  EXPECT_EQ(fallback_button(app).note, "正在登录服务端…");
  app.config.token = login;
  // Four decisions are too few to name a weakness, so the plain text stays. With five, the entry
  // below is used, and its value is rounded to one decimal: 12.345 gives 12.3.
  app.diagnosis_json = js(R"({"top3": [{"n": 4, "street": "flop", "label": "x", "ev_loss_bb100": 2}]})");
  EXPECT_EQ(fallback_button(app).text, "开始今天的训练");
  app.diagnosis_json = js(R"({"top3": [{"n": 5, "street": "turn", "label": "过度跟注", "ev_loss_bb100": 12.345}]})");
  const FallbackButton b = fallback_button(app);
  EXPECT_EQ(b.text, "今天练:转牌 过度跟注");
  EXPECT_EQ(b.note, "诊断开方 · 这一项约值 12.3bb/百手 · 样本 5 个决策");
  EXPECT_EQ(b.click, FallbackClick::StartRule);
}

TEST_F(HomePage, StartRuleStartsOnceThenReturnsToTheTable) {
  app.config.table_seats = 7;
  start_or_return_to_table(app);
  ASSERT_EQ(spawned.size(), 1u);
  // A stored table size of 7 is not used as it stands; the match starts with six seats. A stored 2
  // is kept, as the heads-up case further down shows.
  EXPECT_EQ(spawned[0].start, session::SessionStart::match(6));
  app.page = shell::Page::home();
  app.last_start_error = "boom";
  EXPECT_EQ(last_start_error_line(app), std::nullopt);  // hidden while a session runs
  EXPECT_EQ(fallback_button(app).click, FallbackClick::ReturnToTable);
  // The second press finds the session running, so it changes the page and starts nothing. The
  // page was set to home above to make that visible.
  start_or_return_to_table(app);
  EXPECT_EQ(spawned.size(), 1u);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
  stop_session(app);
  EXPECT_EQ(last_start_error_line(app), "上次开局失败:boom");
}

// While a session runs the card leads back to it, and speaks of what runs.
TEST_F(HomePage, FallbackButtonNamesTheRunningSession) {
  app.me = api::MeProfile{"u1", std::nullopt, std::nullopt};
  app.diagnosis_json = js(R"({"top3": [{"n": 5, "street": "turn", "label": "过度跟注", "ev_loss_bb100": 1}]})");
  const struct {
    const char* name;
    std::function<void(AppState&)> start;
    const char* text;
    const char* note;
  } cases[] = {
      {"a drill", [](AppState& a) { start_drill_session(a, "river", std::nullopt, std::nullopt); },
       "回到进行中的专项训练", "检测到未结束的专项训练,先答完本题或点「退出练习」"},
      {"a drill of a course scenario",
       [](AppState& a) { start_drill_session(a, "turn", std::string("t1"), std::string("转牌")); },
       "回到进行中的专项训练", "检测到未结束的专项训练,先答完本题或点「退出练习」"},
      {"a match", [](AppState& a) { start_table_game(a, 6); }, "回到进行中的对局",
       "检测到未结束的练习局,先打完这一节"},
      // A drill started over a running match replaces it.
      {"a drill after a match",
       [](AppState& a) {
         start_table_game(a, 6);
         start_drill_session(a, "flop", std::nullopt, std::nullopt);
       },
       "回到进行中的专项训练", "检测到未结束的专项训练,先答完本题或点「退出练习」"},
      {"a match after a drill",
       [](AppState& a) {
         start_drill_session(a, "flop", std::nullopt, std::nullopt);
         start_table_game(a, 6);
       },
       "回到进行中的对局", "检测到未结束的练习局,先打完这一节"},
  };
  // The diagnosis has enough decisions to name a weakness, so each case also shows that a running
  // session hides it, and the last check shows it coming back once the session is stopped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.start(app);
    const FallbackButton b = fallback_button(app);
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.note, c.note);
    EXPECT_EQ(b.click, FallbackClick::ReturnToTable);
    stop_session(app);
    // stop_session leaves app.drill in place, so it is cleared by hand before the next case.
    app.drill.reset();
    EXPECT_EQ(fallback_button(app).text, "今天练:转牌 过度跟注");
  }
  // A drill whose session is gone no longer holds the card.
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  stop_session(app);
  ASSERT_TRUE(app.drill);
  EXPECT_EQ(fallback_button(app).click, FallbackClick::StartRule);
}

// The note names only the way out that the drill's screen shows at that step.
TEST_F(HomePage, RunningDrillNoteNamesAButtonOnScreen) {
  const std::string exit = "检测到未结束的专项训练,先答完本题或点「退出练习」";
  const std::string end = "检测到未结束的专项训练,先答完本题或点「结束练习」";
  const std::string none = "检测到未结束的专项训练,先答完本题";
  // The view column is the screen that drills_view must pick for the state: a scene, or nothing at
  // all yet, gives the drill table, while legal actions without a scene stay in the library's
  // panel. The note may quote only a button that this screen has.
  const struct {
    const char* name;
    bool scene, legal, graded;
    shell::DrillsView view;
    const std::string& note;
  } cases[] = {
      // The drill table: its header's 「退出练习」 at every step.
      {"waiting for the first question", false, false, false, shell::DrillsView::DrillTable, exit},
      {"a scene, dealt", true, false, false, shell::DrillsView::DrillTable, exit},
      {"a scene, the player's turn", true, true, false, shell::DrillsView::DrillTable, exit},
      {"a scene, graded", true, true, true, shell::DrillsView::DrillTable, exit},
      {"a scene, graded without a turn", true, false, true, shell::DrillsView::DrillTable, exit},
      // The question panel: no way out before the grade, 「结束练习」 after it.
      {"actions without a scene", false, true, false, shell::DrillsView::Library, none},
      {"actions without a scene, graded", false, true, true, shell::DrillsView::Library, end},
  };
  start_drill_session(app, "flop", std::nullopt, std::nullopt);
  // The loop below dereferences app.drill, so the case has to stop here if the drill did not
  // start.
  ASSERT_TRUE(app.session && app.drill);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fields are set directly on the app's own drill and no events are applied, so each row
    // sets all three and inherits nothing from the row before.
    DrillState& d = *app.drill;
    d.scene = c.scene ? std::optional<proto::DrillScene>(proto::DrillScene{}) : std::nullopt;
    d.legal = c.legal ? std::optional<proto::LegalSet>(proto::LegalSet{}) : std::nullopt;
    d.graded = c.graded;
    ASSERT_EQ(shell::drills_view(app.drill), c.view);  // the screen the player sees
    EXPECT_EQ(running_drill_note(d), c.note);
    const FallbackButton b = fallback_button(app);
    EXPECT_EQ(b.text, "回到进行中的专项训练");
    EXPECT_EQ(b.note, c.note);
  }
}

// A halted session held: the card and every start button name it as halted,
// with the halt's short text, and lead back to it; a drill also when its
// question was graded before it halted.
TEST_F(HomePage, AHaltedSessionIsNamedAsHalted) {
  using Refused = SessionEvent::ServerError::Refused;
  app.me = api::MeProfile{"u1", std::nullopt, std::nullopt};
  // The two halts differ in the note. A refused resume says that the match or the drill was
  // interrupted, so it depends on the kind of session; giving up says that the connection was, the
  // same for both.
  const auto refused_resume = SessionEvent{SessionEvent::ServerError{"match_not_found", "对局已不存在", Refused::Resume}};
  const auto gave_up = SessionEvent{SessionEvent::Fatal{"连接超时", std::nullopt}};
  const struct {
    const char* what;
    bool drill;
    bool graded;
    SessionEvent halt;
    const char* text;
    const char* note;
  } cases[] = {
      {"a match whose resume was refused", false, false, refused_resume, "回到中断的对局", "对局已中断"},
      {"a match that gave up", false, false, gave_up, "回到中断的对局", "连接已中断"},
      {"a drill whose resume was refused", true, false, refused_resume, "回到中断的专项训练", "练习已中断"},
      {"a drill that gave up", true, false, gave_up, "回到中断的专项训练", "连接已中断"},
      {"a graded drill whose resume was refused", true, true, refused_resume, "回到中断的专项训练", "练习已中断"},
      {"a graded drill that gave up", true, true, gave_up, "回到中断的专项训练", "连接已中断"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.drill) {
      start_drill_session(app, "river", std::nullopt, std::nullopt);
    } else {
      start_table_game(app, 6);
    }
    // The grade is applied before the halt, because a graded drill must still count as interrupted
    // afterwards.
    if (c.graded) apply_session_event(app, feedback("green", 0.0, 0.9f));
    // A running session is not a halted one, so no text is given until the halt event arrives.
    EXPECT_EQ(halted_session_button(app), std::nullopt);
    apply_session_event(app, c.halt);
    ASSERT_TRUE(app.halt);
    EXPECT_EQ(halted_session_button(app), std::optional<std::string_view>(c.text));
    const FallbackButton b = fallback_button(app);
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.note, c.note);
    EXPECT_EQ(b.click, FallbackClick::ReturnToTable);
    app.page = shell::Page::home();
    // spawned keeps growing over the cases, so the number is taken here and compared after both
    // start functions have been pressed.
    const size_t sessions = spawned.size();
    start_or_return_to_table(app);
    EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
    start_home_drill(app, "flop");
    EXPECT_EQ(spawned.size(), sessions);  // nothing new was started
    // Pressing the buttons must not clear the halt either; it lasts until stop_session below,
    // after which the button text is gone again.
    EXPECT_TRUE(app.halt);
    stop_session(app);
    app.drill.reset();
    EXPECT_EQ(halted_session_button(app), std::nullopt);
  }
}

TEST_F(HomePage, HeadsUpAndDrillButton) {
  app.config.table_seats = 2;
  start_or_return_to_table(app);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].start, session::SessionStart::match(2));
  // While the match runs the drill button only goes back to the table.
  app.page = shell::Page::home();
  start_home_drill(app, "turn");
  EXPECT_EQ(spawned.size(), 1u);
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Table));
  EXPECT_TRUE(app.session);
  EXPECT_FALSE(app.drill);
  EXPECT_TRUE(commands_of(0).empty());  // neither stopped nor ended
  // Once no session runs it starts the drill.
  finish_session(app);
  start_home_drill(app, "turn");
  ASSERT_EQ(spawned.size(), 2u);
  EXPECT_EQ(spawned[1].start, session::SessionStart::drill("turn", std::nullopt));
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Drills));
  ASSERT_TRUE(app.drill);
  EXPECT_EQ(app.drill->street, "turn");
}

}  // namespace
}  // namespace app::practice
