// The range charts page: built-in teaching chart or one spot of an external
// matrix configuration, with advice, hand detail and glossary.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/charts/advice.h"
#include "app/charts/chart_data.h"
#include "app/charts/chart_focus.h"
#include "app/charts/matrix.h"
#include "app/charts/spots.h"
#include "app/colour.h"
#include "ui/charts/charts_page.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/layout.h"
#include "ui/widgets.h"
#include "util/text.h"

namespace ui::charts {

using namespace app::palette;
using app::charts::ChartPageState;
using app::charts::ChartAction;
using app::charts::ChartTier;

namespace {

// Passed around as an optional; an empty one means the cell gets no outline.
struct Outline {
  float width;
  app::Rgba colour;
};

// A cell shows one outline at most. In the built-in grid focus wins over selection, and selection
// over deviation.
constexpr Outline kFocusOutline{2.4f, app::rgb(245, 183, 78)};
constexpr Outline kSelectedOutline{2.0f, app::rgb(255, 255, 255)};
constexpr Outline kDeviationOutline{1.6f, app::rgb(56, 189, 248)};
constexpr app::Rgba kRaiseColour = app::rgb(245, 158, 11);

// Fold leaves the switch for the grey below, which also covers a value outside the enum.
app::Rgba action_colour(ChartAction a) {
  switch (a) {
    case ChartAction::Open: return kRaiseColour;
    case ChartAction::ThreeBet: return kRed;
    case ChartAction::Call: return kGreen;
    case ChartAction::Fold: break;
  }
  return app::rgb(58, 68, 80);
}

// The font scope has to open before CalcTextSize, which measures with the current font; otherwise
// the clickable box would not fit the text. Without a colour the current text colour stays.
bool small_selectable(const std::string& text, bool selected, float size, std::optional<app::Rgba> colour = {}) {
  FontScope fs(size);
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(*colour));
  const bool clicked = literal_selectable(text, selected, ImGui::CalcTextSize(text.c_str()));
  if (colour) ImGui::PopStyleColor();
  return clicked;
}

// Selectables laid out left to right, wrapping when the row is full.
class WrapRow {
 public:
  // The right edge is fixed in screen coordinates from the cursor, so create the row exactly where
  // its first item will go.
  explicit WrapRow(float width) : right_(ImGui::GetCursorScreenPos().x + width) {}
  // Call it right before each item, with the text and size that item is drawn with. SameLine is
  // tried first to learn where the item would start, and NewLine takes that back when it would
  // cross the edge. With width 200, gaps of 8 and items 90 wide, the second ends at 188 and stays,
  // while the third would end at 286 and wraps. The first item never wraps, even when it is wider
  // than the row.
  void before(const std::string& text, float size) {
    FontScope fs(size);
    const float w = ImGui::CalcTextSize(text.c_str()).x;
    if (count_ > 0) {
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + w > right_) ImGui::NewLine();
    }
    ++count_;
  }

 private:
  float right_;
  int count_ = 0;
};

// A default card whose body is told the inner width to wrap at.
void card_at(const char* id, float width, const std::function<void(float)>& body) {
  // The body gets the width without both margins, and at least 1 so that a very narrow card still
  // yields a positive wrap width.
  const CardStyle style = default_card_style();
  card(id, width, style, [&] { body(std::max(1.0f, width - 2.0f * style.margin)); });
}

// Draws straight into the draw list, so the layout cursor does not move. The height of the whole
// text centres the block vertically, then each line is measured again for its own horizontal
// centre.
void paint_label(ImDrawList* dl, ImVec2 min, ImVec2 max, const std::string& text, float size) {
  ImFont* f = font(size);
  need_glyphs(f, text);
  const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
  // Each line centred on its own.
  float y = (min.y + max.y) / 2.0f - ts.y / 2.0f;
  size_t start = 0;
  // With `<=` an empty text, or one ending in a newline, still gives a last empty line. After the
  // last line `start` is size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const ImVec2 ls = f->CalcTextSizeA(size, FLT_MAX, 0.0f, line.c_str());
    const ImVec2 pos((min.x + max.x) / 2.0f - ls.x / 2.0f, y);
    // The dark copy, one pixel down and right, goes first so that the white text lies over it and
    // stays readable on bright bars.
    dl->AddText(f, size, ImVec2(pos.x + 1.0f, pos.y + 1.0f), IM_COL32(0, 0, 0, 190), line.c_str());
    dl->AddText(f, size, pos, IM_COL32(255, 255, 255, 255), line.c_str());
    y += ls.y;
    start = end + 1;
  }
}

// Goes under everything else in a cell, so the part no bar covers shows this translucent ground.
// Integer division turns the colour into 91, 111 and 134 at alpha 89.
void paint_base(ImDrawList* dl, ImVec2 min, ImVec2 max) {
  // Premultiplied (32, 39, 47, 89) as straight alpha.
  dl->AddRectFilled(min, max, IM_COL32(32 * 255 / 89, 39 * 255 / 89, 47 * 255 / 89, 89), 4.0f);
}

void paint_outline(ImDrawList* dl, ImVec2 min, ImVec2 max, const std::optional<Outline>& o) {
  if (o) dl->AddRect(min, max, to_u32(o->colour), 4.0f, 0, o->width);
}

// Later shapes cover earlier ones, so the order is ground, bar, outline, label. The bar grows from
// the bottom edge, its top lying at max.y - h.
void paint_chart_cell(ImVec2 min, ImVec2 max, float fraction, ChartAction action, const std::string& text, float size,
                      const std::optional<Outline>& outline) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  paint_base(dl, min, max);
  const float h = app::charts::single_bar_height(max.y - min.y, fraction);
  if (h > 0.0f) {
    // A full bar follows the rounded ground at all four corners, a partial one only at the bottom,
    // with a flat top. The 0.999 limit absorbs float rounding in a frequency that is meant to be
    // 1.
    const ImDrawFlags corners = fraction >= 0.999f ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersBottom;
    dl->AddRectFilled(ImVec2(min.x, max.y - h), max, to_u32(action_colour(action)), 4.0f, corners);
  }
  paint_outline(dl, min, max, outline);
  paint_label(dl, min, max, text, size);
}

// Raise sits at the bottom and call directly on top of it. In a cell 40 high with bar heights of
// 10 for raise and 20 for call, raise fills the lowest 10, call the next 20, and the top 10 stay
// ground.
void paint_stacked_chart_cell(ImVec2 min, ImVec2 max, float raise, float call, const std::string& text, float size,
                              const std::optional<Outline>& outline) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  paint_base(dl, min, max);
  const auto bars = app::charts::stacked_bars(max.y - min.y, raise, call);
  if (bars.draw_call) {
    dl->AddRectFilled(ImVec2(min.x, max.y - bars.raise - bars.call), ImVec2(max.x, max.y - bars.raise),
                      to_u32(kGreen), 2.0f, ImDrawFlags_RoundCornersTop);
  }
  if (bars.draw_raise) {
    dl->AddRectFilled(ImVec2(min.x, max.y - bars.raise), max, to_u32(kRaiseColour), 4.0f,
                      ImDrawFlags_RoundCornersBottom);
  }
  paint_outline(dl, min, max, outline);
  paint_label(dl, min, max, text, size);
}

// The 13x13 grid; `cell` paints one cell and returns its hover text.
template <class CellFn>
void chart_grid(const char* id, float side, ChartPageState& page, CellFn&& cell) {
  // Keeps the cell IDs of one grid apart from those of another, since both number their cells
  // alike.
  ImGui::PushID(id);
  // Twelve gaps of 2 between 13 cells make the 24 that grid_and_card adds to the grid width;
  // change both together.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, 2.0f));
  for (uint8_t r = 0; r < 13; ++r) {
    for (uint8_t c = 0; c < 13; ++c) {
      if (c > 0) ImGui::SameLine();
      const std::string hand = app::charts::format_hand_class(r, c);
      // All buttons share the name "cell", so the number tells them apart: row 2, column 5 gives
      // 31, and the values run from 0 to 168 without repeats.
      ImGui::PushID(r * 13 + c);
      // Must be read before the button, which moves the cursor on.
      const ImVec2 min = ImGui::GetCursorScreenPos();
      const bool clicked = ImGui::InvisibleButton("cell", ImVec2(side, side));
      // Refers to the last item submitted, so it is stored before `cell` runs and could submit one
      // of its own.
      const bool hovered = ImGui::IsItemHovered();
      const ImVec2 max(min.x + side, min.y + side);
      // Painting happens before the click is handled, so a new selection gets its outline in the
      // next frame.
      const std::string hover = cell(r, c, hand, min, max);
      if (hovered) wrapped_tooltip(hover);
      if (clicked) {
        // A click on the selected hand clears the selection; any other hand replaces it.
        if (page.selected_hand == hand) {
          page.selected_hand.reset();
        } else {
          page.selected_hand = hand;
        }
      }
      ImGui::PopID();
    }
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
  vspace(8.0f);
}

// Draws one entry and leaves the cursor on the same line for the next. The caller has to finish
// the row with an item that doesn't, as both grids do with their closing label.
void legend_swatch(ChartAction a, const char* text) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  FontScope fs(11.5f);
  const float lh = ImGui::GetTextLineHeight();
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, p.y + (lh - 10.0f) / 2.0f),
                                            ImVec2(p.x + 10.0f, p.y + (lh + 10.0f) / 2.0f), to_u32(action_colour(a)),
                                            3.0f);
  // The square above is only paint, so this reserves its room; without it the text would be laid
  // over the square.
  ImGui::Dummy(ImVec2(10.0f, lh));
  ImGui::SameLine();
  label(text, 11.5f, kMuted);
  ImGui::SameLine(0.0f, 8.0f + ImGui::GetStyle().ItemSpacing.x);
}

// Cell colour, bar and label follow the chosen display tier. Mode 1 is the defence view, and any
// other mode reads the opening ranges.
void draw_builtin_chart_grid(const app::AppState& app, ChartPageState& page, float side,
                             const std::vector<std::string>& matchups) {
  namespace ch = app::charts;
  const ch::Asset& asset = ch::builtin_chart_asset();
  const bool defence = page.mode == 1;
  const std::string spot = ch::format_spot_name(page, matchups);
  const float size = page.tier == ChartTier::Full ? 9.5f : 10.5f;
  chart_grid("builtin-grid", side, page, [&](uint8_t r, uint8_t c, const std::string& h, ImVec2 min, ImVec2 max) {
    const ch::CellAction ca = defence ? ch::defense_cell_action(asset, spot, h, page.tier)
                                      : ch::rfi_cell_action(asset, spot, h, page.tier);
    // Fetched without the tier, so hover text and deviation check work from the same numbers at
    // each display level.
    const auto bars = defence ? ch::defense_cell_bars(asset, spot, h) : ch::rfi_cell_bars(asset, spot, h);
    std::optional<Outline> outline;
    // Focus is matched by row and column, selection by hand name. The deviation test comes last
    // and is skipped for a focused or selected cell, so its outline stays hidden there until the
    // mark is gone.
    if (page.has_focus() && page.focus->row == r && page.focus->col == c) {
      outline = kFocusOutline;
    } else if (page.selected_hand == h) {
      outline = kSelectedOutline;
    } else if (ch::is_deviation(app.preflop_stats_json, spot, h, defence, defence ? std::max(bars.first, bars.second) : bars.first)) {
      outline = kDeviationOutline;
    }
    // The bar and the printed label both take `ca.shown`, so they cannot disagree.
    paint_chart_cell(min, max, ca.shown, ca.action, ch::builtin_cell_label(h, page.tier, ca.shown), size, outline);
    return ch::builtin_hover_text(h, defence, bars);
  });
  legend_swatch(ChartAction::Open, "开池/加注");
  legend_swatch(ChartAction::ThreeBet, "3bet");
  legend_swatch(ChartAction::Call, "跟注");
  legend_swatch(ChartAction::Fold, "弃牌");
  label("色块高度 = 动作频率", 11.0f, kDim);
  if (!defence) {
    // Looked up with find because the asset is const; a spot without an entry simply shows no
    // rate.
    auto it = asset.rfi.find(spot);
    if (it != asset.rfi.end()) {
      ImGui::SameLine();
      label(util::fill("{} 开池率 {}%", spot, util::format_fixed(ch::open_rate_percent(it->second), 1)), 11.5f,
            kMuted);
    }
  }
}

// Only selection is outlined here, as focus and deviation belong to the built-in chart. The tier
// comes in by value, and the caller hands the same one to the detail card.
void draw_matrix_spot_grid(ChartPageState& page, ChartTier tier, float side, const app::charts::MatrixSpot& spot) {
  namespace ch = app::charts;
  chart_grid("matrix-grid", side, page, [&](uint8_t, uint8_t, const std::string& h, ImVec2 min, ImVec2 max) {
    const ch::MatrixCell cell = ch::matrix_cell(spot, h, tier);
    std::optional<Outline> outline;
    if (page.selected_hand == h) outline = kSelectedOutline;
    const std::string text = ch::matrix_cell_label(h, tier, cell);
    // Stacked bars need the full tier and a hand inside the range. Otherwise one bar in the colour
    // of the cell's action is drawn, which also covers hands outside the range.
    if (tier == ChartTier::Full && cell.in_range) {
      paint_stacked_chart_cell(min, max, cell.e, cell.g, text, 9.5f, outline);
    } else {
      paint_chart_cell(min, max, cell.f, cell.action, text, tier == ChartTier::Full ? 9.5f : 10.5f, outline);
    }
    return ch::matrix_hover_text(h, cell);
  });
  legend_swatch(ChartAction::Open, "加注(含全下)");
  legend_swatch(ChartAction::Call, "跟注");
  legend_swatch(ChartAction::Fold, "弃牌/范围外");
  label("色块高度 = 频率(全频率档:加注+跟注堆叠)", 11.0f, kDim);
  // The rate is optional in a spot and left out when absent.
  if (spot.open_pct) {
    ImGui::SameLine();
    label(util::fill("开池率 {}%", util::format_fixed(*spot.open_pct, 1)), 11.5f, kMuted);
  }
}

// Grid and card get the same `matchups` list, so the page's matchup index means the same spot in
// both. Without advice for the current state the card shows only a hint to click a cell.
void draw_chart_hand_advice(const app::AppState& app, ChartPageState& page, const std::vector<std::string>& matchups,
                            float width) {
  card_at("##chart-advice", width, [&](float wrap) {
    const std::optional<app::charts::HandAdvice> advice =
        app::charts::hand_advice(app::charts::builtin_chart_asset(), page, matchups, app.preflop_stats_json);
    if (!advice) {
      wrapped_label("点任意一格:看这手牌的标准打法与「为什么」", 13.0f, kMuted, wrap);
      return;
    }
    strong_label(advice->hand, 19.0f);
    label_on_baseline(advice->heading, 12.5f, kMuted, 19.0f);
    vspace(4.0f);
    label("结论", 12.0f, kGreen);
    wrapped_label(advice->sentence, 13.0f, kText, wrap);
    vspace(3.0f);
    label("理由", 12.0f, kGreen);
    if (advice->reason) wrapped_label(*advice->reason, 13.0f, kText, wrap);
    if (!advice->note.empty()) {
      vspace(3.0f);
      label("这个位置", 12.0f, kMuted);
      wrapped_label(advice->note, 12.5f, kMuted, wrap);
    }
    vspace(5.0f);
    wrapped_label(advice->summary, 12.5f, kText, wrap);
    // Present only when there is something to say about the player's own results; red marks the
    // leaking case.
    if (advice->own) {
      vspace(4.0f);
      wrapped_label(advice->own->text, 12.5f, advice->own->leaking ? kRed : kMuted, wrap);
    }
  });
}

void draw_glossary_card(bool& open, float width) {
  card_at("##chart-glossary", width, [&](float wrap) {
    // The flag flips before it is tested below, so the entries appear or vanish in the frame of
    // the click.
    if (small_selectable("术语表(23 条 · 新手先读这个)", open, 14.0f, kText)) open = !open;
    if (!open) return;
    vspace(4.0f);
    for (const auto& e : app::charts::kGlossary) {
      label(e.term, 12.5f, kAmber);
      wrapped_label(e.text, 12.0f, kText, wrap);
    }
  });
}

// Requires page.focus to be set, which the caller checks with has_focus(). Links only write
// `request`; the page itself changes after drawing.
void draw_focus_card(const std::string& focus_label, bool has_session, bool drill_active,
                     std::optional<app::shell::Page>& request, ChartPageState& page, float width) {
  card_at("##chart-focus", width, [&](float wrap) {
    wrapped_label(util::fill("已定位你的手牌 {} · 网格中金框标出,讲解卡即这手牌的打法", focus_label), 13.0f, kAmber, wrap);
    // `first` records a click on the table link, `any` whether some link already stands on the
    // line and the next one needs SameLine.
    bool first = false;
    bool any = false;
    if (has_session) {
      if (small_selectable("‹ 返回牌桌", false, 12.5f, kText)) {
        request = app::shell::Page::of(app::shell::PageKind::Table);
        first = true;
      }
      any = true;
    }
    // Left out in the frame in which the table link was clicked, so that request cannot be
    // replaced.
    if (drill_active && !first) {
      if (any) ImGui::SameLine();
      if (small_selectable("‹ 回到练习", false, 12.5f, kText)) request = app::shell::Page::of(app::shell::PageKind::Drills);
      any = true;
    }
    if (any) ImGui::SameLine();
    // The caller passes this very label as `focus_label`, so nothing after the reset may read that
    // reference.
    if (small_selectable("清除定位", false, 12.0f, kMuted)) page.focus->label.reset();
  });
  vspace(6.0f);
}

// A choice in the combo is written back through `index`; `spot` stays the one found before, so the
// caller has to look it up again for whatever it draws next.
void draw_matrix_spot_header(const std::vector<app::charts::SpotLabel>& spots, uint32_t& index,
                             const app::charts::MatrixSpot& spot) {
  // The labels sit centred on the box beside them.
  CentredRow row(frame_height());
  row.item(label_height(12.0f));
  label("局面", 12.0f, kMuted);
  row.item(frame_height());
  ImGui::SetNextItemWidth(300.0f);
  const std::string current = index < spots.size() ? spots[index].name : std::string();
  if (begin_literal_combo("##chart-spot", current)) {
    for (size_t i = 0; i < spots.size(); ++i) {
      // The position serves as ID, so two spots with the same name would still be separate
      // entries.
      ImGui::PushID(static_cast<int>(i));
      if (literal_selectable(spots[i].name, i == index)) index = static_cast<uint32_t>(i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  row.item(ImGui::GetTextLineHeight(), 6.0f);
  ImGui::TextUnformatted("|");
  row.item(label_height(11.5f), 6.0f);
  label(util::fill("{} · {}", app::charts::matrix_rate_text(spot), app::charts::precision_badge(spot.precision)),
        11.5f, kMuted);
}

// Uses the caller's tier and spot and reads the selected hand from the page, so it describes the
// same state as the grid beside it.
void draw_matrix_hand_detail(const ChartPageState& page, ChartTier tier, uint32_t index,
                             const app::charts::MatrixConfig& config, const app::charts::MatrixSpot& spot,
                             const std::vector<app::charts::SpotLabel>& spots, float width) {
  card_at("##chart-detail", width, [&](float wrap) {
    if (!page.selected_hand) {
      wrapped_label("点任意一格看该手牌在此口径下的频率;悬停看加注/跟注拆分", 13.0f, kMuted, wrap);
      return;
    }
    const std::string& h = *page.selected_hand;
    // An index past the list gives an empty name instead of reading out of range.
    const std::string name = index < spots.size() ? spots[index].name : std::string();
    strong_label(h, 19.0f);
    label_on_baseline(util::fill("{} · {}", name, app::charts::matrix_mix_text(spot, h)), 12.5f, kMuted, 19.0f);
    vspace(3.0f);
    wrapped_label(util::fill("口径:{} · 精度:{}", config.meta.label, app::charts::precision_badge(spot.precision)), 12.0f,
                  kMuted, wrap);
    if (spot.note && !spot.note->empty()) wrapped_label(util::fill("注:{}", *spot.note), 12.0f, kMuted, wrap);
    if (tier == ChartTier::Simple)
      wrapped_label("简版档只显示可背诵的纯动作;切到「标准/全频率」看混合频率。", 11.5f, kDim, wrap);
  });
}

// Grid with its legend, then the card: side by side when there is room.
void grid_and_card(float avail, const std::function<void(float)>& grid, const std::function<void(float)>& card_fn) {
  // The 24 is the twelve gaps of 2 between 13 cells. A cell side stays within 22 to 40 whatever
  // the width.
  const float side = std::clamp((avail - 24.0f) / 13.0f, 22.0f, 40.0f);
  const float g = 13.0f * side + 24.0f;
  // 396 is the gap of 16 plus at least 380 for the card. Cells below 40 take up the whole width,
  // so columns appear only once the side has reached its cap: 13 * 40 + 24 = 544, hence from a
  // width of 940. At 1000 the card gets 440; at 900 only 356 would remain, so it goes below.
  if (avail - g >= 396.0f) {
    const float right = avail - g - 16.0f;
    two_column_region("##chart-columns", g, 16.0f, right, [&] { grid(side); }, [&] { card_fn(right); });
  } else {
    grid(side);
    vspace(10.0f);
    card_fn(avail);
  }
}

// Writes the choice straight into the page. Calibre 0 is the built-in chart and calibre n is entry
// n - 1 of the matrix index, so without an index only the built-in entry is offered.
void draw_calibre_bar(ChartPageState& page) {
  namespace ch = app::charts;
  // The labels sit centred on the box beside them.
  CentredRow row(frame_height());
  row.item(label_height(12.0f));
  label("口径", 12.0f, kMuted);
  row.item(frame_height());
  ImGui::SetNextItemWidth(330.0f);
  const std::string current = ch::chart_calibre_label(page.calibre, page.matrix_index);
  if (begin_literal_combo("##chart-calibre", current)) {
    if (literal_selectable("教学口径 v1(全桌通用·100bb·无前注)", page.calibre == 0)) page.calibre = 0;
    if (page.matrix_index) {
      for (size_t i = 0; i < page.matrix_index->configs.size(); ++i) {
        const uint32_t n = static_cast<uint32_t>(i + 1);
        ImGui::PushID(static_cast<int>(n));
        if (literal_selectable(ch::calibre_entry_text(page.matrix_index->configs[i]), page.calibre == n))
          page.calibre = n;
        ImGui::PopID();
      }
    }
    ImGui::EndCombo();
  }
  row.item(ImGui::GetTextLineHeight(), 6.0f);
  ImGui::TextUnformatted("|");
  row.item(label_height(12.0f), 6.0f);
  label("显示级别", 12.0f, kMuted);
  // The order has to match the values of ChartTier, because the position is cast to the enum and
  // back.
  const char* tiers[] = {"简版(新手)", "标准", "全频率"};
  for (int i = 0; i < 3; ++i) {
    row.item(label_height(12.5f));
    ImGui::PushID(i);
    if (small_selectable(tiers[i], static_cast<int>(page.tier) == i, 12.5f)) page.tier = static_cast<ChartTier>(i);
    ImGui::PopID();
  }
}

// Requires a calibre of 1 or more. Each step may change the page state, and the later ones read it
// again, so the order from configuration to family to spot to grid matters.
void draw_external_view(ChartPageState& page, float avail) {
  namespace ch = app::charts;
  // The configuration is kept across frames and read again only when the calibre changes. A failed
  // load leaves the cache empty, so the next frame tries again.
  if (!page.config_cache || page.config_calibre != page.calibre) {
    page.config_cache.reset();
    // Calibre 3 reads configs[2]; the bound guards against a calibre beyond the index.
    if (page.matrix_index && page.calibre - 1 < page.matrix_index->configs.size())
      page.config_cache = ch::load_matrix_config(page.matrix_index->configs[page.calibre - 1]);
    page.config_calibre = page.calibre;
    // Hand and spot index were chosen in the previous configuration and mean nothing in the new
    // one. The family is kept.
    page.selected_hand.reset();
    page.spot = 0;
  }
  if (!page.config_cache) {
    card_at("##chart-load-failed", avail, [](float wrap) {
      wrapped_label("配置数据加载失败——检查 kelst/data/chart-configs/ 目录与 index.json", 13.0f, kRed, wrap);
    });
    return;
  }
  // Refers into the cache, so the cache must not be reset below this point in the frame.
  const ch::MatrixConfig& cfg = *page.config_cache;
  WrapRow row(avail);
  for (uint32_t i = 0; i < ch::kSpotFamilies.size(); ++i) {
    row.before(ch::kSpotFamilies[i].label, 13.0f);
    ImGui::PushID(static_cast<int>(i));
    if (small_selectable(ch::kSpotFamilies[i].label, page.family == i, 13.0f, kText)) {
      page.family = i;
      // Spot indices count within one family, so a new family starts at its first spot.
      page.spot = 0;
      page.selected_hand.reset();
    }
    ImGui::PopID();
  }
  vspace(4.0f);
  // Clamped because the stored family is used as an array index.
  const char* family = ch::kSpotFamilies[std::min<size_t>(page.family, ch::kSpotFamilies.size() - 1)].key;
  const auto spots = ch::build_matrix_spot_labels(cfg, family);
  if (spots.empty()) {
    card_at("##chart-no-data", avail, [](float) { label("该节无数据", 13.0f, kMuted); });
    return;
  }
  // The list may be shorter than the stored index expects; the first spot is the fallback.
  if (page.spot >= spots.size()) page.spot = 0;
  // Spots are keyed by the family key, a colon and the rest of the label.
  auto it = cfg.spots.find(std::string(family) + ":" + spots[page.spot].rest);
  if (it == cfg.spots.end()) return;
  const ch::MatrixSpot& spot = it->second;
  // Takes page.spot by reference and may change it, so `spot` serves only this header.
  draw_matrix_spot_header(spots, page.spot, spot);
  vspace(2.0f);
  if (!cfg.meta.size_note.empty()) wrapped_label(cfg.meta.size_note, 10.5f, kDim, avail);
  vspace(8.0f);
  // The header may have chosen another spot this frame.
  auto chosen = cfg.spots.find(std::string(family) + ":" + spots[page.spot].rest);
  if (chosen == cfg.spots.end()) return;
  const ChartTier tier = page.tier;
  grid_and_card(
      avail, [&](float side) { draw_matrix_spot_grid(page, tier, side, chosen->second); },
      [&](float w) { draw_matrix_hand_detail(page, tier, page.spot, cfg, chosen->second, spots, w); });
}

// Draws from top to bottom and lets each control change the page state at once, so the parts below
// a control already follow the new choice.
void draw_charts_body(app::AppState& app, float width, std::optional<app::shell::Page>& request) {
  namespace ch = app::charts;
  ChartPageState& page = app.chart;
  const float avail = std::max(1.0f, width - 28.0f);
  // Takes no height but spans the full width, so the content is as wide even when its texts are
  // short.
  ImGui::Dummy(ImVec2(avail, 0.0f));
  // Only the built-in grid draws the focus outline, so the card that points to it is shown only
  // there.
  if (page.calibre == 0 && page.has_focus()) {
    draw_focus_card(*page.focus->label, app.session.has_value(), app.drill.has_value(), request, page, avail);
  }
  draw_calibre_bar(page);
  if (!page.matrix_index) {
    wrapped_label(
        "未找到人数桌配置矩阵:6-9人桌×前注×straddle 等 32 口径不可用,仅教学口径可查(开发环境可设 "
        "VELMOR_CHART_CONFIGS 指路)",
        11.0f, kRed, avail);
  }
  vspace(6.0f);
  // Tested after the calibre bar, so a calibre chosen there switches the view in the same frame.
  if (page.calibre >= 1) {
    draw_external_view(page, avail);
  } else {
    // page.matchup is an index into this list, so the buttons, the grid and the advice all have to
    // use the same one.
    const std::vector<std::string> matchups = ch::list_defense_matchups();
    if (small_selectable("开池范围", page.mode == 0, 14.0f)) {
      page.mode = 0;
      // Each change of mode, position or matchup drops the selected hand, so the advice card
      // returns to its hint instead of explaining a hand picked in another chart.
      page.selected_hand.reset();
    }
    ImGui::SameLine();
    if (small_selectable("防守范围", page.mode == 1, 14.0f)) {
      page.mode = 1;
      page.selected_hand.reset();
    }
    vspace(6.0f);
    WrapRow row(avail);
    if (page.mode == 0) {
      for (uint32_t i = 0; i < ch::kRfiPositions.size(); ++i) {
        row.before(ch::kRfiPositions[i], 12.5f);
        ImGui::PushID(static_cast<int>(i));
        if (small_selectable(ch::kRfiPositions[i], page.position == i, 12.5f)) {
          page.position = i;
          page.selected_hand.reset();
        }
        ImGui::PopID();
      }
    } else {
      for (uint32_t i = 0; i < matchups.size(); ++i) {
        // The width check and the button need the same string, so the display text is built once
        // for both.
        const std::string text = ch::matchup_display(matchups[i]);
        row.before(text, 12.5f);
        ImGui::PushID(static_cast<int>(i));
        if (small_selectable(text, page.matchup == i, 12.5f)) {
          page.matchup = i;
          page.selected_hand.reset();
        }
        ImGui::PopID();
      }
    }
    vspace(8.0f);
    grid_and_card(
        avail, [&](float side) { draw_builtin_chart_grid(app, page, side, matchups); },
        [&](float w) { draw_chart_hand_advice(app, page, matchups, w); });
    vspace(6.0f);
    wrapped_label(ch::builtin_chart_asset().rationales.takeaway.rfi, 11.5f, kDim, avail);
  }
  vspace(10.0f);
  // Comes last under both views, and opening it pushes nothing else down.
  draw_glossary_card(page.glossary_open, avail);
}

}  // namespace

// One-time set-up, then the page itself. The index goes first because the body depends on it for
// the calibre list and for the warning when it is absent.
void draw_charts_page(app::AppState& app) {
  ChartPageState& page = app.chart;
  if (!page.index_loaded) {
    page.matrix_index = app::charts::load_matrix_index();
    // Set even when no index was found, so the lookup runs once and a missing index stays missing
    // for as long as this state lives.
    page.index_loaded = true;
  }
  page_header("翻前范围表",
              page.calibre == 0 ? "教学口径 v1 · 你的翻前决策按这张表评分"
                                : "来源:人数桌配置矩阵 · 数值为结构推导,非逐局面求解",
              std::nullopt);
  // The level picks the tier only on the first drawing; after that the tier chosen in the bar
  // stays. A level without a tier of its own keeps the current one.
  if (!page.tier_initialised) {
    if (auto t = app::charts::tier_for_level(app.config.level)) page.tier = *t;
    page.tier_initialised = true;
  }
  // Collects a page change asked for while drawing. It is applied after the column is done, so
  // app.page stays the same while the body is drawn.
  std::optional<app::shell::Page> request;
  draw_page_column(app, true, [&](app::AppState& a, float width) { draw_charts_body(a, width, request); });
  if (request) app.page = *request;
}

}  // namespace ui::charts
