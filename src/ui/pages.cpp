/*
 * Draws the current page as a header with its title above an empty framed column. draw_page takes
 * the title from the page kind, hands empty_body to draw_page_column, and handles drill requests
 * last. The column draws its content on the upper of two draw channels, so the frame can be sized
 * from it and still lie behind it.
 */
#include "ui/pages.h"

#include <imgui.h>

#include "app/layout.h"
#include "app/session_control.h"
#include "ui/widgets.h"

namespace ui {

namespace {

// Until each page's own body lands, a page shows its frame and title.
const char* placeholder_title(app::PageKind k) {
  // There is no default case, so compilers can warn when a new page kind lacks a title. A value
  // outside the enum gets an empty title.
  switch (k) {
    case app::PageKind::Home: return "训练中心";
    case app::PageKind::Table: return "回到牌桌";
    case app::PageKind::Summary: return "会话小结";
    case app::PageKind::Review: return "复盘中心";
    case app::PageKind::Decision: return "手牌";
    case app::PageKind::Drills: return "专项训练";
    case app::PageKind::Insights: return "数据洞察";
    case app::PageKind::Account: return "我的";
    case app::PageKind::Charts: return "范围表";
    case app::PageKind::Solver: return "解算器工作台 ★";
    case app::PageKind::Progress: return "段位·进步";
  }
  return "";
}

void empty_body(app::AppState&, float width) { ImGui::Dummy(ImVec2(width - 28.0f, 1.0f)); }

}  // namespace

void draw_page_column(app::AppState& app, bool scroll, const std::function<void(app::AppState&, float)>& body) {
  if (scroll) ImGui::BeginChild("##page_scroll", ImVec2(0, 0), false);
  const app::PageColumn col = app::page_column(ImGui::GetContentRegionAvail().x);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + col.margin);
  // The page frame: translucent dark green, radius 16, margins 14/14/10/14.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // ImGui does not allow nested splits of one draw list through these calls, so a body that needs
  // layers of its own must use a separate ImDrawListSplitter.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + 14.0f, start.y + 10.0f));
  ImGui::BeginGroup();
  body(app, col.width);
  ImGui::EndGroup();
  const ImVec2 content_max = ImGui::GetItemRectMax();
  // The right edge follows the content when that is wider than the column; the bottom is 14 px
  // below the content.
  const ImVec2 end(std::max(start.x + col.width, content_max.x + 14.0f), content_max.y + 14.0f);
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(start, end, IM_COL32(3 * 255 / 48, 14 * 255 / 48, 10 * 255 / 48, 48), 16.0f);
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(end.x - start.x, end.y - start.y));
  if (scroll) {
    vspace(20.0f);
    ImGui::EndChild();
  }
}

void draw_page(app::AppState& app) {
  page_header(placeholder_title(app.page.kind), "", std::nullopt);
  draw_page_column(app, true, empty_body);
  // After the drill screens: the next question or the end of the drill they asked for.
  if (app.page.is(app::PageKind::Drills)) app::handle_drill_requests(app);
}

}  // namespace ui
