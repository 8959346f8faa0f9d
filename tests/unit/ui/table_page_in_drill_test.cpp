// The page dispatch drawn without a window: after a match ended on the
// player's turn and a drill started, page Table draws the drill in the same
// frame, never the ended match's table.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/practice/drills.h"
#include "app/practice/session_control.h"
#include "app/shell/dialogs.h"
#include "unit/ui/page_harness.h"

namespace {

using app::shell::Page;
using app::shell::PageKind;
class TablePageInDrill : public test_ui::PageHarness {};

TEST_F(TablePageInDrill, DrawsTheDrillNeverTheEndedTable) {
  start_match_on_players_turn(6, app::testing::legal_set(true, std::nullopt));
  ASSERT_TRUE(app.table.legal);
  draw();
  ASSERT_TRUE(drawn("##table_felt"));  // the probe sees the live table
  app::shell::confirm_end_practice(app);
  app.page = Page::of(PageKind::Drills);
  app::practice::start_library_drill(app, "flop", std::nullopt, std::nullopt);
  ASSERT_TRUE(app.drill && app.session);

  const struct {
    const char* name;
    std::function<void(app::practice::DrillState&)> edit;
    bool drill_table;  // else the course library
  } cases[] = {
      {"waiting for the question", [](app::practice::DrillState&) {}, true},
      {"a scene on offer", [](app::practice::DrillState& d) {
         d.scene = proto::DrillScene{};
         d.scene->players.resize(6);
         d.legal = app::testing::legal_set(false, 20);
       }, true},
      {"a question without a scene", [](app::practice::DrillState& d) { d.legal = app::testing::legal_set(false, 20); },
       false},
  };
  const app::practice::DrillState started = *app.drill;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.drill = started;
    c.edit(*app.drill);
    app.page = Page::of(PageKind::Table);
    draw();
    EXPECT_EQ(app.page, Page::of(PageKind::Drills));
    EXPECT_FALSE(drawn("##table_"));
    EXPECT_EQ(drawn("##drill_felt"), c.drill_table);
    draw();
    EXPECT_EQ(app.page, Page::of(PageKind::Drills));
    EXPECT_FALSE(drawn("##table_"));
    EXPECT_EQ(spawned.size(), 2u);  // the same drill, not restarted
  }
}

}  // namespace
