/*
 * Draws the rating and progress page: a header, then a column split into the rating medallion and
 * history on the left and the tier table and weekly report on the right. Each draw first runs the
 * page's requests, then shows whatever the app state holds, with a loading text where the history
 * is absent. The page hands its column function to the shared page frame, which passes back the
 * width to fill. One value outlives the frame: the height of the history's content, kept in
 * ImGui's window storage.
 */
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/insights/insights.h"
#include "app/insights/rating.h"
#include "app/shell/page_rules.h"
#include "app/shell/service_status.h"
#include "config/config.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/insights/common.h"
#include "ui/insights/insights_page.h"
#include "ui/layout.h"
#include "ui/paint.h"

namespace ui::insights {

using namespace app::palette;
namespace ai = app::insights;

namespace {

constexpr app::Rgba kGold = app::rgb(240, 212, 130);
constexpr app::Rgba kDarkBrown = kOnAmber;

void draw_rating_body(const app::AppState& app) {
  strong_label("当前段位", 15.0f);
  vspace(6.0f);
  // Medallion text, badge, caption and RD line all use this one source, so they agree with one
  // another within a frame.
  const ai::RatingSource src = ai::rating_card_source(app);

  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##medallion", ImVec2(148.0f, 148.0f));
  const bool hovered = ImGui::IsItemHovered();
  // The centre of the 148 square. The outer ring reaches 71 plus half its 2.5 thickness, 72.25,
  // and so stays inside the 74 available.
  const ImVec2 c(p.x + 74.0f, p.y + 74.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddCircleFilled(c, 68.0f, to_u32(kAmber), 64);
  dl->AddCircle(c, 71.0f, to_u32(kGold), 64, 2.5f);
  dl->AddCircle(c, 64.0f, to_u32(kGold), 64, 1.0f);
  paint_text(dl, ai::medallion_text(src), 38.0f, app::Vec2{c.x, c.y - 16.0f}, HAlign::Centre, VAlign::Centre,
             kDarkBrown);
  // Gold on the amber disc does not read; the score's dark brown does.
  paint_text(dl, ai::shown_tier(app.config.level, src).badge, 13.0f, app::Vec2{c.x, c.y + 20.0f}, HAlign::Centre, VAlign::Centre, kDarkBrown);
  if (hovered) {
    hover_text("段位分(Glicko):由服务端按每个决策与基准策略的偏离加权更新,和这手输赢无关。分数越高 = 决策越接近基准策略。");
  }
  wrapped(ai::medallion_caption(app, src), 12.5f, kMuted);
  if (const std::optional<std::string> rd = ai::rd_line(src)) {
    wrapped(*rd, 12.0f, kMuted);
    if (ImGui::IsItemHovered()) {
      hover_text("RD(评分偏差):衡量段位分的不确定度。新号 RD 大(±350),有效决策积累后收敛;RD 大时的升降不必太当真,持续练习后分数才稳定。");
    }
  }
}

// Draws the mark on the left and the rest as a group beside it, so the summary and the count line
// up under the period instead of under the mark.
void draw_history_row(const api::RatingEvent& ev, size_t index) {
  const ai::HistoryRow row = ai::history_row(ev);
  ImGui::PushID(static_cast<int>(index));
  label(row.mark, 14.0f, row.colour);
  ImGui::SameLine();
  ImGui::BeginGroup();
  strong_label(row.period, 12.5f);
  ImGui::SameLine();
  label(row.change, 12.0f, row.colour);
  // Applies to the change label alone, as the last item drawn before it.
  if (ImGui::IsItemHovered()) hover_text("本期段位分变化(前 → 后);由有效决策的基准偏离聚合而来。");
  wrapped(row.summary, 11.5f, kMuted);
  if (row.effective) {
    label(*row.effective, 10.5f, kDim);
    if (ImGui::IsItemHovered()) hover_text("计入本次评级的决策数(基准未覆盖/超时的决策不计入)。");
  }
  ImGui::EndGroup();
  ImGui::PopID();
  vspace(6.0f);
}

void draw_rating_history_body(const app::AppState& app) {
  strong_label("升降理由", 15.0f);
  wrapped("每次段位变动的原因摘要(服务端按有效决策聚合)", 11.5f, kDim);
  vspace(4.0f);
  // An absent history is still loading, while a present one without events gets its own hint;
  // neither opens the scroll area.
  if (!app.rating_history) {
    label(app::shell::loading_text(app), 12.5f, kMuted);
    return;
  }
  const std::vector<api::RatingEvent>& events = app.rating_history->events;
  if (events.empty()) {
    wrapped("暂无历史:完成对局/练习并积累有效决策后,这里会出现每次升降的理由", 12.5f, kMuted);
    return;
  }
  // The area takes its content's height of the last frame, at most 300.
  ImGuiStorage* store = ImGui::GetStateStorage();
  // Storage and key are taken before BeginChild, since inside the child both would belong to the
  // child window and the value would not be found here again.
  const ImGuiID key = ImGui::GetID("##history_height");
  // With nothing stored the area starts at 300. Content of 180 makes it 180 from the next frame
  // on; content of 900 keeps it at 300 and scrolls.
  const float height = std::min(store->GetFloat(key, 300.0f), 300.0f);
  // At least 1, because ImGui takes a child height of 0 as all the space that is left.
  ImGui::BeginChild("##history_scroll", ImVec2(0.0f, std::max(1.0f, height)), false);
  for (size_t i = 0; i < events.size(); ++i) draw_history_row(events[i], i);
  // Read before EndChild, while the cursor is still the child's. The position includes the scroll
  // offset, so it gives the content's height however far the list is scrolled.
  const float content = ImGui::GetCursorPosY();
  ImGui::EndChild();
  store->SetFloat(key, content);
}

// Three columns fitted to their content, with the headings as a plain first row; a missing field
// leaves its cell blank.
void draw_tier_band_rows(const std::vector<api::BenchmarkRow>& rows) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 1.5f));
  constexpr ImGuiTableFlags kFlags =
      ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings | ImGuiTableFlags_NoPadOuterX;
  if (ImGui::BeginTable("##tier_bands", 3, kFlags)) {
    ImGui::TableNextRow();
    for (const char* head : {"段位", "约", "画像"}) {
      ImGui::TableNextColumn();
      strong_label(head, 11.5f);
    }
    for (const api::BenchmarkRow& row : rows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      strong_label(row.tier.value_or(""), 12.0f);
      ImGui::TableNextColumn();
      label(row.approx.value_or(""), 12.0f, kAmber);
      ImGui::TableNextColumn();
      label(row.desc.value_or(""), 11.0f, kMuted);
    }
    end_fitted_table();
  }
  ImGui::PopStyleVar();
}

void draw_tier_bands_body(const app::AppState& app, const std::vector<api::BenchmarkRow>& rows) {
  strong_label("段位对标", 15.0f);
  wrapped("各段位大致对应的分数区间(教学参考口径)", 11.5f, kDim);
  vspace(4.0f);
  draw_tier_band_rows(rows);
  // The line on the last rating comes from the player's config and not from the benchmark rows,
  // and is left out when there is none.
  if (const std::optional<std::string> line = ai::last_rating_line(config::own_last_rating(app.config))) {
    vspace(2.0f);
    label(*line, 11.0f, kDim);
  }
}

void draw_rating_page_column(app::AppState& app, float width) {
  const float body = std::max(1.0f, width - 28.0f);
  fixed_width_region("##rating_body", body, [&] {
    // The left column takes 54% of the body up to 520, and the right one the rest less the gap of
    // 16, but at least 240. A width of 1028 gives a body of 1000, a left column of 520 (540
    // capped) and a right one of 464.
    const float left = std::min(body * 0.54f, 520.0f);
    const float right = std::max(body - left - 16.0f, 240.0f);
    two_column_region(
        "##rating_columns", left, 16.0f, right,
        [&] {
          full_width_card("##rating_card", [&] { draw_rating_body(app); });
          vspace(10.0f);
          full_width_card("##history_card", [&] { draw_rating_history_body(app); });
        },
        [&] {
          // Without benchmark rows the tier card is left out and the weekly report moves up, below
          // the gap.
          if (app.benchmark && !app.benchmark->empty()) {
            const std::vector<api::BenchmarkRow> rows = *app.benchmark;
            full_width_card("##tier_card", [&] { draw_tier_bands_body(app, rows); });
          }
          vspace(10.0f);
          draw_weekly_report_card(app);
        });
  });
}

}  // namespace

void draw_rating_page(app::AppState& app) {
  // Runs on each draw of the page and comes before any of its state is read.
  app::shell::progress_page_requests(app);
  page_header("段位·进步", "评分只看决策质量(EV 损失/策略匹配度),与输赢无关 · 升降都有理由", std::nullopt);
  draw_page_column(app, true, draw_rating_page_column);
}

}  // namespace ui::insights
