/*
 * Lays out regions of an exact width and a bordered card around content that is passed in as
 * callbacks. The regions are ImGui tables without padding or clipping, whose fixed columns serve
 * as boxes; the card puts its body into such a region and paints its background afterwards.
 * Callbacks run inside the call, and not at all when ImGui skips the table.
 */
#include "ui/insights/common.h"

#include "ui/colours.h"

namespace ui::insights {

using namespace app::palette;

namespace {

constexpr ImGuiTableFlags kRegionFlags =
    ImGuiTableFlags_NoPadOuterX | ImGuiTableFlags_NoPadInnerX | ImGuiTableFlags_NoClip | ImGuiTableFlags_NoSavedSettings;

}  // namespace

// Cell padding must be zero while the table and its row are set up, yet the body should see the
// usual style, so it is popped before the body. The push after the body lets the one pop at the
// end fit both outcomes of BeginTable.
void exact_width(const char* id, float width, const std::function<void()>& body) {
  const float w = std::max(width, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
  if (ImGui::BeginTable(id, 1, kRegionFlags, ImVec2(w, 0.0f))) {
    ImGui::TableSetupColumn("##c", ImGuiTableColumnFlags_WidthFixed, w);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PopStyleVar();
    body();
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void two_columns(const char* id, float left_width, float gap, float right_width, const std::function<void()>& left,
                 const std::function<void()>& right) {
  const float lw = std::max(left_width, 1.0f), gw = std::max(gap, 1.0f), rw = std::max(right_width, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
  if (ImGui::BeginTable(id, 3, kRegionFlags, ImVec2(lw + gw + rw, 0.0f))) {
    ImGui::TableSetupColumn("##l", ImGuiTableColumnFlags_WidthFixed, lw);
    ImGui::TableSetupColumn("##g", ImGuiTableColumnFlags_WidthFixed, gw);
    ImGui::TableSetupColumn("##r", ImGuiTableColumnFlags_WidthFixed, rw);
    ImGui::TableNextRow();
    ImGui::PopStyleVar();
    ImGui::TableSetColumnIndex(0);
    left();
    // Column 1 is the gap and stays empty.
    ImGui::TableSetColumnIndex(2);
    right();
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void panel_card(const char* id, const std::function<void()>& body) {
  constexpr float kMargin = 16.0f, kRadius = 12.0f;
  const float width = std::max(2.0f * kMargin + 1.0f, ImGui::GetContentRegionAvail().x);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // Its own splitter: cards sit inside other split areas (the page frame).
  ImDrawListSplitter splitter;
  // The card's height is known only once the body is drawn, so the body goes to channel 1 and the
  // background later to channel 0, which Merge puts underneath.
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + kMargin, start.y + kMargin));
  ImGui::BeginGroup();
  exact_width(id, width - 2.0f * kMargin, body);
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + kMargin;
  const ImVec2 end(start.x + width, std::max(bottom, start.y + 2.0f * kMargin));
  splitter.SetCurrentChannel(dl, 0);
  dl->AddRectFilled(start, end, to_u32(kPanel), kRadius);
  dl->AddRect(start, end, to_u32(kBorder), kRadius, 0, 1.0f);
  splitter.Merge(dl);
  // The card is handed to the layout as one item of its full size, so what follows starts below
  // its border.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, end.y - start.y));
}

}  // namespace ui::insights
