// Pages drawn without a window, with the real fonts, over a match at the
// training-service stand-in whose connection is lost for good: "结束并看小结"
// waits for the resume with a line on the table, and the summary it ends on
// says that grades made while the connection was down may be missing, also
// once read back from its file after a restart, as the review centre's
// analysis of it does.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/practice/action_bar.h"
#include "app/practice/session_control.h"
#include "app/practice/summary_page.h"
#include "app/shell/api_triggers.h"
#include "app/shell/dialogs.h"
#include "app/shell/page_rules.h"
#include "e2e/views/view_test.h"
#include "game/decision_log.h"
#include "unit/ui/drawn_text.h"

using nlohmann::json;

namespace {

using app::shell::Page;
using app::shell::PageKind;

class MatchEndView : public e2e::PageViewTest {
 protected:
  static bool holds(const std::string& text, std::string_view line) {
    return text.find(test_ui::without_blanks(line)) != std::string::npos;
  }
};

TEST_F(MatchEndView, AnEndWithoutItsResumeSaysGradesMayBeMissing) {
  app::AppState s = make_state();
  app::shell::send_startup_requests(s);
  ASSERT_TRUE(run_until(s, [&] { return s.me && s.config.token; }));
  app::practice::start_table_game(s, 6);
  // A decision played and graded.
  ASSERT_TRUE(run_until(s, [&] { return s.table.legal.has_value(); }));
  const proto::LegalSet legal = *s.table.legal;
  app::practice::take_table_decision(s, legal, legal.can_check ? game::DecisionKind::Check : game::DecisionKind::Call);
  ASSERT_TRUE(run_until(s, [&] { return !s.table.decisions.empty() && s.table.decisions.back().verdict; }));

  // The connection lost for good: every upgrade is refused.
  ASSERT_TRUE(standin.control("faults", {{"reset_next", 1000}}).is_object());
  ASSERT_EQ(standin.control("ws/drop", {{"match_id", s.table.match_id}}).value("dropped", 0), 1);
  ASSERT_TRUE(run_until(s, [&] { return app::practice::resume_under_way(s); }));
  s.dialog = app::shell::OpenDialog::EndPracticeConfirm;
  app::shell::confirm_end_practice(s);
  ASSERT_TRUE(app::practice::finish_waiting(s));
  ASSERT_TRUE(s.page.is(PageKind::Table));
  const std::string waiting = settled_text(s, "##table_bottom");
  EXPECT_TRUE(holds(waiting, app::practice::kFetchingDropGradesText)) << waiting;
  EXPECT_FALSE(holds(settled_text(s, ""), app::practice::kGradesMayBeMissingText));

  ASSERT_TRUE(run_until(s, [&] { return s.table.ended; }, std::chrono::seconds(15)));
  ASSERT_TRUE(s.page.is(PageKind::Summary));
  const std::string summary = settled_text(s, "");
  EXPECT_TRUE(holds(summary, app::practice::kGradesMayBeMissingText)) << summary;

  // After a restart the summary read back from its file says so too.
  app::AppState again = make_state();
  ASSERT_TRUE(app::shell::load_newest_saved_session(again));
  ASSERT_TRUE(again.summary && again.summary->grades_incomplete);
  again.page = Page::of(PageKind::Summary);
  const std::string reread = settled_text(again, "");
  EXPECT_TRUE(holds(reread, app::practice::kGradesMayBeMissingText)) << reread;
  // So does the review centre's analysis of it.
  again.page = Page::of(PageKind::Review);
  const std::string analysis = settled_text(again, "");
  EXPECT_TRUE(holds(analysis, app::practice::kGradesMayBeMissingText)) << analysis;
  ASSERT_TRUE(standin.control("faults/clear").is_object());
}

}  // namespace
