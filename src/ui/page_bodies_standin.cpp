// Stand-in bodies: each page shows its frame and header until the page
// dispatch calls its own body instead.
#include <imgui.h>

#include "app/session_control.h"
#include "ui/colours.h"
#include "ui/layout.h"
#include "ui/page_bodies_standin.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace ui {

using namespace app::palette;

namespace {

// Holds the column open at full width: the page frame is measured from its content, and this
// invisible item is all there is. The 28 is the frame's 14 px margin on both sides, so a width of
// 900 gives 872. The floor of 1 keeps a very narrow column from yielding a negative size.
void body_width(float width) { ImGui::Dummy(ImVec2(std::max(1.0f, width - 28.0f), 1.0f)); }

}  // namespace

void standin_home_page_body(app::AppState&, float width) { body_width(width); }
void standin_drills_page_body(app::AppState&, float width) { body_width(width); }
void standin_summary_page_body(app::AppState&, float width, const game::SessionSummary&) { body_width(width); }
void standin_insights_page_body(app::AppState&, float width) { body_width(width); }
void standin_session_analysis_body(app::AppState&, float width) { body_width(width); }
void standin_decision_page_body(app::AppState&, float width, const game::HandRec&, size_t) { body_width(width); }

void standin_review_empty_state(app::AppState& app, float width) {
  const float w = std::max(1.0f, width - 28.0f);
  card("##review_empty", w, default_card_style(), [&] {
    strong_label("还没有可复盘的会话", 15.0f);
    vspace(8.0f);
    // The button comes first in the condition because calling it also draws it; with the session
    // tested first it would vanish while one exists. A click during a session does nothing.
    if (primary_button("去开一节练习局", 0.0f) && !app.session) {
      app::start_table_game(app, app::match_seat_count(app.config.table_seats));
    }
  });
}

void standin_charts_page(app::AppState& app) {
  page_header("翻前范围表", "", std::nullopt);
  // The header goes first, since the scroll area then takes all the height left below it.
  draw_page_column(app, true, [](app::AppState&, float width) { body_width(width); });
}

void standin_solver_page(app::AppState& app) {
  page_header("解算器工作台", "自定义局面 · 桶级 CFR 求解 · 本地近似基准,不计入段位与评分", std::nullopt);
  draw_page_column(app, true, [](app::AppState&, float width) { body_width(width); });
}

void standin_rating_page(app::AppState& app) {
  page_header("段位·进步", "评分只看决策质量(EV 损失/策略匹配度),与输赢无关 · 升降都有理由", std::nullopt);
  draw_page_column(app, true, [](app::AppState&, float width) { body_width(width); });
}

// A 1 px item still gives the surrounding layout something to measure.
void standin_drill_question_card(app::AppState&) { ImGui::Dummy(ImVec2(1.0f, 1.0f)); }
void standin_drill_header(app::AppState&) { strong_label("专项训练", 15.0f); }
void standin_drill_table_felt(app::AppState&) { ImGui::Dummy(ImVec2(1.0f, 1.0f)); }

}  // namespace ui
