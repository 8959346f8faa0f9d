// Pages drawn without a window, with the real fonts, over a program talking
// to the training-service stand-in: a start pressed while no login is held
// says that it waits, in the panel it was pressed in, at both page sizes.
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/insights/insights.h"
#include "app/practice/drills.h"
#include "app/practice/home.h"
#include "app/practice/session_control.h"
#include "app/practice/session_halt.h"
#include "app/shell/api_triggers.h"
#include "app/shell/frame_logic.h"
#include "config/config.h"
#include "e2e/standin_process.h"
#include "e2e/views/view_test.h"
#include "ui/shell/pages.h"
#include "ui/theme.h"
#include "unit/ui/drawn_text.h"
#include "unit/ui/headless.h"

using nlohmann::json;

namespace {

using app::shell::Page;
using app::shell::PageKind;

// The page area right of the navigation in the default window and the smallest one.
const ImVec2 kPageSizes[] = {ImVec2(1028, 680), ImVec2(768, 600)};

class WaitingLines : public e2e::PageViewTest {
 protected:
  // The guest login refused by the service from now on, and the stored one
  // expired: the renewal drops it, and no login is held until the rule goes.
  void lose_the_login(app::AppState& s) {
    ASSERT_TRUE(standin.control("http/rules", {{"path", "/api/v1/auth/guest"}, {"status", 500}, {"code", "internal"}})
                    .is_object());
    ASSERT_TRUE(standin.control("tokens/expire", {{"all", true}}).is_object());
    app::shell::refresh_profile(s);
    ASSERT_TRUE(run_until(s, [&] { return !s.config.token; })) << "the login was not dropped";
  }

  // The drill's first question on the felt (or in the panel), answered and graded.
  void graded_drill(app::AppState& s) {
    s.page = Page::of(PageKind::Drills);
    app::practice::start_library_drill(s, "flop", std::nullopt, std::nullopt);
    ASSERT_TRUE(run_until(s, [&] { return s.drill && s.drill->legal; })) << "no question";
    app::practice::DrillState copy = *s.drill;
    app::practice::answer_drill(s, copy, app::practice::drill_call_answer(s.drill->legal->call_amt.value_or(0)));
    s.drill = copy;
    ASSERT_TRUE(run_until(s, [&] { return s.drill && s.drill->graded; })) << "no grade";
  }

};

TEST_F(WaitingLines, EveryStartThatWaitsSaysSoWhereItWasPressed) {
  const struct {
    const char* name;
    std::function<void(app::AppState&)> press;  // reaches the start and presses it
    const char* panel;   // where the line is drawn
    const char* absent;  // a text the page must not show meanwhile
  } cases[] = {
      // A resume goes under the match's own login and never waits; a match
      // that never connected starts again, and that start waits.
      {"重新连接 on a match that never connected",
       [this](app::AppState& s) {
         ASSERT_TRUE(standin.control("faults", {{"reset_next", 1000}}).is_object());
         s.page = Page::of(PageKind::Table);
         app::practice::start_or_return_to_table(s);
         ASSERT_TRUE(run_until(s, [&] { return s.halt.has_value(); }, std::chrono::seconds(60))) << "no halt";
         ASSERT_TRUE(standin.control("faults/clear").is_object());
         ASSERT_FALSE(s.halt->resume);
         lose_the_login(s);
         app::practice::take_halt_way(s, app::practice::HaltWay::Reconnect);
       },
       "##table_bottom", nullptr},
      {"下一题 on a graded drill",
       [this](app::AppState& s) {
         graded_drill(s);
         lose_the_login(s);
         s.drill->next_requested = true;  // the page dispatch takes it in the next frame
       },
       "##drill_bottom", nullptr},
      {"下一题 on a graded question without a scene",
       [this](app::AppState& s) {
         ASSERT_TRUE(standin.control("faults", {{"drill_variant", "legal_only"}}).is_object());
         graded_drill(s);
         lose_the_login(s);
         s.drill->next_requested = true;
       },
       "##page_scroll", nullptr},
      {"a drill refused for its login",
       [this](app::AppState& s) {
         ASSERT_TRUE(standin.control("http/rules", {{"path", "/api/v1/auth/guest"}, {"status", 500}}).is_object());
         ASSERT_TRUE(standin.control("tokens/expire", {{"all", true}}).is_object());
         s.page = Page::of(PageKind::Drills);
         app::practice::start_library_drill(s, "river", std::nullopt, std::nullopt);
       },
       "##drill_bottom", "服务端排题中…"},
      {"去打一局生成数据 on 数据洞察",
       [this](app::AppState& s) {
         const json no_rows = {{"path", "/api/v1/heatmap"}, {"status", 200}, {"json", {{"cells", json::array()}}}};
         ASSERT_TRUE(standin.control("http/rules", no_rows).is_object());
         s.page = Page::of(PageKind::Insights);
         ASSERT_TRUE(run_until(s, [&] { return s.heatmap_rows && s.heatmap_rows->empty(); })) << "no empty heat card";
         lose_the_login(s);
         app::insights::play_for_data(s);
       },
       "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::AppState s = make_state();
    app::shell::send_startup_requests(s);
    ASSERT_TRUE(run_until(s, [&] { return s.me && s.config.token; }));
    c.press(s);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run_until(s, [&] { return s.pending_start.has_value(); })) << "no start waits";
    for (const ImVec2 size : kPageSizes) {
      SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
      ImGui::GetIO().DisplaySize = size;
      const std::string drawn = settled_text(s, c.panel);
      const std::optional<std::string> line = app::practice::pending_start_line(s);
      ASSERT_TRUE(line) << "the start no longer waits";
      EXPECT_NE(drawn.find(test_ui::without_blanks(*line)), std::string::npos) << *line << " not in: " << drawn;
      if (c.absent) {
        EXPECT_EQ(settled_text(s, "").find(c.absent), std::string::npos) << "shown: " << c.absent;
      }
    }
    ImGui::GetIO().DisplaySize = kPageSizes[0];
    app::practice::stop_session(s);
    ASSERT_TRUE(standin.control("http/rules/clear").is_object());
    ASSERT_TRUE(standin.control("faults/clear").is_object());
  }
}

}  // namespace
