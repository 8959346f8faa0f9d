#pragma once
// The side navigation without drawing: its entries for the current state,
// the connection line, and what a click on an entry does.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/colour.h"
#include "app/page.h"

namespace game {
struct TableModel;
}

namespace app {

struct AppState;

struct NavItem {
  Page target;
  std::optional<std::string_view> section;  // shown above the first entry of a section
  std::string_view icon;                    // key of the drawn icon
  std::string_view title;
  std::string subtitle;
  bool alert = false;  // the red "!"
};

// The entries in order: "回到牌桌" first while a session handle exists, then
// the eight entries of the sections "练", "学" and "我".
std::vector<NavItem> nav_items(const AppState& app);

// Subtitle of the "回到牌桌" entry from the table's state.
std::string table_entry_subtitle(const game::TableModel& table);

// Current when the page is the entry's target; the summary's entry also
// stays current on a decision's detail.
bool nav_item_is_current(const NavItem& item, const Page& page);

// What the entry announces to assistive technology: "导航:" and the title.
std::string describe_nav_item(std::string_view title);

// The connection line under the entries.
struct ConnectionLine {
  std::string_view text;
  Rgba dot;
};
ConnectionLine connection_line(const AppState& app);

// A click on an entry: when the target differs from the current page, clears
// the chart focus label, starts the new page's requests and opens it.
void choose_nav_target(AppState& app, const Page& target);

}  // namespace app
