#include "app/shell/nav.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "shell_pages_support.h"

namespace app::shell {
namespace {

using api::ApiOp;
using Ops = std::vector<ApiOp>;

class Nav : public testing::ShellState {
 protected:
  void give_session() {
    auto [tx, rx] = util::make_channel<session::SessionCommand>();
    auto [etx, erx] = util::make_channel<proto::SessionEvent>();
    app.session = SessionHandle{std::move(tx), std::move(erx)};
  }
};

TEST_F(Nav, EightEntriesWithoutASessionAndTheTableFirstWithOne) {
  std::vector<NavItem> items = nav_items(app);
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[0].title, "训练中心");
  EXPECT_EQ(items[4].title, "复盘中心");
  EXPECT_EQ(items[4].target, Page::of(PageKind::Review));
  EXPECT_EQ(items[4].subtitle, "回看打过的局 · 真实手牌导入");

  give_session();
  items = nav_items(app);
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[0].icon, "table");
  EXPECT_FALSE(items[0].section.has_value());
  EXPECT_EQ(items[1].section, std::optional<std::string_view>("练"));
}

// "复盘中心" opens the summary of the last match only while another session
// runs and a summary is held; otherwise the review centre, whose import
// panel can always be reached.
TEST_F(Nav, TheReviewEntryByTheSessionAndTheSummaryHeld) {
  const struct {
    bool session, summary;
    PageKind target;
    const char* subtitle;
  } cases[] = {
      {false, false, PageKind::Review, "回看打过的局 · 真实手牌导入"},
      {false, true, PageKind::Review, "回看打过的局 · 真实手牌导入"},
      {true, false, PageKind::Review, "回看打过的局 · 真实手牌导入"},
      {true, true, PageKind::Summary, "上一局小结 · 真实手牌导入"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "session " << c.session << ", summary " << c.summary);
    app.session.reset();
    if (c.session) give_session();
    app.summary.reset();
    if (c.summary) app.summary = game::SessionSummary{};
    const std::vector<NavItem> items = nav_items(app);
    const NavItem& review = items[c.session ? 5 : 4];
    ASSERT_EQ(review.title, "复盘中心");
    EXPECT_EQ(review.target, Page::of(c.target));
    EXPECT_EQ(review.subtitle, c.subtitle);
    app.page = Page::home();
    choose_nav_target(app, review.target);
    EXPECT_EQ(app.page, Page::of(c.target));
  }
}

TEST_F(Nav, TableSubtitlesAndTheAlert) {
  game::TableModel t;
  EXPECT_EQ(table_entry_subtitle(t), "对局进行中");
  t.hand_no = 4;
  EXPECT_EQ(table_entry_subtitle(t), "对局进行中 · 第 4 手");
  t.hand_result = game::HandResult{};
  EXPECT_EQ(table_entry_subtitle(t), "本手已结算 · 点击继续");
  t.legal = proto::LegalSet{};
  EXPECT_EQ(table_entry_subtitle(t), "轮到你行动");

  give_session();
  app.table = t;
  app.page = Page::home();
  EXPECT_TRUE(nav_items(app)[0].alert);
  app.page = Page::of(PageKind::Table);
  EXPECT_FALSE(nav_items(app)[0].alert);
}

// While a drill runs the entry leads to the drill (the table page falls back
// to it), so its subtitle and alert come from the drill, never from the table
// model of an earlier match.
TEST_F(Nav, TheTableEntrySpeaksForARunningDrill) {
  give_session();
  app.table.hand_no = 1;
  app.table.legal = proto::LegalSet{};  // left over from the earlier match
  app.table.to_act = 0;
  app.drill = practice::DrillState{};
  app.drill->street = "turn";
  const struct {
    const char* name;
    std::function<void(practice::DrillState&)> edit;
    const char* subtitle;
    bool awaits;
  } cases[] = {
      {"waiting for the question", [](practice::DrillState&) {}, "服务端排题中…", false},
      {"a scene, no actions yet", [](practice::DrillState& d) { d.scene = proto::DrillScene{}; }, "服务端排题中…", false},
      {"offered", [](practice::DrillState& d) { d.legal = proto::LegalSet{}; }, "轮到你行动", true},
      {"answered", [](practice::DrillState& d) {
         d.legal = proto::LegalSet{};
         d.answer = "Call";
       }, "转牌 决策题", false},
      {"graded", [](practice::DrillState& d) {
         d.legal = proto::LegalSet{};
         d.answer = "Call";
         d.graded = true;
       }, "转牌 决策题", false},
      {"graded without a turn", [](practice::DrillState& d) { d.graded = true; }, "转牌 决策题", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    practice::DrillState d;
    d.street = "turn";
    c.edit(d);
    app.drill = d;
    EXPECT_EQ(drill_entry_subtitle(d), c.subtitle);
    for (PageKind page : {PageKind::Home, PageKind::Drills, PageKind::Table, PageKind::Charts}) {
      app.page = Page::of(page);
      const NavItem item = nav_items(app)[0];
      EXPECT_EQ(item.target, Page::of(PageKind::Table));
      EXPECT_EQ(item.subtitle, c.subtitle);
      // The alert shows off the drill (the table page is the drill's too).
      EXPECT_EQ(item.alert, c.awaits && page != PageKind::Drills && page != PageKind::Table) << static_cast<int>(page);
    }
  }
}

TEST_F(Nav, CurrentEntry) {
  const NavItem summary{Page::of(PageKind::Summary), "我", "history", "复盘中心", "", false};
  const NavItem review{Page::of(PageKind::Review), "我", "history", "复盘中心", "", false};
  EXPECT_TRUE(nav_item_is_current(summary, Page::decision(2)));
  EXPECT_FALSE(nav_item_is_current(review, Page::decision(2)));
  EXPECT_TRUE(nav_item_is_current(review, Page::of(PageKind::Review)));
  EXPECT_FALSE(nav_item_is_current(review, Page::home()));
}

// Without a session: connected only while a login and a profile are held,
// the latest reply came from the service and no refusal of the login is
// outstanding; while no login is held, the line says how the guest login
// stands.
TEST_F(Nav, ConnectionLineWithoutASession) {
  const auto login = [](AppState& a) { a.config.token = config::TokenSave{"t", "guest", "u1", std::nullopt}; };
  const auto profile = [](AppState& a) { a.me = api::MeProfile{"u1", std::nullopt, std::nullopt}; };
  const struct {
    const char* name;
    std::function<void(AppState&)> set;
    std::string_view text;
    Rgba dot;
  } cases[] = {
      {"nothing held", [](AppState&) {}, "未连接服务端", palette::kRed},
      {"a login, no profile", login, "未连接服务端", palette::kRed},
      {"a login and a profile", [&](AppState& a) { login(a); profile(a); }, "服务端已连接", palette::kGreen},
      {"the service not reached",
       [&](AppState& a) {
         login(a);
         profile(a);
         a.service_unreachable = true;
       },
       "无法连接服务端", palette::kRed},
      {"a renewal's guest login under way", [&](AppState& a) { profile(a); a.in_flight.insert(ApiOp::Guest); },
       "正在登录服务端…", palette::kAmber},
      {"the guest login failed",
       [&](AppState& a) {
         profile(a);
         note_failure(a.pacing, ApiOp::Guest, a.now());
       },
       "登录失败,稍后自动重试", palette::kRed},
      {"the login refused, its renewal under way",
       [&](AppState& a) {
         profile(a);
         a.login_refused = a.pacing.logins;
         a.in_flight.insert(ApiOp::Guest);
       },
       "登录已失效,正在重新登录…", palette::kAmber},
      {"the login refused, held back by the renewals' spacing",
       [&](AppState& a) {
         login(a);
         profile(a);
         a.login_refused = a.pacing.logins;
       },
       "登录已失效,正在重新登录…", palette::kAmber},
      {"a new login stored, none of its requests through yet",
       [&](AppState& a) {
         login(a);
         profile(a);
         a.login_refused = a.pacing.logins;
         note_new_login(a.pacing);
       },
       "登录已失效,正在重新登录…", palette::kAmber},
      {"a hosted login refused without a refresh token",
       [&](AppState& a) {
         a.config.token = config::TokenSave{"t", "supabase", "u1", std::nullopt};
         profile(a);
         a.login_refused = a.pacing.logins;
       },
       "登录已失效,请在「我的」页重新登录", palette::kRed},
      {"a hosted login refused, its reissue failed",
       [&](AppState& a) {
         a.config.token = config::TokenSave{"t", "supabase", "u1", std::string("r1")};
         profile(a);
         a.login_refused = a.pacing.logins;
         note_sent(a.pacing, ApiOp::Reissue);
         note_failure(a.pacing, ApiOp::Reissue, a.now());
       },
       "登录已失效,请在「我的」页重新登录", palette::kRed},
      {"a hosted login refused, its reissue under way",
       [&](AppState& a) {
         a.config.token = config::TokenSave{"t", "supabase", "u1", std::string("r1")};
         profile(a);
         a.login_refused = a.pacing.logins;
       },
       "登录已失效,正在重新登录…", palette::kAmber},
      {"the guest login timed out",
       [&](AppState& a) {
         profile(a);
         note_failure(a.pacing, ApiOp::Guest, a.now());
         a.service_unreachable = true;
       },
       "无法连接服务端", palette::kRed},
  };
  for (const auto& c : cases) {
    reset(false);
    c.set(app);
    EXPECT_EQ(connection_line(app).text, c.text) << c.name;
    EXPECT_EQ(connection_line(app).dot, c.dot) << c.name;
  }
}

TEST_F(Nav, ConnectionLineOfASession) {
  give_session();
  app.service_unreachable = true;  // the REST side's state is not the session's
  EXPECT_EQ(connection_line(app).text, "建立连接…");
  EXPECT_EQ(connection_line(app).dot, palette::kAmber);
  const struct {
    ConnState state;
    const char* text;
    Rgba dot;
  } cases[] = {
      {ConnState::Connecting, "连接服务端…", palette::kAmber}, {ConnState::Connected, "对局连接正常", palette::kGreen},
      {ConnState::Resumed, "对局连接正常", palette::kGreen},   {ConnState::Reconnecting, "断线重连中…", palette::kAmber},
      {ConnState::Closed, "连接已关闭", palette::kDim},
  };
  for (const auto& c : cases) {
    app.conn_state = c.state;
    EXPECT_EQ(connection_line(app).text, c.text);
    EXPECT_EQ(connection_line(app).dot, c.dot);
  }
}

TEST_F(Nav, MetricsKeepTheBottomBlockInside) {
  const float block = 10 + 11 + 4 + 11;
  auto total = [&](const NavMetrics& m, size_t rows, size_t sections) {
    return m.top_gap + static_cast<float>(sections) * m.section + static_cast<float>(rows) * m.row + m.block_gap +
           block;
  };
  // The default window, with or without a session: the drawn measures.
  for (size_t rows : {8u, 9u}) {
    const NavMetrics m = nav_metrics(680, rows, 3, block);
    EXPECT_EQ(m.top_gap, 14);
    EXPECT_EQ(m.section, 22);
    EXPECT_EQ(m.row, 54);
    EXPECT_EQ(m.block_gap, 20);
  }
  // The smallest window without a session still fits as drawn.
  EXPECT_EQ(nav_metrics(600, 8, 3, block).row, 54);
  // With a session it is 28 px short: the gaps give way, then the headers.
  const NavMetrics m = nav_metrics(600, 9, 3, block);
  EXPECT_EQ(m.block_gap, 8);
  EXPECT_EQ(m.top_gap, 8);
  EXPECT_LT(m.section, 22);
  EXPECT_GE(m.section, 14);
  EXPECT_EQ(m.row, 54);
  EXPECT_FLOAT_EQ(total(m, 9, 3), 600);
  // Shorter still: the rows too, down to their floor.
  const NavMetrics tiny = nav_metrics(300, 9, 3, block);
  EXPECT_EQ(tiny.section, 14);
  EXPECT_EQ(tiny.row, 44);

  // Section headers: above the first entry of each section only; the
  // table's entry has none.
  give_session();
  std::vector<NavItem> items = nav_items(app);
  size_t headers = 0;
  for (size_t i = 0; i < items.size(); ++i) headers += nav_starts_section(items, i) ? 1 : 0;
  EXPECT_EQ(headers, 3u);
  EXPECT_FALSE(nav_starts_section(items, 0));
  EXPECT_TRUE(nav_starts_section(items, 1));
  EXPECT_FALSE(nav_starts_section(items, 2));
  EXPECT_FALSE(nav_starts_section(items, items.size()));
}

TEST_F(Nav, DescribeItem) { EXPECT_EQ(describe_nav_item("我的"), "导航:我的"); }

TEST_F(Nav, PageChangeClearsTheFocusLabelAndStartsTheRequests) {
  reset(true);
  app.chart.focus = charts::ChartFocus{"AKs", 0, 1, std::string("A♠K♠ · AKs")};
  choose_nav_target(app, Page::home());  // already current: nothing
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(app.chart.focus->label.has_value());

  choose_nav_target(app, Page::of(PageKind::Insights));
  EXPECT_EQ(app.page, Page::of(PageKind::Insights));
  ASSERT_TRUE(app.chart.focus);
  EXPECT_FALSE(app.chart.focus->label.has_value());
  EXPECT_EQ(app.chart.focus->class_name, "AKs");
  EXPECT_EQ(started, (Ops{ApiOp::PreflopStats, ApiOp::LeakTrend, ApiOp::Heatmap, ApiOp::Rating, ApiOp::Overview,
                          ApiOp::LeakMap, ApiOp::RatingHistory, ApiOp::RatingBenchmark, ApiOp::ProgressWeekly}));

  started.clear();
  choose_nav_target(app, Page::home());
  // Overview is still pending: only the two direct requests start.
  EXPECT_EQ(started, (Ops{ApiOp::Diagnosis, ApiOp::Today}));
  choose_nav_target(app, Page::of(PageKind::Account));
  choose_nav_target(app, Page::home());  // Diagnosis and Today pending: started once
  EXPECT_EQ(started, (Ops{ApiOp::Diagnosis, ApiOp::Today, ApiOp::Me}));
}

TEST_F(Nav, WithoutALoginPagesOpenButNothingIsMarked) {
  choose_nav_target(app, Page::of(PageKind::Insights));
  choose_nav_target(app, Page::home());
  EXPECT_EQ(app.page, Page::home());
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(app.in_flight.empty());
}

TEST(PageKey, KeysTellPagesApartExactlyAsEqualityDoes) {
  // Each page keeps what the window stores for it (its scroll position)
  // under its key: two pages share one only when they are the same page.
  std::vector<Page> pages;
  for (uint8_t k = 0; k <= static_cast<uint8_t>(PageKind::Progress); ++k) pages.push_back(Page::of(static_cast<PageKind>(k)));
  for (uint64_t i : {0u, 1u, 2u, 15u, 16u, 17u, 300u}) pages.push_back(Page::decision(i));
  pages.push_back(Page{PageKind::Summary, 7});  // an index means nothing off the decision page
  for (const Page& a : pages) {
    for (const Page& b : pages) {
      EXPECT_EQ(a.key() == b.key(), a == b) << static_cast<int>(a.kind) << "/" << a.decision_index << " vs "
                                            << static_cast<int>(b.kind) << "/" << b.decision_index;
    }
  }
}

}  // namespace
}  // namespace app::shell
