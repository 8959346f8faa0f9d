/*
 * Draws the left navigation panel: section headers, entry rows, and at the bottom the connection
 * line and the version. Rows are placed at absolute screen positions with heights from
 * nav_metrics, which needs the number of entries and sections beforehand. An invisible button
 * gives each row its click area, and the visible parts are painted straight into the window's draw
 * list. A click is remembered while the rows are drawn and applied after everything else.
 */
#include "ui/shell/nav.h"

#include <imgui.h>

#include <cmath>
#include <optional>

#include "app/shell/nav.h"
#include "app/shell/version.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/paint.h"
#include "util/text.h"

namespace ui::shell {

using namespace app::palette;

namespace {

constexpr float kStroke = 1.6f;
constexpr float kTitleSize = 14.0f;
constexpr float kSubtitleSize = 10.5f;
constexpr float kNoteSize = 11.0f;

// Offsets are in screen directions: a negative dy lies above the centre.
ImVec2 at(ImVec2 c, float dx, float dy) { return ImVec2(c.x + dx, c.y + dy); }

// The entry icons, each inside a box about 14 px across centred on `c`.
void paint_nav_icon(ImDrawList* dl, std::string_view key, ImVec2 c, ImU32 col) {
  // The key is compared branch by branch; one that matches none ends in the plain circle of the
  // last branch, so its row still gets an icon.
  if (key == "home") {
    dl->AddLine(at(c, -7, 0), at(c, 0, -6.5f), col, kStroke);
    dl->AddLine(at(c, 0, -6.5f), at(c, 7, 0), col, kStroke);
    dl->AddLine(at(c, -5, -1.5f), at(c, -5, 6), col, kStroke);
    dl->AddLine(at(c, 5, -1.5f), at(c, 5, 6), col, kStroke);
    dl->AddLine(at(c, -5, 6), at(c, 5, 6), col, kStroke);
  } else if (key == "target") {
    dl->AddCircle(c, 7.0f, col, 24, kStroke);
    dl->AddCircle(c, 3.4f, col, 16, kStroke);
    dl->AddCircleFilled(c, 1.1f, col, 8);
  } else if (key == "grid") {
    // Centres lie at -5, 0 and 5, so squares 3.4 wide leave gaps of 1.6 and the whole grid spans
    // 13.4.
    constexpr float side = 3.4f, step = 5.0f;
    for (int r = -1; r <= 1; ++r) {
      for (int k = -1; k <= 1; ++k) {
        const ImVec2 m = at(c, k * step, r * step);
        dl->AddRect(at(m, -side / 2, -side / 2), at(m, side / 2, side / 2), col, 1.5f, 0, kStroke);
      }
    }
  } else if (key == "solver") {
    dl->AddLine(at(c, -6, 0), at(c, -1, 0), col, kStroke);
    dl->AddLine(at(c, -1, 0), at(c, 5, -5), col, kStroke);
    dl->AddLine(at(c, -1, 0), at(c, 5, 5), col, kStroke);
    dl->AddLine(at(c, 2, -2), at(c, 6, -1), col, kStroke);
    dl->AddCircleFilled(at(c, -6, 0), 1.6f, col, 8);
    dl->AddCircleFilled(at(c, 5, -5), 1.6f, col, 8);
    dl->AddCircleFilled(at(c, 5, 5), 1.6f, col, 8);
  } else if (key == "history") {
    dl->AddCircle(c, 7.0f, col, 24, kStroke);
    dl->AddLine(c, at(c, 0, -4.2f), col, kStroke);
    dl->AddLine(c, at(c, 3.0f, 2.4f), col, kStroke);
  } else if (key == "chart") {
    constexpr float w = 2.6f;
    // The bars share a bottom edge 6.5 below the centre and grow upwards; their middles lie at -6,
    // -1 and 4.
    const float heights[] = {5.0f, 9.0f, 13.0f};
    for (int i = 0; i < 3; ++i) {
      const float x = c.x - 6.0f + i * 5.0f;
      dl->AddRectFilled(ImVec2(x - w / 2, c.y + 6.5f - heights[i]), ImVec2(x + w / 2, c.y + 6.5f), col, 0.6f);
    }
  } else if (key == "trophy") {
    dl->AddRect(at(c, -4, -6.5f), at(c, 4, 1), col, 1.5f, 0, kStroke);
    dl->AddBezierCubic(at(c, -4, -5), at(c, -8, -5), at(c, -8, 0), at(c, -4, -0.5f), col, kStroke);
    dl->AddBezierCubic(at(c, 4, -5), at(c, 8, -5), at(c, 8, 0), at(c, 4, -0.5f), col, kStroke);
    dl->AddLine(at(c, 0, 1), at(c, 0, 4.5f), col, kStroke);
    dl->AddLine(at(c, -4, 6), at(c, 4, 6), col, kStroke);
  } else if (key == "user") {
    dl->AddCircle(at(c, 0, -3), 3.5f, col, 16, kStroke);
    dl->AddBezierCubic(at(c, -6.5f, 7), at(c, -6, 2), at(c, 6, 2), at(c, 6.5f, 7), col, kStroke);
  } else if (key == "table") {
    dl->AddRect(at(c, -6.5f, -5), at(c, 0.5f, 5), col, 2.0f, 0, kStroke);
    dl->AddRect(at(c, -1.5f, -3), at(c, 5.5f, 7), col, 2.0f, 0, kStroke);
  } else {
    dl->AddCircle(c, 6.0f, col, 20, kStroke);
  }
}

void paint_section_header(ImDrawList* dl, std::string_view section, float x0, float x1, float y, float height) {
  // The rule runs from 10 px after the title to 16 px before the right edge, and is left out when
  // a long title leaves no room. Flooring and adding 0.5 puts the one-pixel line on a pixel
  // centre: 20.3 becomes 20.5.
  const float cy = y + height * 0.5f;
  paint_text(dl, section, kNoteSize, app::Vec2{x0 + 16.0f, cy}, HAlign::Left, VAlign::Centre, kDim);
  const float rule_x0 = x0 + 16.0f + text_width(section, kNoteSize) + 10.0f;
  const float rule_x1 = x1 - 16.0f;
  if (rule_x1 > rule_x0) dl->AddLine(ImVec2(rule_x0, std::floor(cy) + 0.5f), ImVec2(rule_x1, std::floor(cy) + 0.5f),
                                     to_u32(kBorder), 1.0f);
}

// One entry row; true when clicked.
bool draw_nav_row(ImDrawList* dl, const app::shell::NavItem& item, bool current, float x0, float x1, float y, float height) {
  // The button has the same "##nav" label in each row, so the title is pushed as the ID that tells
  // rows apart; two entries with equal titles would clash. ImGui also rejects a button of zero
  // width or height.
  ImGui::SetCursorScreenPos(ImVec2(x0, y));
  ImGui::PushID(item.title.data(), item.title.data() + item.title.size());
  const bool clicked = ImGui::InvisibleButton("##nav", ImVec2(x1 - x0, height));
  ImGui::PopID();
  // Refers to the last submitted item, so it has to be asked before another item is added.
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

  const float top = y, bottom = y + height, cy = y + height * 0.5f;
  // The current entry's look wins over the hover look; hovering it changes nothing but the cursor.
  if (current) {
    dl->AddRectFilled(ImVec2(x0 + 6, top + 3), ImVec2(x1 - 6, bottom - 3), to_u32(kRaised), 8.0f);
    dl->AddRectFilled(ImVec2(x0, top + 7), ImVec2(x0 + 3, bottom - 7), to_u32(kGreen), 1.5f);
  } else if (hovered) {
    dl->AddRectFilled(ImVec2(x0 + 6, top + 3), ImVec2(x1 - 6, bottom - 3), to_u32(kPanel), 8.0f);
  }
  // The icon is centred 24 px in, and both text lines start at 46. The title's middle lies 9 px
  // above the row's middle and the subtitle's 11 px below it.
  paint_nav_icon(dl, item.icon, ImVec2(x0 + 24.0f, cy), to_u32(current ? kGreen : kMuted));
  paint_text(dl, item.title, kTitleSize, app::Vec2{x0 + 46.0f, cy - 9.0f}, HAlign::Left, VAlign::Centre,
             current || hovered ? kText : kMuted);
  paint_text(dl, item.subtitle, kSubtitleSize, app::Vec2{x0 + 46.0f, cy + 11.0f}, HAlign::Left, VAlign::Centre,
             current ? kMuted : kDim);
  if (item.alert) {
    const ImVec2 dot(x1 - 17.0f, cy);
    dl->AddCircleFilled(dot, 8.0f, to_u32(kRed), 20);
    paint_text(dl, "!", kNoteSize, app::Vec2{dot.x, dot.y}, HAlign::Centre, VAlign::Centre, kWhite);
  }
  return clicked;
}

}  // namespace

void draw_connection_status(const app::AppState& app) {
  const app::shell::ConnectionLine line = app::shell::connection_line(app);
  // The Dummy reserves the line in the layout, since painting into the draw list takes no space. A
  // 16 px margin, the 8 px dot and a 6 px gap put the text 30 px in.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float h = font(kNoteSize)->FontSize;
  ImGui::Dummy(ImVec2(16.0f + 8.0f + 6.0f + text_width(line.text, kNoteSize), h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddCircleFilled(ImVec2(p.x + 16.0f + 4.0f, p.y + h * 0.5f), 4.0f, to_u32(line.dot), 12);
  paint_text(dl, line.text, kNoteSize, app::Vec2{p.x + 16.0f + 8.0f + 6.0f, p.y + h * 0.5f}, HAlign::Left,
             VAlign::Centre, kMuted);
}

void draw_side_nav(app::AppState& app) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float x0 = origin.x, x1 = origin.x + avail.x;
  ImDrawList* dl = ImGui::GetWindowDrawList();

  const std::vector<app::shell::NavItem> items = app::shell::nav_items(app);
  size_t sections = 0;
  // Sections are counted first because nav_metrics has to share the height among headers and rows
  // before the first one is placed.
  for (size_t i = 0; i < items.size(); ++i) sections += app::shell::nav_starts_section(items, i) ? 1 : 0;
  const float line_h = font(kNoteSize)->FontSize;
  const app::shell::NavMetrics m = app::shell::nav_metrics(avail.y, items.size(), sections, 10.0f + line_h + 4.0f + line_h);

  // Held back until the end so that app.page stays the same through the loop and all rows are
  // judged against one page.
  std::optional<app::shell::Page> chosen;
  float y = origin.y + m.top_gap;
  for (size_t i = 0; i < items.size(); ++i) {
    const app::shell::NavItem& item = items[i];
    if (app::shell::nav_starts_section(items, i)) {
      // The section is dereferenced unchecked: nav_starts_section must be true only for an item
      // that has one.
      paint_section_header(dl, *item.section, x0, x1, y, m.section);
      y += m.section;
    }
    if (draw_nav_row(dl, item, app::shell::nav_item_is_current(item, app.page), x0, x1, y, m.row)) chosen = item.target;
    y += m.row;
  }

  // The bottom block, laid out from the bottom edge up; it never climbs over
  // the entries.
  const float version_y = std::max(origin.y + avail.y - 10.0f - line_h, y + m.block_gap + line_h + 4.0f);
  // The version's lower bound carries over to here: the connection line starts at `y +
  // m.block_gap` or further down, so in a short window the block is pushed down rather than over
  // the last row.
  const float conn_y = version_y - 4.0f - line_h;
  ImGui::SetCursorScreenPos(ImVec2(x0, conn_y));
  draw_connection_status(app);
  ImGui::SetCursorScreenPos(ImVec2(x0, version_y));
  const std::string version = util::fill("桌面原生版 v{}", app::shell::own_version());
  // Reserves the version's space in the layout; the text itself is painted and would not count.
  ImGui::Dummy(ImVec2(16.0f + text_width(version, kNoteSize), line_h));
  paint_text(dl, version, kNoteSize, app::Vec2{x0 + 16.0f, version_y}, HAlign::Left, VAlign::Top, kDim);

  if (chosen) app::shell::choose_nav_target(app, *chosen);
}

}  // namespace ui::shell
