#pragma once
// The side navigation without drawing: its entries for the current state,
// the connection line, and what a click on an entry does.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/colour.h"
#include "app/shell/page.h"

namespace game {
struct TableModel;
}

namespace app {
struct AppState;
}

namespace app::practice {
struct DrillState;
}

namespace app::shell {

struct NavItem {
  Page target;
  std::optional<std::string_view> section;  // shown above the first entry of a section
  std::string_view icon;                    // key of the drawn icon
  std::string_view title;
  std::string subtitle;
  bool alert = false;  // the red "!"
};

// The entries in order: "回到牌桌" first while a session handle exists, then
// the eight entries of the sections "练", "学" and "我". "复盘中心" opens the
// summary of the last match while a session runs and a summary is held, else
// the review centre.
std::vector<NavItem> nav_items(const AppState& app);

// True when entry `i` has its section's header above it.
bool nav_starts_section(const std::vector<NavItem>& items, size_t i);

// The panel's vertical rhythm: a 14 px gap on top, section headers 22 and
// entry rows 54 high, and a 20 px gap above the bottom block (`block`
// high). On a panel too short for all of it the gaps give way first, then
// the section headers, then the rows (down to 8, 14 and 44), so that the
// bottom block stays inside the panel.
struct NavMetrics {
  float top_gap = 14, section = 22, row = 54, block_gap = 20;
};
NavMetrics nav_metrics(float panel_height, size_t rows, size_t sections, float block);

// Subtitle of the "回到牌桌" entry from the table's state.
std::string table_entry_subtitle(const game::TableModel& table);
// The same entry while a drill runs (the entry then leads to the drill):
// "轮到你行动" while a question waits for its answer, "服务端排题中…" while
// none has come, else "{street} 决策题".
std::string drill_entry_subtitle(const practice::DrillState& drill);
// A question is offered and neither answered nor graded yet.
bool drill_awaits_answer(const practice::DrillState& drill);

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

}  // namespace app::shell
