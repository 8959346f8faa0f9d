#include "ui/shell/toasts_view.h"

#include <imgui_internal.h>

#include <cmath>
#include <utility>

#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/text_runs.h"

namespace ui::shell {

using namespace app::palette;

void draw_toasts(app::AppState& app) {
  const std::vector<app::Rect> action_areas = std::move(app.action_areas);
  app.action_areas.clear();
  app::shell::drop_expired_toasts(app.toasts, app.now());
  if (app.toasts.empty()) return;
  const std::vector<app::shell::Toast> copy = app.toasts;
  draw_toast_area(copy, action_areas);
}

void draw_toast_area(const std::vector<app::shell::Toast>& toasts, const std::vector<app::Rect>& action_areas) {
  if (toasts.empty()) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The stack's size as the last frame drew it (it grows with its cards).
  const ImGuiWindow* last = ImGui::FindWindowByName("##toasts");
  const app::Vec2 stack = last ? app::Vec2{last->Size.x, last->Size.y} : app::Vec2{};
  const app::Vec2 at = app::shell::toast_anchor(
      app::Rect::from_size(vp->WorkPos.x, vp->WorkPos.y, vp->WorkSize.x, vp->WorkSize.y), action_areas, stack);
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Always, ImVec2(1.0f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // Cards stack without the toolkit's vertical gap; the text keeps its
  // horizontal one after the dot.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  if (ImGui::Begin("##toasts", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    FontScope fs(14.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    constexpr float kPadX = 14.0f, kPadY = 9.0f;
    for (auto it = toasts.rbegin(); it != toasts.rend(); ++it) {
      const ImVec2 start = ImGui::GetCursorScreenPos();
      dl->ChannelsSplit(2);
      dl->ChannelsSetCurrent(1);
      ImGui::SetCursorScreenPos(ImVec2(start.x + kPadX, start.y + kPadY));
      ImGui::BeginGroup();
      // The coloured dot, centred on the first text line.
      const float line_h = ImGui::GetTextLineHeight();
      const ImVec2 dot_pos = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(8.0f, line_h));
      dl->AddCircleFilled(ImVec2(dot_pos.x + 4.0f, dot_pos.y + line_h * 0.5f), 4.0f, to_u32(it->colour));
      ImGui::SameLine();
      text_with_icons(it->text, to_u32(kText));
      ImGui::EndGroup();
      const ImVec2 content_max = ImGui::GetItemRectMax();
      const ImVec2 end(content_max.x + kPadX, content_max.y + kPadY);
      dl->ChannelsSetCurrent(0);
      dl->AddRectFilled(start, end, to_u32(kRaised), 10.0f);
      dl->AddRect(start, end, to_u32(kBorder), 10.0f, 0, 1.0f);
      dl->ChannelsMerge();
      ImGui::SetCursorScreenPos(start);
      ImGui::Dummy(ImVec2(end.x - start.x, end.y - start.y));
      ImGui::Dummy(ImVec2(0.0f, 6.0f));
    }
    // The stack takes the size of the cards it held in the last frame: with a
    // new or longer card it is placed off (cut at the window's edge) until
    // the frame is built again.
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 used(w->DC.CursorMaxPos.x - w->DC.CursorStartPos.x, w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y);
    if (std::fabs(used.x - w->Size.x) >= 1.0f || std::fabs(used.y - w->Size.y) >= 1.0f) note_layout_unsettled();
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
}

}  // namespace ui::shell
