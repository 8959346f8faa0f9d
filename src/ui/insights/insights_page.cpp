/*
 * Draws the body of the data insights page as two columns of cards, anew each frame from what the
 * app state holds at that moment. The left column has the improvement curve, the decision totals
 * and the heat rows; the right one has the rating, the resolved leaks and the leak map. Values,
 * colours and texts come from app::insights, and the functions here only place and paint them.
 * Where data has not arrived, a part shows the loading text or, for the curve and the leak map, is
 * left out. The heat and rating cards also take the state as mutable, because their buttons start
 * a match or a refresh.
 */
#include "ui/insights/insights_page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/insights/insights.h"
#include "app/practice/session_control.h"
#include "app/shell/page_rules.h"
#include "app/shell/service_status.h"
#include "game/texts.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/insights/common.h"
#include "ui/paint.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "util/text.h"

namespace ui::insights {

using namespace app::palette;
namespace ai = app::insights;

namespace {

constexpr float kCardGap = 10.0f;

// ---------------------------------------------------------------- improvement curve

void draw_improvement_curve(const ai::LeakTrend& trend) {
  strong_label("弱点改善曲线(复测闭环)", 15.0f);
  const std::vector<ai::TrendPoint>& points = trend.points;
  // One point makes no line, and front() and back() below need a value that exists, so fewer than
  // two points end here with a hint.
  if (points.size() < 2) {
    wrapped("样本不足:多打几天后这里会出现你的弱点改善曲线", 12.0f, kMuted);
    return;
  }
  wrapped(trend.caption, 12.0f, kMuted);
  vspace(4.0f);
  std::vector<double> values;
  values.reserve(points.size());
  for (const ai::TrendPoint& p : points) values.push_back(p.avg_ev_loss_bb);
  const double first = values.front(), last = values.back();

  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The button does nothing when pressed: it reserves the 90 high plot area in the layout, so the
  // summary text lands below the lines, which are painted straight into the draw list.
  ImGui::InvisibleButton("##curve", ImVec2(w, 90.0f));
  const ImVec2 max(min.x + w, min.y + 90.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddLine(ImVec2(min.x, max.y), ImVec2(max.x, max.y), to_u32(kBorder), 1.0f);
  // The colour judges only the first value against the last; a rise and fall in between does not
  // change it. The summary below compares the same two.
  const ImU32 colour = to_u32(ai::curve_improving(first, last) ? kGreen : kRed);
  // The losses are mapped into the reserved rectangle, so the points come back in screen
  // coordinates, ready for the draw list.
  const std::vector<ai::Point> pts = ai::scale_curve_points(values, min.x, min.y, max.x, max.y);
  std::vector<ImVec2> line;
  line.reserve(pts.size());
  for (const ai::Point& p : pts) line.emplace_back(p.x, p.y);
  dl->AddPolyline(line.data(), static_cast<int>(line.size()), colour, ImDrawFlags_None, 2.0f);
  for (const ImVec2& p : line) dl->AddCircleFilled(p, 2.5f, colour);
  wrapped(ai::curve_summary(first, last), 11.5f, kMuted);
}

// ---------------------------------------------------------------- decision totals

void draw_totals_tiles(const std::vector<ai::Tile>& tiles) {
  for (size_t i = 0; i < tiles.size(); ++i) {
    // Every tile after the first stays on the same line, 14 to the right of the one before.
    if (i) ImGui::SameLine(0.0f, 14.0f);
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, 2.0f));
    label(tiles[i].value, 17.0f, tiles[i].colour);
    label(tiles[i].caption, 11.0f, kMuted);
    // Popped before the group ends, so the tight 2 high spacing holds between value and caption
    // only and the usual spacing follows the tile.
    ImGui::PopStyleVar();
    ImGui::EndGroup();
  }
}

// The tiles are read from the JSON on each draw; when that yields none, the loading text takes
// their place.
void draw_overview_totals(const app::AppState& app) {
  strong_label("决策总览", 15.0f);
  vspace(4.0f);
  const std::optional<std::vector<ai::Tile>> tiles = ai::overview_tiles(app.overview_json);
  if (!tiles) {
    label(app::shell::loading_text(app), 13.0f, kMuted);
    return;
  }
  draw_totals_tiles(*tiles);
}

// ---------------------------------------------------------------- heat rows

void draw_street_ev_heat_row(const api::StreetEvRow& row, size_t index) {
  // Each row uses the same "##heat_cell" name, so the row index keeps their ImGui IDs apart.
  ImGui::PushID(static_cast<int>(index));
  CentredRow line(26.0f);
  {
    FontScope fs(13.0f, FontFamily::Monospace);
    const std::string_view street = ai::heat_street_label(row.street);
    // The row is told the height of each item just before that item is drawn; here it is the line
    // height of the monospace font, so this has to stay inside the font scope.
    line.item(ImGui::GetTextLineHeight());
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kText));
    // This form checks the current font, so it too must run while the scope is open.
    need_glyphs(street);
    // The end is passed because a string_view need not be closed by a zero.
    ImGui::TextUnformatted(street.data(), street.data() + street.size());
    ImGui::PopStyleColor();
  }
  line.item(26.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##heat_cell", ImVec2(72.0f, 26.0f));
  // ImGui answers this for the last item submitted, so it is asked right after the button and kept
  // for the hover text further down.
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ai::HeatCell cell = ai::heat_cell(row);
  dl->AddRectFilled(p, ImVec2(p.x + 72.0f, p.y + 26.0f), to_u32(cell.fill), 7.0f);
  // Centred on the cell: half of 72 by 26 is 36 by 13.
  paint_text(dl, cell.text, 13.0f, app::Vec2{p.x + 36.0f, p.y + 13.0f}, HAlign::Centre, VAlign::Centre,
             cell.text_colour);
  if (hovered) hover_text(ai::heat_hover_text(row));
  line.item(label_height(12.0f));
  label(ai::heat_samples_text(row), 12.0f, kMuted);
  ImGui::PopID();
}

// Tells three cases apart: no rows yet (loading text), an empty reply (a hint and a button to play
// a match), and rows to draw.
void draw_insights_street_ev(app::AppState& app) {
  strong_label("漏洞热图", 15.0f);
  wrapped("各街平均 EV 损失(bb/决策)· 样本 <30 灰显", 12.0f, kMuted);
  vspace(6.0f);
  if (!app.heatmap_rows) {
    label(app::shell::loading_text(app), 13.0f, kDim);
    return;
  }
  if (app.heatmap_rows->empty()) {
    wrapped("暂无数据:完成 1 局对局或几道练习题后生成", 13.0f, kDim);
    vspace(6.0f);
    if (secondary_button("去打一局生成数据", 0.22f)) ai::play_for_data(app);
    // Pressed without a login: the match waits for one, and says so here.
    if (const std::optional<std::string> waiting = app::practice::pending_start_line(app)) {
      vspace(4.0f);
      wrapped(*waiting, 12.0f, kAmber);
    }
    return;
  }
  const std::vector<api::StreetEvRow>& rows = *app.heatmap_rows;
  // Only the vertical spacing shrinks, which packs the rows; the horizontal one keeps the style's
  // value.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2.0f));
  for (size_t i = 0; i < rows.size(); ++i) draw_street_ev_heat_row(rows[i], i);
  ImGui::PopStyleVar();
}

// ---------------------------------------------------------------- rating card

void draw_insights_rating(app::AppState& app) {
  strong_label("段位评级", 15.0f);
  ImGui::SameLine();
  const char* kRefresh = "↻ 刷新";
  const ButtonStyle style{kPanel, std::nullopt, kMuted, 12.0f, 22.0f};
  // The width is worked out before the button is drawn, as its text at size 12 plus the padding on
  // both sides, and must match the style above.
  const float bw = text_width(kRefresh, 12.0f) + 2.0f * kButtonPadding.x;
  // Moves the button to the right edge: with 200 left and a button of 60 the cursor shifts by 140.
  // In a narrower card the shift stops at 0 and the button stays beside the title.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - bw));
  if (styled_button(kRefresh, 0.0f, style)) {
    app::shell::refresh_insights_rating_card(app);
  }
  vspace(4.0f);
  const std::optional<ai::InsightsRating> rating = ai::read_insights_rating(app.rating_json);
  if (!rating) {
    label(app::shell::loading_text(app), 13.0f, kMuted);
    return;
  }
  const ai::InsightsRating& r = *rating;
  {
    FontScope fs(22.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(kAmber));
    const std::string text = "Glicko " + r.rating;
    need_glyphs(text);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
  }
  // The closed block has already restored the font, but the last item is still the score text, so
  // the hover applies to it.
  if (ImGui::IsItemHovered()) {
    hover_text("段位分(Glicko):按每个决策与基准策略的偏离加权更新,和输赢无关;分数越高 = 决策越接近基准。");
  }
  label(ai::rating_effective_text(r), 12.0f, kMuted);
  if (ImGui::IsItemHovered()) {
    hover_text("有效决策 = 计入评级的决策数(基准未覆盖/超时自动的不计);±RD 是评分不确定度——新号大,多打后收敛,期间升降别太当真。");
  }
  // The first colour fills the finished part of the bar, the second its track; the pop below takes
  // both off together.
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, to_vec4(kGreen));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, to_vec4(kRaised));
  ImGui::ProgressBar(r.progress, ImVec2(std::max(1.0f, ImGui::GetContentRegionAvail().x), 8.0f), "");
  ImGui::PopStyleColor(2);
  if (ImGui::IsItemHovered()) hover_text("校准进度:有效决策积累到约 500 个后,段位分基本收敛。");
  vspace(4.0f);
  wrapped(r.status_line, 13.0f, kText);
}

// ---------------------------------------------------------------- resolved leaks

void draw_resolved_leaks(const std::vector<api::LeakResolved>& resolved, int64_t now) {
  label("已消灭漏洞 ✓", 15.0f, kGreen);
  wrapped("连续达标后被判定消灭的弱点(本周口径,保持住)", 11.5f, kMuted);
  vspace(4.0f);
  if (resolved.empty()) {
    wrapped("暂无:弱点从「改善中」到「消灭」需要连续达标,继续按处方练", 12.0f, kDim);
    return;
  }
  for (size_t i = 0; i < resolved.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    // Width and left edge are taken before the first label, since both change once the cursor
    // moves along the line.
    const float row_w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const float x0 = ImGui::GetCursorPosX();
    // The group turns mark, name and age into one item, so the hover text appears over the row as
    // a whole.
    ImGui::BeginGroup();
    label("✓", 13.0f, kGreen);
    ImGui::SameLine();
    label(game::leak_key_label(resolved[i].key.value_or("")), 13.0f, kText);
    const std::string age = ai::resolved_age_text(resolved[i].resolved_at, now);
    ImGui::SameLine();
    // The age ends at the right edge: in a row 300 wide, an age 40 wide starts 260 from the left
    // edge. If the name already reaches past that, max() lets the age follow it instead of
    // covering it.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), x0 + row_w - text_width(age, 10.5f)));
    label(age, 10.5f, kDim);
    ImGui::EndGroup();
    if (ImGui::IsItemHovered()) {
      hover_text("消灭 = 该弱点桶的平均 EV 损失降到阈值内且稳定;不代表一劳永逸,风格漂移会复现。");
    }
    ImGui::PopID();
  }
}

}  // namespace

// The cards are drawn in callbacks that capture by reference, in order from top to bottom within
// each column.
void draw_insights_page_body(app::AppState& app, float width) {
  two_column_page(
      "##insights", width, 0.62f,
      [&] {
        // The gap belongs to the card, so without a trend the totals card moves up to the top.
        if (const std::optional<ai::LeakTrend> trend = ai::read_leak_trend(app.leak_trend_json)) {
          full_width_card("##curve_card", [&] { draw_improvement_curve(*trend); });
          vspace(kCardGap);
        }
        full_width_card("##totals_card", [&] { draw_overview_totals(app); });
        vspace(kCardGap);
        full_width_card("##heat_card", [&] { draw_insights_street_ev(app); });
      },
      [&] {
        full_width_card("##rating_card", [&] { draw_insights_rating(app); });
        vspace(kCardGap);
        if (app.weekly) {
          // The card draws from a copy, so it does not depend on app.weekly staying unchanged
          // while it is drawn.
          const std::vector<api::LeakResolved> resolved = app.weekly->leaks_resolved;
          full_width_card("##resolved_card", [&] { draw_resolved_leaks(resolved, static_cast<int64_t>(app::unix_seconds(app.wall_now()))); });
        } else {
          wrapped(util::fill("已消灭漏洞:{}", app::shell::loading_text(app)), 12.5f, kMuted);
        }
        vspace(kCardGap);
        // A map without cells would leave a card with headings only, so it gets no card.
        if (app.leak_map && !app.leak_map->cells.empty()) {
          const api::LeakMapJson map = *app.leak_map;
          draw_leak_map_card(map);
        }
      });
}

}  // namespace ui::insights
