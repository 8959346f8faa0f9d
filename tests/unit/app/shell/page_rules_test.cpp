#include "app/shell/page_rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "app/review/saved_sessions.h"
#include "app/layout.h"
#include "app/shell/tier_label.h"
#include "app/insights/insights.h"
#include "app/practice/drills.h"
#include "app/practice/home.h"
#include "app/practice/session_control.h"
#include "app/practice/table_keys.h"
#include "app/shell/dialogs.h"
#include "app/shell/nav.h"
#include "game/saved_session.h"
#include "shell_pages_support.h"
#include "unit/app/session_test_support.h"
#include "util/file.h"

namespace app::shell {
namespace {

using api::ApiOp;
using Ops = std::vector<ApiOp>;

TEST(PageRules, GreetingByTimeOfDayAtUtcPlus8) {
  const struct {
    int64_t unix_seconds;
    const char* greeting;
  } cases[] = {
      {23 * 3600 + 30 * 60, "早上好"},  // 07:30 at UTC+8
      {17 * 3600, "夜深了"},            // 01:00
      {22 * 3600 - 1, "夜深了"},        // 05:59:59
      {22 * 3600, "早上好"},            // 06:00
      {4 * 3600, "下午好"},             // 12:00
      {10 * 3600, "晚上好"},            // 18:00
      {-5, "早上好"},                   // before 1970
  };
  for (const auto& c : cases) EXPECT_EQ(greeting_for_unix_seconds(c.unix_seconds), c.greeting) << c.unix_seconds;
}

TEST(PageRules, ResultTexts) {
  EXPECT_EQ(result_bb_text(3.0), "+3bb");
  EXPECT_EQ(result_bb_text(-2.5), "-2.5bb");
  EXPECT_EQ(result_bb_text(0.0), "+0bb");
  EXPECT_EQ(result_bb_text(-0.0), "+0bb");
  EXPECT_EQ(result_bb_text(std::nullopt), "—");
  game::HandRec h;
  h.hand_no = 7;
  h.pos = "BTN";
  h.pot_bb = 12.5;
  h.result_bb = -4.0;
  EXPECT_EQ(decision_title(h), "手牌 #7");
  EXPECT_EQ(decision_subtitle(h), "BTN位 · 终池 12.5bb · 结果 -4bb");
  h.pos.clear();  // not known: left out
  EXPECT_EQ(decision_subtitle(h), "终池 12.5bb · 结果 -4bb");
  h.pos = "BTN";
  EXPECT_EQ(decision_street_index(5, h), 0u);
  h.streets.resize(3);
  EXPECT_EQ(decision_street_index(5, h), 2u);
  EXPECT_EQ(decision_street_index(1, h), 1u);
}

TEST(PageRules, PageColumnWidths) {
  const struct {
    float available, width, margin;
  } cases[] = {{300, 248, 26}, {2000, 1120, 440}, {200, 240, 26}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(page_column(c.available).width, c.width);
    EXPECT_FLOAT_EQ(page_column(c.available).margin, c.margin);
  }
}

TEST(PageRules, TierLabels) {
  const struct {
    std::optional<std::string> level;
    const char* label;
    const char* badge;
  } cases[] = {
      {"new", "青铜 III · 初始评级", "青铜 III"},
      {"some", "白银 III · 初始评级", "白银 III"},
      {"reg", "黄金 III · 初始评级", "黄金 III"},
      {"pro", "未评级 · 对局后由服务端校准", "未评级"},
      {std::nullopt, "未评级 · 对局后由服务端校准", "未评级"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tier_label_for_level(c.level).text, c.label);
    EXPECT_EQ(tier_badge_text(tier_label_for_level(c.level).text), c.badge);
  }
  EXPECT_EQ(tier_label_for_level(std::string("new")).colour, rgb(205, 139, 79));
}

TEST(PageRules, DrillsView) {
  EXPECT_EQ(drills_view(std::nullopt), DrillsView::Library);
  practice::DrillState d;
  EXPECT_EQ(drills_view(d), DrillsView::DrillTable);  // waiting for the first question
  d.legal = proto::LegalSet{};
  EXPECT_EQ(drills_view(d), DrillsView::Library);  // a question without a scene
  d.scene = proto::DrillScene{};
  EXPECT_EQ(drills_view(d), DrillsView::DrillTable);
}

class PageState : public testing::ShellState {};

TEST_F(PageState, FallbacksTakeEffectAtOnce) {
  app.page = Page::of(PageKind::Summary);
  EXPECT_TRUE(fall_back_from_summary(app));
  EXPECT_EQ(app.page, Page::home());
  app.summary = game::SessionSummary{};
  app.page = Page::of(PageKind::Summary);
  EXPECT_FALSE(fall_back_from_summary(app));

  app.hand_log.resize(3);
  app.page = Page::decision(2);
  EXPECT_FALSE(fall_back_from_decision(app));
  app.page = Page::decision(3);
  EXPECT_TRUE(fall_back_from_decision(app));
  EXPECT_EQ(app.page, Page::of(PageKind::Review));
}

// Two matches: the summary holds the first (three hands), the table plays the
// second (five hands). Each page reads its own match's hands, and a decision
// reads the table's only when the table's "复盘本手" opened it.
game::HandRec played(uint32_t no, proto::CardCode first, proto::CardCode second, double result) {
  game::HandRec h;
  h.hand_no = no;
  h.hole = {first, second};
  h.result_bb = result;
  return h;
}

class TwoMatches : public PageState {
 protected:
  void SetUp() override {
    PageState::SetUp();
    summary_hands = {played(1, 1, 9, -1.5), played(2, 2, 10, 3), played(3, 3, 11, 0)};
    table_hands = {played(1, 40, 48, -0.5), played(2, 41, 49, 1), played(3, 42, 50, 2), played(4, 43, 51, -1),
                   played(5, 44, 52, 4)};
    app.summary = game::SessionSummary{};
    app.hand_log = summary_hands;
    app.table.hands = table_hands;
  }
  std::vector<game::HandRec> summary_hands, table_hands;
};

TEST_F(TwoMatches, EachPageReadsItsOwnMatchsHands) {
  const struct {
    const char* name;
    Page page;
    bool from_table;
    bool table;  // reads the table's hands, else the summary's
  } cases[] = {
      {"summary", Page::of(PageKind::Summary), false, false},
      {"summary, the flag left set", Page::of(PageKind::Summary), true, false},
      {"review centre", Page::of(PageKind::Review), false, false},
      {"review centre, the flag left set", Page::of(PageKind::Review), true, false},
      {"decision from the summary", Page::decision(1), false, false},
      {"decision from 复盘本手", Page::decision(1), true, true},
      {"table", Page::of(PageKind::Table), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.decision_from_table = c.from_table;
    app.page = c.page;
    EXPECT_EQ(page_hands(app, c.page), c.table ? table_hands : summary_hands);
    if (c.page.is(PageKind::Decision)) {
      const game::HandRec* shown = decision_hand(app);
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(*shown, c.table ? table_hands[1] : summary_hands[1]);
    } else {
      EXPECT_EQ(decision_hand(app), nullptr);
    }
  }
}

TEST_F(TwoMatches, ADecisionPastItsOwnListFallsBackToTheReviewCentre) {
  // Hand #4 is in the running match only.
  app.page = Page::decision(3);
  app.decision_from_table = true;
  EXPECT_FALSE(fall_back_from_decision(app));
  EXPECT_EQ(*decision_hand(app), table_hands[3]);
  app.decision_from_table = false;
  EXPECT_EQ(decision_hand(app), nullptr);
  EXPECT_TRUE(fall_back_from_decision(app));
  EXPECT_EQ(app.page, Page::of(PageKind::Review));
}

TEST_F(TwoMatches, SummaryRowsOpenTheSummarysHandAndGoBackToTheReviewCentre) {
  app.decision_from_table = true;  // left from an earlier "复盘本手"
  app.page = Page::of(PageKind::Summary);
  open_summary_decision(app, 2);
  EXPECT_EQ(app.page, Page::decision(2));
  EXPECT_FALSE(app.decision_from_table);
  EXPECT_EQ(*decision_hand(app), summary_hands[2]);
  decision_back(app);
  EXPECT_EQ(app.page, Page::of(PageKind::Review));
}

TEST_F(TwoMatches, BackFromADecisionTheTableOpened) {
  const struct {
    bool from_table, ended;
    PageKind back_to;
    bool flag_after;
  } cases[] = {
      {true, false, PageKind::Table, false},
      {true, true, PageKind::Review, true},
      {false, false, PageKind::Review, false},
      {false, true, PageKind::Review, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from table " << c.from_table << ", ended " << c.ended);
    app.decision_from_table = c.from_table;
    app.table.ended = c.ended;
    app.page = Page::decision(0);
    decision_back(app);
    EXPECT_EQ(app.page, Page::of(c.back_to));
    EXPECT_EQ(app.decision_from_table, c.flag_after);
  }
}

TEST_F(PageState, HomeAndInsightsRequests) {
  home_page_requests(app);  // no login
  EXPECT_TRUE(started.empty());
  reset(true);
  home_page_requests(app);
  // No profile yet: no overview (the frame step asks for the profile).
  const Ops home = {ApiOp::Today, ApiOp::Diagnosis};
  EXPECT_EQ(started, home);
  home_page_requests(app);
  EXPECT_EQ(started, home);
  insights_page_requests(app);
  EXPECT_EQ(started, home);  // nothing without a profile
  app.me = api::MeProfile{"u", std::nullopt, std::nullopt};
  insights_page_requests(app);
  EXPECT_EQ(started, (Ops{ApiOp::Today, ApiOp::Diagnosis, ApiOp::Overview, ApiOp::Heatmap, ApiOp::Rating,
                          ApiOp::PreflopStats, ApiOp::LeakTrend, ApiOp::LeakMap, ApiOp::RatingHistory,
                          ApiOp::RatingBenchmark, ApiOp::ProgressWeekly}));
}

game::SavedSession saved_with_hands(uint64_t at, size_t hands) {
  game::SavedSession s;
  s.saved_at = at;
  s.hand_log.resize(hands);
  for (size_t i = 0; i < hands; ++i) s.hand_log[i].hand_no = static_cast<uint32_t>(i + 1);
  return s;
}

TEST_F(PageState, ReviewLoadsTheNewestReadableSession) {
  EXPECT_FALSE(load_newest_saved_session(app));  // no folder
  ASSERT_TRUE(review::save_session_file(sessions(), saved_with_hands(100, 2)));
  ASSERT_TRUE(review::save_session_file(sessions(), saved_with_hands(200, 3)));
  // The greatest name is corrupt: the next one wins.
  ASSERT_TRUE(util::write_file_atomic(sessions() / "session-300.json", "{broken"));
  EXPECT_TRUE(load_newest_saved_session(app));
  ASSERT_TRUE(app.summary);
  EXPECT_EQ(app.hand_log, saved_with_hands(200, 3).hand_log);
  EXPECT_TRUE(app.table.hands.empty());  // the table's records are the table's match's only
  EXPECT_FALSE(load_newest_saved_session(app));  // a summary is held
}

// The folder is read when the review centre opens, not in every frame: a file
// that appears while the page stays open is only seen once it opens again.
TEST_F(PageState, ReviewScansTheFolderWhenItOpensNotEveryFrame) {
  std::filesystem::create_directories(sessions());  // empty
  app.page = Page::of(PageKind::Review);
  EXPECT_FALSE(load_saved_session_when_due(app));  // opened: read, nothing there
  ASSERT_TRUE(review::save_session_file(sessions(), saved_with_hands(100, 2)));
  for (int frame = 0; frame < 20; ++frame) EXPECT_FALSE(load_saved_session_when_due(app)) << frame;
  EXPECT_FALSE(app.summary);

  app.page = Page::home();
  EXPECT_FALSE(load_saved_session_when_due(app));
  EXPECT_FALSE(app.summary);  // other pages never load
  app.page = Page::of(PageKind::Review);
  EXPECT_TRUE(load_saved_session_when_due(app));
  EXPECT_EQ(app.hand_log.size(), 2u);
  EXPECT_TRUE(app.table.hands.empty());
}

// The first match after a start: "复盘中心" opens the review centre, which
// loads the newest saved session beside the running match. The summary's
// pages then read the loaded hands; the table keeps its own.
TEST_F(PageState, ReviewLoadsASavedSessionBesideARunningMatch) {
  ASSERT_TRUE(review::save_session_file(sessions(), saved_with_hands(100, 2)));
  auto [tx, rx] = util::make_channel<session::SessionCommand>();
  auto [etx, erx] = util::make_channel<proto::SessionEvent>();
  app.session = SessionHandle{std::move(tx), std::move(erx)};
  game::HandRec running;
  running.hand_no = 1;
  running.hole = {40, 48};
  app.table.hands = {running};
  choose_nav_target(app, nav_items(app)[5].target);  // "复盘中心"
  ASSERT_EQ(app.page, Page::of(PageKind::Review));
  EXPECT_TRUE(load_saved_session_when_due(app));
  ASSERT_TRUE(app.summary);
  EXPECT_EQ(app.hand_log, saved_with_hands(100, 2).hand_log);
  EXPECT_EQ(app.table.hands, std::vector<game::HandRec>{running});
  open_summary_decision(app, 0);
  EXPECT_EQ(*decision_hand(app), saved_with_hands(100, 2).hand_log[0]);
}

// A match ended with its turn on offer, then a drill: every way to the table
// page opens the drill, and nothing of the drill brings the dead table back.
using namespace std::chrono_literals;

class DrillAfterMatch : public app::testing::SessionHarness {
 protected:
  void SetUp() override {
    SessionHarness::SetUp();
    start_match_on_players_turn(6, app::testing::legal_set(true, std::nullopt));
    ASSERT_TRUE(app.table.legal);
    ASSERT_EQ(app.table.to_act, 0);
    confirm_end_practice(app);  // "结束并看小结"
    ASSERT_TRUE(app.table.ended);
    app.page = Page::of(PageKind::Drills);
    practice::start_library_drill(app, "flop", std::nullopt, std::nullopt);
    ASSERT_TRUE(app.drill && app.session);
  }
  // What the page dispatch does with page Table before drawing it.
  void dispatch() {
    if (app.page.is(PageKind::Table)) fall_back_from_table(app);
  }
};

TEST_F(DrillAfterMatch, EveryWayToTheTableOpensTheDrill) {
  // Ending the match left no turn anywhere on its table.
  EXPECT_FALSE(app.table.legal);
  EXPECT_EQ(app.table.to_act, -1);
  EXPECT_FALSE(app.turn_started);
  const struct {
    const char* name;
    PageKind from;
    std::function<void(AppState&)> go;
  } paths[] = {
      {"the navigation's 回到牌桌", PageKind::Home, [](AppState& a) { choose_nav_target(a, nav_items(a).at(0).target); }},
      {"the training centre's start button", PageKind::Home, [](AppState& a) { practice::start_or_return_to_table(a); }},
      {"the training centre's drill card", PageKind::Home, [](AppState& a) { practice::start_home_drill(a, "river"); }},
      {"the fallback form's 回到进行中的对局", PageKind::Home,
       [](AppState& a) {
         ASSERT_EQ(practice::fallback_button(a).click, practice::FallbackClick::ReturnToTable);
         practice::return_to_running_session(a);
       }},
      {"a course scenario's 开始", PageKind::Drills,
       [](AppState& a) { practice::start_library_drill(a, "turn", std::string("t1"), std::string("转牌")); }},
      {"the review centre's 去开一节练习局", PageKind::Review, [](AppState& a) { practice::start_or_return_to_table(a); }},
      {"the insights page's 去打一局", PageKind::Insights, [](AppState& a) { insights::play_for_data(a); }},
      // The charts page's 返回牌桌 and a decision's 返回 set the page itself.
      {"a page set to Table", PageKind::Charts, [](AppState& a) { a.page = Page::of(PageKind::Table); }},
  };
  const practice::DrillState drill = *app.drill;
  const game::TableModel table = app.table;
  for (const auto& p : paths) {
    SCOPED_TRACE(p.name);
    app.page = Page::of(p.from);
    p.go(app);
    EXPECT_EQ(app.page, Page::of(PageKind::Table));
    dispatch();
    EXPECT_EQ(app.page, Page::of(PageKind::Drills));
    // The same drill on the same session; the ended table untouched.
    ASSERT_TRUE(app.drill);
    EXPECT_EQ(app.drill->street, drill.street);
    EXPECT_EQ(spawned.size(), 2u);
    EXPECT_TRUE(app.session);
    EXPECT_FALSE(app.table.legal);
    EXPECT_EQ(app.table.to_act, -1);
    EXPECT_EQ(app.table.decisions, table.decisions);
  }
  // Without a drill the table page stays.
  app.drill.reset();
  app.page = Page::of(PageKind::Table);
  EXPECT_FALSE(fall_back_from_table(app));
  EXPECT_EQ(app.page, Page::of(PageKind::Table));
}

// The drill's refusals only toast; the drill's turns never reach the table.
TEST_F(DrillAfterMatch, TheDrillLeavesTheEndedTableAlone) {
  using proto::SessionEvent;
  const proto::LegalSet offered = app::testing::legal_set(false, 40, proto::BetRange{80, 400}, 40);
  const std::string status = app.table.status;
  // Each refusal on its own: the one carrying a set must not offer it at the table.
  spawned.back().events.send(SessionEvent{SessionEvent::ActionRejected{"illegal_amount", offered}});
  frame();
  EXPECT_FALSE(app.table.legal);
  ASSERT_FALSE(app.toasts.empty());
  EXPECT_EQ(app.toasts.back().text, "动作被拒:illegal_amount");
  spawned.back().events.send(SessionEvent{SessionEvent::ActionRejected{"not_your_turn", std::nullopt}});
  frame();
  EXPECT_EQ(app.table.status, status);
  EXPECT_EQ(app.toasts.back().text, "动作未生效:当前不在你的行动回合");
  spawned.back().events.send(app::testing::your_turn(offered));
  frame();
  advance(1s);
  frame();
  EXPECT_FALSE(app.table.legal);
  EXPECT_EQ(app.table.to_act, -1);
  EXPECT_EQ(app.table.status, status);
  ASSERT_TRUE(app.drill && app.drill->legal);
  EXPECT_EQ(*app.drill->legal, offered);
  const NavItem entry = nav_items(app).at(0);
  EXPECT_EQ(entry.subtitle, "轮到你行动");
  // The table's keys do nothing while the drill runs.
  app.page = Page::of(PageKind::Table);
  app.table.legal = offered;
  practice::run_table_keys(app, true, false, false);
  EXPECT_EQ(app.table.decisions.size(), 0u);
  EXPECT_TRUE(commands_of(1).empty());
}

}  // namespace
}  // namespace app::shell
