/*
 * Lays out panels, tables, rows and cards whose sizes are known only after their content has been
 * drawn. Panels are drawn at the height kept from an earlier pass, and a shared flag records when
 * that height or a table column's width turns out different. build_settled_frame reads the flag
 * after each pass and builds the frame again while it is set, up to a fixed limit. Cards and page
 * columns need no second pass: they draw their content on an upper draw channel, measure it, then
 * paint the background on the channel below.
 */
#include "ui/layout.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app_state.h"
#include "app/layout.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/widgets.h"

namespace ui {

namespace {

constexpr float kSeparator = 1.0f;
// Content height assumed for a panel with nothing stored yet. A first content height more than
// half a pixel away from it marks the frame as unsettled.
constexpr float kFirstGuess = 40.0f;

// Shared by all layouts and tables of a pass. It stays set until take_layout_unsettled reads it,
// so one late change is enough to repeat the whole frame.
bool g_unsettled = false;

ImU32 separator_colour() { return to_u32(app::palette::kBorder); }

}  // namespace

PanelLayout::PanelLayout() {
  min_ = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  max_ = ImVec2(min_.x + std::max(0.0f, avail.x), min_.y + std::max(0.0f, avail.y));
  // Hashed with the window's current ID stack. Two layouts made at the same ID level share this
  // scope, so their top and bottom panels need different ids or they overwrite each other's
  // heights.
  scope_ = ImGui::GetID("##panel_layout");
}

// Draws the body in a borderless child window and measures it as a group, so the result is the
// content's height without the margins, even where the child cuts it off. The pushed styles stay
// in force while the body runs.
float PanelLayout::panel(const char* id, ImVec2 min, ImVec2 max, const PanelStyle& style,
                         const std::function<void()>& body) {
  ImGui::SetCursorScreenPos(min);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, to_vec4(style.fill));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.margin);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
  // ImGui reads a child size of 0 or less as relative to the space left, so an empty rectangle is
  // raised to 1 px instead of spreading over the rest of the window.
  const ImVec2 size(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f));
  ImGui::BeginChild(id, size, false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                        ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  // Must be read before EndChild, which makes the child itself the last item.
  const float used = ImGui::GetItemRectSize().y;
  ImGui::EndChild();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
  return used;
}

// Turns the stored content height into a panel height by adding both vertical margins. With a y
// margin of 8, a new panel gets 40 + 16 = 56; content of 3 with a margin of 4 gives 11, raised to
// 20. The storage belongs to the current window, so this and remember_height must both run with
// the parent window current, not the panel's child.
float PanelLayout::content_height(const char* id, const PanelStyle& style) {
  const float content = ImGui::GetStateStorage()->GetFloat(ImHashStr(id, 0, scope_), kFirstGuess);
  return std::max(kMinHeight, content + 2.0f * style.margin.y);
}

void PanelLayout::remember_height(const char* id, float used) {
  ImGuiStorage* st = ImGui::GetStateStorage();
  const ImGuiID key = ImHashStr(id, 0, scope_);
  // Compares content heights before the minimum is applied, so a change from 3 to 5 counts
  // although the panel stays at its minimum height. Differences up to half a pixel are stored
  // without asking for another pass.
  if (std::fabs(st->GetFloat(key, kFirstGuess) - used) > 0.5f) g_unsettled = true;
  st->SetFloat(key, used);
}

app::Rect PanelLayout::bottom(const char* id, const PanelStyle& style, const std::function<void()>& body) {
  const float sep = style.separator ? kSeparator : 0.0f;
  // The panel never takes more than the free height less its separator. In a region from 0 to 600,
  // a 56 px panel with a separator starts at 544, its line covers 543 to 544, and 543 becomes the
  // new bottom of the region.
  const float h = std::min(content_height(id, style), std::max(0.0f, max_.y - min_.y - sep));
  const float y = max_.y - h;
  const app::Rect drawn{min_.x, y, max_.x, max_.y};
  // The panel is drawn at the old height first; what it used is stored for the next pass.
  remember_height(id, panel(id, ImVec2(min_.x, y), max_, style, body));
  if (style.separator) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(min_.x, y - sep), ImVec2(max_.x, y), separator_colour());
  }
  max_.y = y - sep;
  return drawn;
}

void PanelLayout::top(const char* id, const PanelStyle& style, const std::function<void()>& body) {
  const float sep = style.separator ? kSeparator : 0.0f;
  const float h = std::min(content_height(id, style), std::max(0.0f, max_.y - min_.y - sep));
  const float y = min_.y + h;
  remember_height(id, panel(id, min_, ImVec2(max_.x, y), style, body));
  if (style.separator) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(min_.x, y), ImVec2(max_.x, y + sep), separator_colour());
  }
  min_.y = y + sep;
}

void PanelLayout::right(const char* id, float width, const PanelStyle& style, const std::function<void()>& body) {
  const float sep = style.separator ? kSeparator : 0.0f;
  // A request wider than the region is cut: 300 in a region of 250 with a separator gives 249.
  // Side widths come from the caller and are not stored, so these panels do not mark the frame
  // themselves.
  const float w = std::clamp(width, 0.0f, std::max(0.0f, max_.x - min_.x - sep));
  const float x = max_.x - w;
  panel(id, ImVec2(x, min_.y), max_, style, body);
  if (style.separator) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x - sep, min_.y), ImVec2(x, max_.y), separator_colour());
  }
  max_.x = x - sep;
}

void PanelLayout::left(const char* id, float width, const PanelStyle& style, const std::function<void()>& body) {
  const float sep = style.separator ? kSeparator : 0.0f;
  const float w = std::clamp(width, 0.0f, std::max(0.0f, max_.x - min_.x - sep));
  const float x = min_.x + w;
  panel(id, min_, ImVec2(x, max_.y), style, body);
  if (style.separator) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x, min_.y), ImVec2(x + sep, max_.y), separator_colour());
  }
  min_.x = x + sep;
}

void PanelLayout::central(const char* id, const PanelStyle& style, const std::function<void()>& body) {
  // Leaves the free region as it was, so a panel added afterwards would be drawn over this one.
  panel(id, min_, max_, style, body);
}

bool take_layout_unsettled() { return std::exchange(g_unsettled, false); }

void note_layout_unsettled() { g_unsettled = true; }

void end_fitted_table() {
  // Taken before EndTable, which makes the outer table, or none, current again. The widths are
  // compared after it, once the last cell is closed and its content counted.
  ImGuiTable* table = ImGui::GetCurrentTable();
  ImGui::EndTable();
  if (!table) return;
  // Each column was given the width its content took in the last frame; the
  // content of this one is known only now.
  for (int i = 0; i < table->ColumnsCount; ++i) {
    ImGuiTableColumn* column = &table->Columns[i];
    if (!column->IsEnabled) continue;
    if (std::fabs(ImGui::TableGetColumnWidthAuto(table, column) - column->WidthRequest) >= 1.0f) {
      note_layout_unsettled();
      return;
    }
  }
}

float give_way_column_width(int column, float natural, float least) {
  ImGuiTable* table = ImGui::GetCurrentTable();
  // Without a table or with a column out of range there is no room to measure, so the natural
  // width is passed as the room.
  if (!table || column < 0 || column >= table->ColumnsCount) return app::give_way_width(natural, natural, least);
  // The toolkit keeps the outer padding and the cell padding at both ends,
  // and the spacing and padding of two cells between two columns.
  const float gap = table->CellSpacingX1 + table->CellSpacingX2 + 2.0f * table->CellPaddingX;
  // Room left for the column. With a work width of 400, outer and cell padding of 4, no spacing
  // and three columns, the ends leave 384, two gaps of 8 leave 368, and other columns of 60 and 80
  // leave 228.
  float room = table->WorkRect.GetWidth() - 2.0f * (table->OuterPaddingX + table->CellPaddingX);
  for (int i = 0; i < table->ColumnsCount; ++i) {
    if (i > 0) room -= gap;
    if (i != column) room -= ImGui::TableGetColumnWidthAuto(table, &table->Columns[i]);
  }
  return app::give_way_width(room, natural, least);
}

int build_settled_frame(const std::function<void(bool again)>& build) {
  take_layout_unsettled();  // left by frames built elsewhere
  int passes = 0;
  do {
    build(passes > 0);
    ++passes;
  } while (take_layout_unsettled() && passes < kLayoutPasses);
  return passes;
}

// ---------------------------------------------------------------- fixed-width regions

namespace {

constexpr ImGuiTableFlags kRegionFlags =
    ImGuiTableFlags_NoPadOuterX | ImGuiTableFlags_NoPadInnerX | ImGuiTableFlags_NoClip | ImGuiTableFlags_NoSavedSettings;

}  // namespace

void fixed_width_region(const char* id, float width, const std::function<void()>& body) {
  const float w = std::max(width, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
  if (ImGui::BeginTable(id, 1, kRegionFlags, ImVec2(w, 0.0f))) {
    ImGui::TableSetupColumn("##c", ImGuiTableColumnFlags_WidthFixed, w);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // Popped so that tables inside the body get the normal cell padding. The push after the body
    // restores the balance, so the single pop at the end fits whether or not BeginTable succeeded.
    ImGui::PopStyleVar();
    body();
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void two_column_region(const char* id, float left_width, float gap, float right_width,
                       const std::function<void()>& left, const std::function<void()>& right) {
  const float lw = std::max(left_width, 1.0f), gw = std::max(gap, 0.0f), rw = std::max(right_width, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
  if (ImGui::BeginTable(id, 3, kRegionFlags, ImVec2(lw + gw + rw, 0.0f))) {
    ImGui::TableSetupColumn("##l", ImGuiTableColumnFlags_WidthFixed, lw);
    // ImGui sizes a fixed column set up with width 0 by its content, hence at least 1 px.
    ImGui::TableSetupColumn("##g", ImGuiTableColumnFlags_WidthFixed, std::max(gw, 1.0f));
    ImGui::TableSetupColumn("##r", ImGuiTableColumnFlags_WidthFixed, rw);
    ImGui::TableNextRow();
    ImGui::PopStyleVar();
    ImGui::TableSetColumnIndex(0);
    left();
    ImGui::TableSetColumnIndex(2);
    right();
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

// ---------------------------------------------------------------- centred rows

CentredRow::CentredRow(float height) : height_(height) {
  ImGui::BeginGroup();
  y0_ = ImGui::GetCursorPosY();
}

// Closes the group opened by the constructor, so the row must go out of scope before any group or
// window around it ends.
CentredRow::~CentredRow() { ImGui::EndGroup(); }

void CentredRow::item(float h, float spacing) {
  if (!first_) ImGui::SameLine(0.0f, spacing);
  first_ = false;
  // Measured from the row's top, not from the previous item, so offsets do not add up along the
  // row.
  ImGui::SetCursorPosY(y0_ + app::centred_offset(height_, h));
  // The row places every item itself: the toolkit would lower text that
  // follows a framed widget on its line, and measure each item from its own
  // top with the tallest height of the line, which makes the row too tall.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->DC.CurrLineTextBaseOffset = 0.0f;
  w->DC.CurrLineSize.y = 0.0f;
}

float label_height(float size) { return font(size)->FontSize; }

float frame_height() { return ImGui::GetFrameHeight(); }

// ---------------------------------------------------------------- cards

CardStyle default_card_style() {
  return CardStyle{app::palette::kPanel, app::palette::kBorder, 1.0f, 16.0f, 12.0f};
}

void card(const char* id, float width, const CardStyle& style, const std::function<void()>& body) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // A splitter of its own: cards sit inside other split areas (page frames).
  ImDrawListSplitter splitter;
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + style.margin, start.y + style.margin));
  ImGui::BeginGroup();
  fixed_width_region(id, width - 2.0f * style.margin, body);
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + style.margin;
  // An empty body still gives a card two margins tall.
  const ImVec2 end(start.x + width, std::max(bottom, start.y + 2.0f * style.margin));
  splitter.SetCurrentChannel(dl, 0);
  dl->AddRectFilled(start, end, to_u32(style.fill), style.rounding);
  if (style.border_width > 0.0f) dl->AddRect(start, end, to_u32(style.border), style.rounding, 0, style.border_width);
  splitter.Merge(dl);
  // The cursor goes back to the corner and one item claims the whole card, so whatever follows is
  // placed below its border.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, end.y - start.y));
}

void full_width_card(const char* id, const std::function<void()>& body) {
  const CardStyle style = default_card_style();
  // Never narrower than both margins plus 1 px, which is 33 with the default style, so the body
  // keeps a positive width.
  card(id, std::max(2.0f * style.margin + 1.0f, ImGui::GetContentRegionAvail().x), style, body);
}

void two_column_page(const char* id, float width, float left_share, const std::function<void()>& left,
                     const std::function<void()>& right) {
  // With a width of 900 and a share of 0.6 the body is 872, the left column 523.2 and the right
  // one 332.8 after the gap.
  const float body = std::max(1.0f, width - 28.0f);
  ImGui::PushID(id);
  fixed_width_region("##body", body, [&] {
    const float left_width = body * left_share;
    two_column_region("##columns", left_width, 16.0f, std::max(1.0f, body - left_width - 16.0f), left, right);
  });
  ImGui::PopID();
}

void draw_page_column(app::AppState& app, bool scroll, const std::function<void(app::AppState&, float)>& body) {
  if (scroll) {
    // A page just opened starts at its top, whatever was kept under its id.
    if (std::exchange(app.page_scroll_to_top, false)) ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("##page_scroll", ImVec2(0, 0), false);
  }
  const app::PageColumn col = app::page_column(ImGui::GetContentRegionAvail().x);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + col.margin);
  // The page frame: translucent dark green, radius 16, margins 14/14/10/14.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImDrawListSplitter splitter;
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + 14.0f, start.y + 10.0f));
  ImGui::BeginGroup();
  body(app, col.width);
  ImGui::EndGroup();
  const ImVec2 content_max = ImGui::GetItemRectMax();
  // Content wider than the column widens the frame instead of sticking out of it.
  const ImVec2 end(std::max(start.x + col.width, content_max.x + 14.0f), content_max.y + 14.0f);
  splitter.SetCurrentChannel(dl, 0);
  // Premultiplied (3, 14, 10, 48) as straight alpha.
  dl->AddRectFilled(start, end, IM_COL32(3 * 255 / 48, 14 * 255 / 48, 10 * 255 / 48, 48), 16.0f);
  splitter.Merge(dl);
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(end.x - start.x, end.y - start.y));
  if (scroll) {
    vspace(20.0f);
    ImGui::EndChild();
  }
}

}  // namespace ui
