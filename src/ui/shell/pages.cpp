#include "ui/shell/pages.h"

#include <imgui.h>

#include <string>

#include "app/practice/session_control.h"
#include "app/layout.h"
#include "app/shell/page_rules.h"
#include "app/insights/rating.h"
#include "ui/charts/charts_page.h"
#include "ui/colours.h"
#include "ui/insights/insights_page.h"
#include "ui/layout.h"
#include "ui/practice/practice_pages.h"
#include "ui/practice/table_page.h"
#include "ui/review/review_pages.h"
#include "ui/shell/account_page.h"
#include "ui/solver/solver_page.h"
#include "ui/widgets.h"

namespace ui::shell {

using namespace app::palette;

namespace {

std::optional<std::string> tier_badge(const app::AppState& app) {
  std::string badge = app::insights::shown_tier(app).badge;
  if (badge.empty()) return std::nullopt;
  return badge;
}

void draw_home(app::AppState& app) {
  app::shell::home_page_requests(app);
  const std::optional<std::string> badge = tier_badge(app);
  const std::string subtitle = app::shell::home_subtitle(app, app::shell::greeting_at(app.wall_now()));
  page_header("训练中心", subtitle, badge);
  draw_page_column(app, true, practice::draw_home_page_body);
}

void draw_summary(app::AppState& app) {
  if (app::shell::fall_back_from_summary(app)) return;
  page_header("会话小结", app::shell::summary_subtitle(app), std::nullopt);
  // A copy: the body's buttons may replace or drop the held summary.
  const game::SessionSummary summary = *app.summary;
  draw_page_column(app, true, [&summary](app::AppState& a, float w) { practice::draw_summary_page_body(a, w, summary); });
}

void draw_review(app::AppState& app) {
  if (!app.summary) {
    page_header("复盘中心", "", std::nullopt);
    // Scrolled like the other pages: beside the empty-state card the body
    // holds the imported hands panel, which can grow past the window.
    draw_page_column(app, true, review::draw_review_empty_state);
    return;
  }
  page_header("本局整体分析", app::shell::kAnalysisSubtitle, std::nullopt);
  draw_page_column(app, true, review::draw_session_analysis_body);
}

void draw_decision(app::AppState& app) {
  if (app::shell::fall_back_from_decision(app)) return;
  // A copy: the body's buttons may change the page and with it the list read.
  const game::HandRec hand = *app::shell::decision_page_hand(app);
  const size_t street = app::shell::decision_street_index(app.review_index, hand);
  page_header(app::shell::decision_title(hand), app::shell::decision_subtitle(hand), std::nullopt);
  draw_page_column(app, true,
                   [&hand, street](app::AppState& a, float w) { review::draw_decision_page_body(a, w, hand, street); });
}

void draw_drill_table(app::AppState& app) {
  PanelLayout layout;
  // The answer bar and the next-question buttons: toasts keep clear of them.
  app.action_areas.push_back(layout.bottom("##drill_bottom", PanelStyle{kBg, ImVec2(18.0f, 12.0f), true},
                                           [&] { practice::draw_drill_question_card(app); }));
  layout.top("##drill_top", PanelStyle{kBgDeep, ImVec2(18.0f, 10.0f), true}, [&] { practice::draw_drill_header(app); });
  layout.central("##drill_felt", PanelStyle{kBgDeep, ImVec2(4.0f, 4.0f), false}, [&] { practice::draw_drill_table_felt(app); });
}

void draw_drills(app::AppState& app) {
  if (app::shell::drills_view(app.drill) == app::shell::DrillsView::DrillTable) {
    draw_drill_table(app);
  } else {
    page_header("专项训练", app::shell::kDrillsSubtitle, std::nullopt);
    draw_page_column(app, true, practice::draw_drills_page_body);
  }
  // After the drill screens: the next question or the end of the drill they asked for.
  app::practice::handle_drill_requests(app);
}

void draw_insights(app::AppState& app) {
  app::shell::insights_page_requests(app);
  const std::optional<std::string> badge = tier_badge(app);
  page_header("数据洞察", app::shell::kInsightsSubtitle, badge);
  draw_page_column(app, true, insights::draw_insights_page_body);
}

void draw_charts(app::AppState& app) {
  app::shell::charts_page_requests(app);
  charts::draw_charts_page(app);
}

void draw_account(app::AppState& app) {
  page_header("我的", "", std::nullopt);
  draw_page_column(app, true, draw_account_page_body);
}

}  // namespace

void draw_page(app::AppState& app) {
  app::shell::load_saved_session_when_due(app);
  switch (app.page.kind) {
    case app::shell::PageKind::Home: draw_home(app); break;
    case app::shell::PageKind::Table:
      // A drill is drawn at once in the table's place, without an empty frame.
      if (app::shell::fall_back_from_table(app)) {
        draw_drills(app);
      } else {
        practice::draw_table_page(app);
      }
      break;
    case app::shell::PageKind::Summary: draw_summary(app); break;
    case app::shell::PageKind::Review: draw_review(app); break;
    case app::shell::PageKind::Decision: draw_decision(app); break;
    case app::shell::PageKind::Drills: draw_drills(app); break;
    case app::shell::PageKind::Insights: draw_insights(app); break;
    case app::shell::PageKind::Account: draw_account(app); break;
    case app::shell::PageKind::Charts: draw_charts(app); break;
    case app::shell::PageKind::Solver: solver::draw_solver_page(app); break;
    case app::shell::PageKind::Progress: insights::draw_rating_page(app); break;
  }
}

}  // namespace ui::shell
