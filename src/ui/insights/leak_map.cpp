/*
 * Draws the leak map card: a table with one row per street and scenario, ending in a coloured cell
 * for the loss. The card function supplies the frame and the captions, the grid measures the
 * columns and walks the cells, and the loss cell is painted by hand with its own hover text.
 * Labels, colours and texts come from app::insights, and nothing is kept between frames.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/insights/insights.h"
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

// The invisible button reserves 72 by 22 and detects the hover, while the box and its text are
// painted over it, centred at half of that size.
void draw_loss_cell(const api::LeakCell& cell) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##loss", ImVec2(72.0f, 22.0f));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + 72.0f, p.y + 22.0f), to_u32(ai::leak_map_cell_colour(cell)), 5.0f);
  paint_text(dl, ai::leak_map_cell_text(cell), 12.0f, app::Vec2{p.x + 36.0f, p.y + 11.0f}, HAlign::Centre,
             VAlign::Centre, kBgDeep);
  if (hovered) hover_text(ai::leak_map_hover_text(cell));
}

void draw_leak_map_grid(const api::LeakMapJson& map) {
  // The widest scenario text is measured before the table starts, at the size 12 it is drawn in
  // below; a missing scenario counts as empty text.
  float scenario_natural = 0.0f;
  for (const api::LeakCell& cell : map.cells) {
    scenario_natural = std::max(scenario_natural, text_width(cell.scenario.value_or(""), 12.0f));
  }
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 1.5f));
  constexpr ImGuiTableFlags kFlags =
      ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings | ImGuiTableFlags_NoPadOuterX;
  if (ImGui::BeginTable("##leak_map_grid", 4, kFlags)) {
    // In a narrow column the scenarios wrap, so the loss cells stay whole inside the card.
    const float scenario_width = give_way_column_width(1, scenario_natural, text_width("场景", 11.0f));
    ImGui::TableSetupColumn("##street", ImGuiTableColumnFlags_WidthFixed);
    // The column and the wrapped label in each row take the same width, so the text breaks exactly
    // at the column's edge. Change both together.
    ImGui::TableSetupColumn("##scenario", ImGuiTableColumnFlags_WidthFixed, scenario_width);
    ImGui::TableSetupColumn("##attribution", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("##loss", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableNextRow();
    // The headings are ordinary cells of the first row, so they take part in fitting the column
    // widths.
    for (const char* head : {"街", "场景", "归因", "损失"}) {
      ImGui::TableNextColumn();
      strong_label(head, 11.0f);
    }
    for (size_t i = 0; i < map.cells.size(); ++i) {
      const api::LeakCell& cell = map.cells[i];
      // Without the index each row's "##loss" button would share one ID.
      ImGui::PushID(static_cast<int>(i));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      {
        FontScope fs(12.0f, FontFamily::Monospace);
        const std::string_view street = ai::leak_map_street_label(cell.street);
        ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kText));
        need_glyphs(street);
        ImGui::TextUnformatted(street.data(), street.data() + street.size());
        ImGui::PopStyleColor();
      }
      ImGui::TableNextColumn();
      wrapped_label(cell.scenario.value_or(""), 12.0f, kText, scenario_width);
      ImGui::TableNextColumn();
      label(ai::leak_map_attribution_label(cell.attribution), 11.0f, kMuted);
      ImGui::TableNextColumn();
      draw_loss_cell(cell);
      ImGui::PopID();
    }
    end_fitted_table();
  }
  // Stands outside the if, because the padding was pushed whether or not the table began.
  ImGui::PopStyleVar();
}

}  // namespace

void draw_leak_map_card(const api::LeakMapJson& map) {
  full_width_card("##leak_map_card", [&] {
    strong_label("漏洞档案(街 × 场景)", 15.0f);
    wrapped("每个格 = 一类街×场景的平均 EV 损失(bb/百手);颜色越红损失越大", 11.5f, kMuted);
    vspace(4.0f);
    draw_leak_map_grid(map);
  });
}

}  // namespace ui::insights
