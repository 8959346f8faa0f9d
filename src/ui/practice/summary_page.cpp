// The session summary: figures, grade mix, findings and the costliest decisions.
#include <imgui.h>

#include <string>

#include "app/app_state.h"
#include "app/practice/home.h"
#include "app/practice/session_control.h"
#include "app/practice/summary_page.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/practice/practice_pages.h"
#include "ui/widgets.h"

namespace ui::practice {

using namespace app::palette;

namespace {

// The group turns the card and its labels into one item, so the hover test after EndGroup covers
// the whole tile. Without it the test would see only the last item drawn inside. Tiles passed no
// hover text show no tooltip.
void draw_summary_stat_tile(const char* id, float tile_width, std::string_view value, app::Rgba colour,
                            std::string_view caption, std::optional<std::string_view> hover) {
  const CardStyle style = default_card_style();
  ImGui::BeginGroup();
  card(id, tile_width, style, [&] {
    label(value, 22.0f, colour);
    label(caption, 12.0f, kMuted);
  });
  ImGui::EndGroup();
  if (hover && ImGui::IsItemHovered()) wrapped_tooltip(*hover);
}

void draw_summary_stats_row(uint32_t hands, double bb100, double ev_total, bool has_ev) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The spacing given to the width calculation is also the one passed to SameLine below. If the
  // two differed, the tiles would no longer fill the row as calculated.
  const auto tiles = app::practice::summary_tile_widths(ImGui::GetContentRegionAvail().x, spacing);
  draw_summary_stat_tile("##hands", tiles[0], std::to_string(hands), kText, "手数", std::nullopt);
  ImGui::SameLine(0.0f, spacing);
  draw_summary_stat_tile("##bb100", tiles[1], app::practice::bb100_text(bb100), app::practice::bb100_colour(bb100), "bb/100(参考)",
                         "bb/100 = 每一百手的大盲盈亏,只反映这节的结果(含运气);段位与评价只看决策质量,与输赢无关。");
  ImGui::SameLine(0.0f, spacing);
  // has_ev travels with the total so that the text does not have to be judged from the number
  // alone: a total of 0 could be a real sum or no figures.
  draw_summary_stat_tile("##ev", tiles[2], app::practice::ev_total_text(ev_total, has_ev), kText, "EV 损失合计", std::nullopt);
}

// Draws a dot that behaves like a normal item: the Dummy reserves 10 by 10, so a SameLine after it
// puts the text beside the dot. The position is read first because Dummy moves the cursor. From
// (100, 200) the centre is (105, 205), and the radius of 4 leaves a margin of 1.
void spot(app::Rgba colour) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(10.0f, 10.0f));
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(p.x + 5.0f, p.y + 5.0f), 4.0f, to_u32(colour));
}

// Grouped for the same reason as the tiles: the tooltip appears over the dot, the caption and the
// value alike.
void draw_baseline_row(const api::BaselineMeta& meta) {
  ImGui::BeginGroup();
  spot(kGreen);
  ImGui::SameLine();
  label("评分基准", 12.0f, kMuted);
  ImGui::SameLine();
  label(api::format_baseline_label(meta), 12.0f, kText);
  ImGui::EndGroup();
  if (ImGui::IsItemHovered()) wrapped_tooltip(app::practice::baseline_hover_text(meta));
}

void draw_verdict_counts(uint32_t g, uint32_t y, uint32_t r) {
  const std::pair<std::string, app::Rgba> entries[] = {
      {"稳健 " + std::to_string(g), kGreen}, {"可优化 " + std::to_string(y), kAmber}, {"显著偏离 " + std::to_string(r), kRed}};
  // SameLine must be skipped before the first entry, or the counts would be attached to whatever
  // was drawn last, here the line of the bar above.
  bool first = true;
  for (const auto& [text, colour] : entries) {
    if (!first) ImGui::SameLine();
    first = false;
    spot(colour);
    ImGui::SameLine();
    label(text, 13.0f, colour);
  }
}

// The bar is painted by hand over a Dummy that reserves its room. The hover test has to follow the
// Dummy directly, as it asks about the last item; the rectangles painted later are not items and
// do not disturb it. The tooltip receives the total, so counts of 12, 5 and 3 pass 20.
void draw_verdict_distribution(uint32_t g, uint32_t y, uint32_t r) {
  strong_label("决策质量分布", 15.0f);
  vspace(6.0f);
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 10.0f));
  if (ImGui::IsItemHovered()) wrapped_tooltip(app::practice::verdict_bar_hover_text(g + y + r));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The full track goes first and the segments on top, so it remains visible wherever no segment
  // covers it, for example with all counts at zero if no segments come back.
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + 10.0f), to_u32(kBorder), 5.0f);
  for (const auto& s : app::practice::verdict_bar_segments(g, y, r, w)) {
    // Segment ends are offsets from the left end of the bar: with the bar at x = 40, a segment
    // from 0 to 120 is painted from 40 to 160.
    dl->AddRectFilled(ImVec2(p.x + s.x0, p.y), ImVec2(p.x + s.x1, p.y + 10.0f), to_u32(s.colour), 5.0f);
  }
  vspace(6.0f);
  draw_verdict_counts(g, y, r);
}

void draw_summary_findings(const std::vector<std::string>& findings) {
  strong_label("今天的三个发现", 15.0f);
  vspace(3.0f);
  for (const auto& line : findings) {
    wrapped_label(line, 13.0f, kText, ImGui::GetContentRegionAvail().x);
    vspace(2.0f);
  }
}

// One invisible button spans the row and takes the clicks; dot, texts and figure are then painted
// over it through the draw list. Its ID is the same for each row, so the caller must push a
// distinct ID around the call.
void draw_top_decision_row(app::AppState& app, const game::DecisionRec& d) {
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##top_row", ImVec2(w, 46.0f));
  // A row whose hand the summary does not hold opens nothing: no link look.
  if (ImGui::IsItemHovered() && app::practice::top_decision_opens(app, d)) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const app::Rgba grade = app::practice::decision_grade_colour(d.verdict);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Half of the row height of 46. With the row at y = 100 the middle is 123, the title centres on
  // 113 and the cards on 133.
  const float mid = p.y + 23.0f;
  dl->AddCircleFilled(ImVec2(p.x + 8.0f, mid), 5.0f, to_u32(grade));
  paint_text(dl, app::practice::top_decision_title(d), 14.0f, {p.x + 24.0f, mid - 10.0f}, HAlign::Left, VAlign::Centre, kText);
  paint_text(dl, app::practice::top_decision_cards(d), 12.0f, {p.x + 24.0f, mid + 10.0f}, HAlign::Left, VAlign::Centre, kMuted);
  // A decision without an EV figure leaves the right end of the row blank. Otherwise the figure
  // ends 8 short of the edge, in the colour of the grade dot.
  if (auto ev = app::practice::top_decision_ev(d)) {
    paint_text(dl, *ev, 14.0f, {p.x + w - 8.0f, mid}, HAlign::Right, VAlign::Centre, grade);
  }
  // Acted on only after the painting, so opening the decision cannot change what this row was
  // still reading.
  if (clicked) app::practice::open_decision_from_summary(app, d);
}

// The first button only switches the page; the other two go through the session code. A new match
// may have to wait for the login, and the line under the buttons then tells so on this page.
void draw_summary_buttons(app::AppState& app) {
  if (primary_button("进入本局整体分析(范围 · 策略)", 0.5f)) app.page = app::shell::Page::of(app::shell::PageKind::Review);
  ImGui::SameLine();
  if (secondary_button("回首页", 0.2f)) app::practice::summary_go_home(app);
  ImGui::SameLine();
  if (secondary_button("再来一局", 0.2f)) app::practice::start_or_return_to_table(app);
  draw_pending_start_line(app);
}

}  // namespace

void draw_amber_line(std::string_view line) {
  spot(kAmber);
  ImGui::SameLine();
  label(line, 13.0f, kAmber);
}

// The figures come from the summary passed in, the findings from the hand log. Optional parts
// bring their own gap with them, so a missing one leaves no hole.
void draw_summary_page_body(app::AppState& app, float width, const game::SessionSummary& summary) {
  const float body = std::max(1.0f, width - 28.0f);
  fixed_width_region("##summary_body", body, [&] {
    // This notice and the next are independent and can both appear, one above the other.
    if (const auto line = app::practice::previous_match_line(app)) {
      draw_amber_line(*line);
      vspace(8.0f);
    }
    if (const auto line = app::practice::grades_missing_line(summary)) {
      draw_amber_line(*line);
      vspace(8.0f);
    }
    draw_summary_stats_row(summary.hands, summary.bb100, summary.ev_total, summary.has_ev);
    if (app.baseline) {
      draw_baseline_row(*app.baseline);
      vspace(8.0f);
    }
    full_width_card("##verdicts", [&] { draw_verdict_distribution(summary.cnt_g, summary.cnt_y, summary.cnt_r); });
    // Findings are built from the logged hands, so an empty log drops the whole card, heading
    // included.
    if (!app.hand_log.empty()) {
      const std::vector<std::string> findings = app::practice::build_summary_findings(app.hand_log, app.summary);
      full_width_card("##findings", [&] { draw_summary_findings(findings); });
      vspace(10.0f);
    }
    if (!summary.top.empty()) {
      vspace(6.0f);
      strong_label("关键错误 Top " + std::to_string(summary.top.size()), 15.0f);
      for (size_t i = 0; i < summary.top.size(); ++i) {
        const game::DecisionRec& d = summary.top[i];
        // The cards and row buttons reuse the same names in each pass. The index on the ID stack
        // keeps them apart; without it ImGui would take several rows for one widget and mix up
        // their hover and clicks.
        ImGui::PushID(static_cast<int>(i));
        full_width_card("##top", [&] { draw_top_decision_row(app, d); });
        ImGui::PopID();
      }
    }
    vspace(8.0f);
    draw_summary_buttons(app);
  });
}

}  // namespace ui::practice
