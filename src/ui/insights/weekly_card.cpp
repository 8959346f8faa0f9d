/*
 * Draws the weekly report inside a card and copies its share text to the clipboard. The card wraps
 * a body that draws the title and copy button first, then either a loading line or the date, the
 * tiles and the lists that hold something. The report is optional in the app state, so each use
 * follows a check, and the body draws from one copy of it.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app_state.h"
#include "app/insights/weekly.h"
#include "app/shell/service_status.h"
#include "ui/colours.h"
#include "ui/insights/common.h"
#include "ui/insights/insights_page.h"
#include "ui/paint.h"
#include "ui/theme.h"

namespace ui::insights {

using namespace app::palette;
namespace ai = app::insights;

namespace {

// Each hover check asks about the item drawn last, so it must directly follow its own cell, before
// SameLine and the next one.
void draw_weekly_stats(const api::WeeklyJson& w) {
  const ai::WeeklyTiles t = ai::weekly_tiles(w);
  draw_stat_cell(t.hands, "手数");
  ImGui::SameLine(0.0f, 14.0f);
  draw_stat_cell(t.bb100, "bb/100(参考)");
  if (ImGui::IsItemHovered()) hover_text("每百手大盲盈亏,只反映结果运气与打法风格;段位只看决策质量。");
  ImGui::SameLine(0.0f, 14.0f);
  draw_stat_cell(t.rating_delta, "段位变化");
  if (ImGui::IsItemHovered()) hover_text("本周段位分变化;由有效决策的基准偏离聚合,与输赢无关。");
}

}  // namespace

void copy_weekly_share_text(app::AppState& app, const api::WeeklyJson& weekly) {
  const std::string text = ai::format_weekly_share_text(weekly);
  ImGui::SetClipboardText(text.c_str());
  app::push_toast(app, "已复制周报文案,可粘贴分享 √", app::toast_colour::kSuccess);
}

void draw_weekly_report_body(app::AppState& app) {
  strong_label("进步报告(周报)", 15.0f);
  ImGui::SameLine();
  const char* kCopy = "复制分享文案";
  const float bw = text_width(kCopy, 14.0f) + 2.0f * kButtonPadding.x;
  // Pushes the button to the right edge: with 300 px left and a 90 px button the cursor moves 210.
  // The floor of 0 keeps a narrow card from pulling the button back over the title.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - bw));
  const ButtonStyle style{kRaised, kBorder, kText, 14.0f, 32.0f};
  const bool held = app.weekly.has_value();
  // The second test guards the dereference below on its own, whatever the button returns.
  if (styled_button(kCopy, 0.0f, style, held) && app.weekly) {
    const api::WeeklyJson weekly = *app.weekly;
    copy_weekly_share_text(app, weekly);
  }
  vspace(2.0f);
  if (!app.weekly) {
    label(app::shell::loading_text(app), 12.5f, kMuted);
    return;
  }
  const api::WeeklyJson w = *app.weekly;
  label(ai::weekly_date_line(w), 11.0f, kDim);
  vspace(4.0f);
  draw_weekly_stats(w);
  vspace(6.0f);
  if (!w.leaks_improved.empty()) {
    strong_label("改善中的弱点", 12.5f);
    for (size_t i = 0; i < w.leaks_improved.size(); ++i) {
      const ai::ImprovedLine line = ai::improved_line(w.leaks_improved[i]);
      wrapped(line.text, 12.0f, line.better ? kGreen : kMuted);
      if (ImGui::IsItemHovered()) hover_text("口径:该弱点桶的平均 EV 损失/百手(负得越少越好)。");
    }
    vspace(4.0f);
  }
  if (!w.leaks_resolved.empty()) {
    label("已消灭", 12.5f, kGreen);
    wrapped(ai::resolved_line(w), 12.0f, kGreen);
    vspace(4.0f);
  }
  if (!w.next.empty()) {
    strong_label("下周建议", 12.5f);
    for (const std::string& item : w.next) wrapped("· " + item, 12.0f, kMuted);
  }
  if (ai::weekly_has_no_data(w)) wrapped("暂无周报数据:持续练习几天后,这里会生成你的每周进步报告", 12.5f, kMuted);
}

void draw_weekly_report_card(app::AppState& app) {
  full_width_card("##weekly_card", [&] { draw_weekly_report_body(app); });
}

}  // namespace ui::insights
