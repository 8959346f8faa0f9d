/*
 * Drives the table page's step functions directly on an AppState, with no window and no real
 * session behind it. The fixture keeps the far ends of the session's two channels, so a test can
 * read the commands a step sends, and it supplies the clock, so countdowns move only when a test
 * advances the time. Each test sets up table state, calls a step, then checks page, dialog,
 * session and table together.
 */
#include "app/practice/table_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "app/app_state.h"

namespace app::practice {
namespace {

using std::chrono::milliseconds;

class TablePageSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("table-page-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ::setenv("VELMOR_CONFIG_DIR", dir_.c_str(), 1);
    // The clock reads the fixture's now_ on each call, so adding to now_ in a test is seen at the
    // next tick.
    app_ = std::make_unique<AppState>(make_app_state(config::Config{}, false, nullptr, [this] { return now_; }));
    game::reset_table(app_->table, 6);
    app_->page = shell::Page::of(shell::PageKind::Table);
    auto [tx, rx] = util::make_channel<SessionCommand>();
    auto [etx, erx] = util::make_channel<SessionEvent>();
    app_->session = SessionHandle{std::move(tx), std::move(erx)};
    commands_ = std::move(rx);
    events_tx_ = std::move(etx);
  }
  void TearDown() override {
    app_.reset();
    ::unsetenv("VELMOR_CONFIG_DIR");
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void show_result(bool session_over) {
    game::HandResult r;
    r.hand_no = app_->table.hand_no;
    r.session_over = session_over;
    app_->table.hand_result = r;
  }
  // Takes one command off the queue, so a second call needs a second command; an empty queue gives
  // false.
  bool start_hand_sent() {
    auto c = commands_.try_recv();
    return c && *c == SessionCommand::start_hand();
  }

  std::filesystem::path dir_;
  Instant now_{};
  std::unique_ptr<AppState> app_;
  util::Receiver<SessionCommand> commands_;
  util::Sender<SessionEvent> events_tx_;
};

TEST_F(TablePageSteps, ContinueAsksForTheNextHand) {
  app_->table.hand_no = 2;
  show_result(false);
  continue_after_hand(*app_);
  EXPECT_FALSE(app_->table.hand_result);
  EXPECT_EQ(app_->table.status, "请求发牌…");
  EXPECT_TRUE(start_hand_sent());
  EXPECT_TRUE(app_->page.is(shell::PageKind::Table));

  // Without a session the result still goes and the status is set.
  app_->session.reset();
  show_result(false);
  continue_after_hand(*app_);
  EXPECT_FALSE(app_->table.hand_result);
  EXPECT_EQ(app_->table.status, "请求发牌…");
}

TEST_F(TablePageSteps, ContinueAfterTheLastHandOpensTheSummary) {
  app_->table.hand_no = 20;
  app_->table.hands.resize(20);
  // The session_over flag is what sends the same step to the summary instead of asking for another
  // hand.
  show_result(true);
  continue_after_hand(*app_);
  EXPECT_TRUE(app_->page.is(shell::PageKind::Summary));
  EXPECT_TRUE(app_->summary);
  EXPECT_FALSE(app_->session);
  EXPECT_TRUE(app_->table.ended);
}

TEST_F(TablePageSteps, EndPracticeAsksOnlyDuringTheMatch) {
  app_->table.hand_no = 3;
  request_end_practice(*app_);
  EXPECT_EQ(app_->dialog, shell::OpenDialog::EndPracticeConfirm);
  EXPECT_TRUE(app_->page.is(shell::PageKind::Table));

  app_->dialog.reset();
  app_->table.hand_no = 0;  // nothing dealt yet: ends at once, back where the match was started
  app_->match_started_from = shell::Page::of(shell::PageKind::Review);
  request_end_practice(*app_);
  EXPECT_FALSE(app_->dialog);
  EXPECT_FALSE(app_->session);
  EXPECT_FALSE(app_->summary);
  EXPECT_EQ(app_->page, shell::Page::of(shell::PageKind::Review));
}

TEST_F(TablePageSteps, ChartsFocusOnTheHoleCards) {
  // Cards count four to a rank with spades first: 48 = 12 * 4 is the ace of spades, 44 = 11 * 4
  // the king.
  app_->table.seats[0].hole = {48, 44};
  open_charts_from_table(*app_);
  EXPECT_TRUE(app_->page.is(shell::PageKind::Charts));
  ASSERT_TRUE(app_->chart.focus);
  EXPECT_EQ(app_->chart.focus->label, std::optional<std::string>("A♠K♠ · AKs"));

  app_->page = shell::Page::of(shell::PageKind::Table);
  app_->table.seats.clear();  // no seats: the focus goes
  open_charts_from_table(*app_);
  EXPECT_TRUE(app_->page.is(shell::PageKind::Charts));
  // Passes with no focus at all as well as with a focus that has no label.
  EXPECT_FALSE(app_->chart.focus && app_->chart.focus->label);
}

TEST_F(TablePageSteps, ReviewOpensTheNewestHand) {
  EXPECT_FALSE(can_review_last_hand(*app_));
  review_last_hand(*app_);
  EXPECT_TRUE(app_->page.is(shell::PageKind::Table));
  EXPECT_FALSE(app_->decision_from_table);

  app_->table.hands.resize(2);
  review_last_hand(*app_);
  // The page takes a zero-based index, so the newest of two hands is 1.
  EXPECT_EQ(app_->page, shell::Page::decision(1));
  EXPECT_TRUE(app_->decision_from_table);
}

TEST_F(TablePageSteps, AutoContinueCountsDownPausesAndRestarts) {
  app_->table.hand_no = 1;
  show_result(false);
  EXPECT_FALSE(tick_auto_continue(*app_));  // setting off

  set_auto_continue(*app_, true);
  EXPECT_TRUE(app_->config.auto_continue);
  auto v = tick_auto_continue(*app_);
  ASSERT_TRUE(v);
  // The delay is 3.5 s and the seconds shown are rounded up, hence 4.
  EXPECT_EQ(v->text, "4 秒后自动开始下一手");
  now_ += milliseconds(1200);
  // 3500 - 1200 leaves 2300 ms, shown as 3.
  EXPECT_EQ(tick_auto_continue(*app_)->seconds_shown, 3u);

  // A dialog hides the countdown and holds its step, but the clock runs on.
  app_->dialog = shell::OpenDialog::EndPracticeConfirm;
  // 6200 ms have now passed, beyond the 3500, so the step is due while the dialog still holds it;
  // the first tick after the dialog closes fires.
  now_ += milliseconds(5000);
  EXPECT_FALSE(tick_auto_continue(*app_));
  EXPECT_TRUE(app_->table.hand_result);
  app_->dialog.reset();
  v = tick_auto_continue(*app_);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->fire);
  EXPECT_FALSE(app_->table.hand_result);
  EXPECT_FALSE(app_->next_hand_timer);
  EXPECT_TRUE(start_hand_sent());

  // Unticking and ticking starts again from 3.5 s.
  show_result(false);
  // This tick starts a new countdown, as the fired one cleared its timer.
  tick_auto_continue(*app_);
  now_ += milliseconds(3000);
  set_auto_continue(*app_, false);
  set_auto_continue(*app_, true);
  // Had the old countdown gone on, 500 ms would be left and 1 shown.
  EXPECT_EQ(tick_auto_continue(*app_)->seconds_shown, 4u);
  EXPECT_TRUE(app_->table.hand_result);
}

}  // namespace
}  // namespace app::practice
