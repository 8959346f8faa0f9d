/*
 * Derives the navigation panel from the application state: the entries with their subtitles and
 * alert marks, the heights that fit them into the panel, and the connection line. These are worked
 * out anew on each call from a const state; only choose_nav_target changes it, sending the
 * requests of the page chosen and then switching to it. While a session runs, a table entry leads
 * the list and takes its wording from a halt, the connection, the drill or the table, in that
 * order.
 */
#include "app/shell/nav.h"

#include "api/api_op.h"
#include "app/app_state.h"
#include "app/practice/session_halt.h"
#include "app/shell/api_triggers.h"
#include "app/shell/page_rules.h"
#include "app/shell/service_status.h"
#include "game/texts.h"
#include "util/text.h"

namespace app::shell {

using namespace palette;

// The first match wins: a pending decision hides a hand result still held, and hand number 0 means
// there is no number to show yet.
std::string table_entry_subtitle(const game::TableModel& table) {
  if (table.legal) return "轮到你行动";
  if (table.hand_result) return "本手已结算 · 点击继续";
  if (table.hand_no != 0) return util::fill("对局进行中 · 第 {} 手", table.hand_no);
  return "对局进行中";
}

bool drill_awaits_answer(const practice::DrillState& drill) {
  return drill.legal.has_value() && !drill.answer && !drill.graded;
}

std::string drill_entry_subtitle(const practice::DrillState& drill) {
  if (drill_awaits_answer(drill)) return "轮到你行动";
  // With neither a question to answer nor a grade, the next question is still on its way; a graded
  // one keeps its street label below.
  if (!drill.legal && !drill.graded) return "服务端排题中…";
  return util::fill("{} 决策题", game::street_label(drill.street));
}

namespace {

NavItem table_entry(const AppState& app) {
  // Having no section, this entry gets no heading, and the entry after it still starts its own.
  NavItem item{Page::of(PageKind::Table), std::nullopt, "table", "回到牌桌", {}, false};
  // A halt goes before everything else, so a decision left in the state raises no alert.
  // halt_shown must imply that halt is set, as it is dereferenced here.
  if (practice::halt_shown(app)) {
    // Nothing is waited for any more: the entry says why.
    item.subtitle = practice::halt_short_text(*app.halt, app.drill.has_value());
  } else if (practice::drill_awaits_connection(app)) {
    item.subtitle = connection_line(app).text;
  } else if (app.drill) {
    // The table page falls back to the drill, so the entry speaks for it.
    const bool on_drill = app.page.is(PageKind::Drills) || app.page.is(PageKind::Table);
    item.subtitle = drill_entry_subtitle(*app.drill);
    // The alert is for a player who is elsewhere: an unanswered question raises it on the charts
    // page, but not on the drills or table page.
    item.alert = drill_awaits_answer(*app.drill) && !on_drill;
  } else {
    item.subtitle = table_entry_subtitle(app.table);
    item.alert = app.table.legal.has_value() && !app.page.is(PageKind::Table);
  }
  return item;
}

}  // namespace

std::vector<NavItem> nav_items(const AppState& app) {
  const bool session = app.session.has_value();
  std::vector<NavItem> items;
  // Eight fixed entries and the table entry.
  items.reserve(9);
  if (session) items.push_back(table_entry(app));
  items.push_back(NavItem{Page::of(PageKind::Home), "练", "home", "训练中心", "今日处方 · 一键开局"});
  items.push_back(NavItem{Page::of(PageKind::Drills), "练", "target", "专项训练", "课程 · 弱点定向练题"});
  items.push_back(NavItem{Page::of(PageKind::Charts), "学", "grid", "范围表", "翻前标准答案与讲解"});
  items.push_back(NavItem{Page::of(PageKind::Solver), "学", "solver", "解算器工作台 ★", "自定义局面 · 矩阵视图"});
  // While a session runs the summary held is the last match that ended;
  // without one there is only the review centre to go to.
  const bool summary = session && app.summary;
  items.push_back(NavItem{Page::of(summary ? PageKind::Summary : PageKind::Review), "我", "history", "复盘中心",
                          summary ? "上一局小结 · 真实手牌导入" : "回看打过的局 · 真实手牌导入"});
  items.push_back(NavItem{Page::of(PageKind::Insights), "我", "chart", "数据洞察", "弱点全景与段位"});
  items.push_back(NavItem{Page::of(PageKind::Progress), "我", "trophy", "段位·进步", "升降理由 · 周报与对标"});
  items.push_back(NavItem{Page::of(PageKind::Account), "我", "user", "我的", "账号 · 设置"});
  return items;
}

bool nav_item_is_current(const NavItem& item, const Page& page) {
  if (item.target == page) return true;
  // The decision page has no entry of its own, so it lights the history entry, and only while that
  // one leads to the summary.
  return page.is(PageKind::Decision) && item.target.is(PageKind::Summary);
}

std::string describe_nav_item(std::string_view title) { return util::fill("导航:{}", title); }

// Compares with the entry just before only, so entries of one section must stay adjacent or its
// heading would appear twice.
bool nav_starts_section(const std::vector<NavItem>& items, size_t i) {
  if (i >= items.size() || !items[i].section) return false;
  return i == 0 || items[i].section != items[i - 1].section;
}

// Shrinks the default measures until headings, rows and the block below fit the panel height. The
// gaps give way first, then the headings, and the rows last. With everything at its floor the
// content may still be taller than the panel.
NavMetrics nav_metrics(float panel_height, size_t rows, size_t sections, float block) {
  NavMetrics m;
  const float nr = static_cast<float>(rows), ns = static_cast<float>(sections);
  auto over = [&] {
    return m.top_gap + ns * m.section + nr * m.row + m.block_gap + block - panel_height;
  };
  // Each step takes what is still over from one measure, spread over its
  // occurrences, down to that measure's floor.
  auto give = [&](float& measure, float floor, float count) {
    // Computed afresh for each measure, so a later one gives only what the earlier ones could not.
    // With 18 over and nine rows, each row loses 2, but none goes below 44. The count check avoids
    // a division by zero.
    const float o = over();
    if (o > 0.0f && count > 0.0f) measure = std::max(floor, measure - o / count);
  };
  give(m.block_gap, 8.0f, 1.0f);
  give(m.top_gap, 8.0f, 1.0f);
  give(m.section, 14.0f, ns);
  give(m.row, 44.0f, nr);
  return m;
}

// Without a session the line speaks of the service and the login; with one, of the match
// connection alone.
ConnectionLine connection_line(const AppState& app) {
  if (!app.session) {
    // Connected only while the latest reply came from the service.
    if (app.service_unreachable) return {"无法连接服务端", kRed};
    // A refused login is no connected service, until a newer one goes through.
    const LoginWait wait = login_wait(app);
    switch (wait) {
      case LoginWait::LoggingIn:
        // With no guest login in flight this case falls through to the checks after the switch.
        if (app.in_flight.contains(api::ApiOp::Guest)) return {login_wait_text(wait), kAmber};
        break;
      case LoginWait::Renewing: return {login_wait_text(wait), kAmber};
      case LoginWait::Failed:
      case LoginWait::RenewalFailed: return {login_wait_text(wait), kRed};
      case LoginWait::None: break;
    }
    // A stored token alone does not count as connected; a profile must be held too.
    if (app.me && app.config.token) return {"服务端已连接", kGreen};
    return {"未连接服务端", kRed};
  }
  // Tested before the connection state, which may still hold an older value such as connected.
  if (app.halt) return {practice::halt_connection_text(*app.halt, app.drill.has_value()), kRed};
  if (!app.conn_state) return {"建立连接…", kAmber};
  switch (*app.conn_state) {
    case ConnState::Connecting:
      return {"连接服务端…", kAmber};
    case ConnState::Connected:
    case ConnState::Resumed:
      return {"对局连接正常", kGreen};
    case ConnState::Reconnecting:
      return {"断线重连中…", kAmber};
    case ConnState::Closed:
      return {"连接已关闭", kDim};
  }
  return {"建立连接…", kAmber};
}

void choose_nav_target(AppState& app, const Page& target) {
  // Choosing the page already shown sends no requests and keeps the chart's focus label.
  if (target == app.page) return;
  if (app.chart.focus) app.chart.focus->label.reset();
  send_page_requests_at_once(app, target.kind);
  switch (target.kind) {
    case PageKind::Home:
      refresh_overview(app);
      request_missing_or_old(app, api::ApiOp::Diagnosis, app.diagnosis_json.has_value());
      request_missing_or_old(app, api::ApiOp::Today, app.today.has_value());
      break;
    case PageKind::Insights:
      refresh_preflop_and_leak_trend(app);
      refresh_heatmap(app);
      refresh_rating(app);
      refresh_overview(app);
      request_missing_or_old(app, api::ApiOp::LeakMap, app.leak_map.has_value());
      refresh_rating_progress(app);
      break;
    case PageKind::Account:
      refresh_profile(app);
      break;
    case PageKind::Progress:
      progress_page_requests(app);
      break;
    default:
      break;
  }
  // Set last, so the calls above still find the page being left in the state.
  app.page = target;
}

}  // namespace app::shell
