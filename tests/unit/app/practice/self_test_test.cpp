#include "app/practice/self_test.h"

#include <gtest/gtest.h>

#include "app/practice/drills.h"
#include "unit/app/session_test_support.h"

namespace app::practice {
namespace {

using namespace app::testing;

TEST(SelfTestSeats, ParsesTheEnvironmentValue) {
  const struct {
    std::optional<std::string_view> value;
    uint8_t want;
  } cases[] = {
      {std::nullopt, 6}, {"9", 9}, {"+8", 8}, {"2", 2},   {"09", 9},  {"1", 6},   {"10", 6},  {"300", 6},
      {" 6", 6},         {"6 ", 6}, {"six", 6}, {"", 6},   {"+", 6},   {"-3", 6},  {"++3", 6}, {"256", 6},
      {"0", 6},          {"99999999999999999999", 6},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_smoke_seats(c.value), c.want) << c.value.value_or("(unset)");
}

class SelfTestRun : public SessionHarness {
 protected:
  void SetUp() override {
    SessionHarness::SetUp();
    if (const char* old = std::getenv("KELST_SMOKE_SEATS")) old_seats_ = old;
    ::unsetenv("KELST_SMOKE_SEATS");
    app.smoke = true;
  }
  void TearDown() override {
    if (old_seats_) {
      ::setenv("KELST_SMOKE_SEATS", old_seats_->c_str(), 1);
    } else {
      ::unsetenv("KELST_SMOKE_SEATS");
    }
    SessionHarness::TearDown();
  }
  // One frame: session events, the paced queue, then the self-test step.
  std::string step() {
    ::testing::internal::CaptureStderr();
    frame();
    run_self_test_step(app);
    return ::testing::internal::GetCapturedStderr();
  }
  void report(SessionEvent e) { spawned.back().events.send(std::move(e)); }
  void show_result(bool over) {
    game::HandResult r;
    r.hand_no = app.table.hand_no;
    r.session_over = over;
    app.table.hand_result = r;
  }

 private:
  std::optional<std::string> old_seats_;
};

TEST_F(SelfTestRun, StartsAMatchOfTheConfiguredSize) {
  ::setenv("KELST_SMOKE_SEATS", "+8", 1);
  const std::string out = step();
  EXPECT_EQ(out, "[smoke] 自动开始 8 人桌对局\n");
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].start, session::SessionStart::match(8));
  EXPECT_EQ(app.table.hand_limit, 3u);
  EXPECT_TRUE(app.smoke_started);
  EXPECT_EQ(step(), "");  // only once
  EXPECT_EQ(spawned.size(), 1u);
}

TEST_F(SelfTestRun, ChecksOrCallsEveryTurn) {
  step();
  commands_of(0);
  report(your_turn(legal_set(true, std::nullopt)));
  std::string out = step();
  EXPECT_EQ(out, "[smoke] hero act hand=0 street=0\n");
  EXPECT_FALSE(app.table.legal);
  EXPECT_FALSE(app.turn_started);
  ASSERT_EQ(app.table.decisions.size(), 1u);
  report(your_turn(legal_set(false, 20)));
  step();
  const auto cmds = commands_of(0);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], session::SessionCommand::action(proto::TableAction::check()));
  EXPECT_EQ(cmds[1], session::SessionCommand::action(proto::TableAction::call()));
}

TEST_F(SelfTestRun, ContinuesHandsAfterSixTenthsOfASecond) {
  step();
  commands_of(0);
  app.table.hand_no = 1;
  show_result(false);
  step();
  advance(599ms);
  step();
  EXPECT_TRUE(app.table.hand_result);
  advance(1ms);
  step();
  EXPECT_FALSE(app.table.hand_result);
  EXPECT_EQ(app.table.status, "请求发牌…");
  EXPECT_FALSE(app.smoke_result_seen_at);
  const auto cmds = commands_of(0);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0], session::SessionCommand::start_hand());
}

TEST_F(SelfTestRun, FinishesThenWalksThePagesAndCloses) {
  step();
  app.table.hand_no = 3;
  app.table.hands.resize(3);
  show_result(true);
  step();
  advance(600ms);
  std::string out = step();
  EXPECT_EQ(out, "[smoke] 打满 3 手,生成小结\n");
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Summary));
  ASSERT_TRUE(app.smoke_finished_at);
  EXPECT_EQ(*app.smoke_finished_at, now());
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(sessions_folder())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);

  advance(1500ms);
  step();
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Summary));  // not past 1.5 s yet
  advance(1ms);
  step();
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Review));

  // Late frames still take one step each, each at its own threshold from the finish.
  advance(20s);
  const shell::PageKind expected[] = {shell::PageKind::Insights, shell::PageKind::Account, shell::PageKind::Drills,
                               shell::PageKind::Drills,   shell::PageKind::Progress, shell::PageKind::Solver};
  for (shell::PageKind k : expected) {
    step();
    EXPECT_EQ(app.page.kind, k);
  }
  EXPECT_EQ(spawned.size(), 2u);  // the drill question
  EXPECT_EQ(spawned[1].start, session::SessionStart::drill("flop", std::nullopt));
  ASSERT_TRUE(app.drill);
  EXPECT_FALSE(app.drill->end_requested);  // no answer arrived: the run does not leave it
  EXPECT_EQ(app.smoke_step, 7u);
  step();  // 21.5 s passed: Review
  EXPECT_EQ(app.page, shell::Page::of(shell::PageKind::Review));
  EXPECT_FALSE(app.ctx->close_requested());
  EXPECT_EQ(step(), "");  // 21.5 s + a bit: not yet 23.5 s
  advance(2s);
  EXPECT_EQ(step(), "[smoke] DONE\n");
  EXPECT_TRUE(app.ctx->close_requested());
  EXPECT_EQ(step(), "[smoke] DONE\n");  // every frame until the window has closed
}

TEST_F(SelfTestRun, LeavesAnAnsweredDrill) {
  step();
  app.smoke_finished_at = now();
  app.smoke_step = 3;
  advance(12001ms);
  step();
  ASSERT_TRUE(app.drill);
  report(SessionEvent{SessionEvent::Status{proto::ConnState::Connected}});
  report(match_started("", true));
  report(your_turn(legal_set(false, 40)));
  std::string out = step();
  EXPECT_EQ(out, "[smoke] drill act\n");
  const auto cmds = commands_of(1);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0], session::SessionCommand::action(proto::TableAction::call()));
  EXPECT_TRUE(app.table.decisions.empty());  // drill answers are not logged
  report(feedback("green", 0.0, 0.9f));
  report(your_turn(legal_set(true, std::nullopt)));
  EXPECT_EQ(step(), "[smoke] drill act\n");  // also once answered
  advance(3500ms);
  step();
  ASSERT_TRUE(app.drill);
  EXPECT_TRUE(app.drill->end_requested);
  EXPECT_EQ(app.smoke_step, 5u);
}

// The run answers the drill as a click on the check-or-call button would:
// the card names that answer, never the service's own action.
TEST_F(SelfTestRun, TheDrillAnswerIsTheRunsOwn) {
  const struct {
    proto::LegalSet legal;
    proto::TableAction sent;
    const char* line;
  } cases[] = {
      {legal_set(false, 40), proto::TableAction::call(), "你选择了:跟注 40"},
      {legal_set(true, std::nullopt), proto::TableAction::check(), "你选择了:过牌"},
  };
  step();
  app.smoke_finished_at = now();
  app.smoke_step = 3;
  advance(12001ms);
  for (const auto& c : cases) {
    step();
    ASSERT_TRUE(app.drill);
    const size_t session = spawned.size() - 1;
    report(SessionEvent{SessionEvent::Status{proto::ConnState::Connected}});
    report(match_started("", true));
    report(your_turn(c.legal));
    EXPECT_EQ(step(), "[smoke] drill act\n");
    const auto cmds = commands_of(session);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0], session::SessionCommand::action(c.sent));
    report(feedback("green", 0.0, 0.9f));
    step();
    ASSERT_TRUE(app.drill && app.drill->graded);
    EXPECT_EQ(table_answer_line(*app.drill), std::string(c.line) + " · EV 损失 0bb");
    // A turn after the grade leaves the answer graded.
    report(your_turn(legal_set(true, std::nullopt)));
    step();
    EXPECT_EQ(table_answer_line(*app.drill), std::string(c.line) + " · EV 损失 0bb");
    // The next question of the same walk step.
    app.smoke_step = 3;
  }
}

TEST_F(SelfTestRun, AServiceErrorStartsTheWalk) {
  step();
  report(server_error("maintenance"));
  const std::string out = step();
  EXPECT_EQ(out, "[smoke] ERROR:maintenance\n");
  EXPECT_EQ(app.smoke_finished_at, now());
  EXPECT_EQ(app.page, shell::Page::home());
  advance(1s);
  app.session = std::nullopt;
  ::testing::internal::CaptureStderr();
  apply_session_event(app, server_error("internal"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[smoke] ERROR:internal\n");
  EXPECT_EQ(app.smoke_finished_at, now() - 1s);  // the first error sets the moment
}

TEST_F(SelfTestRun, TimeLimitCountsFromTheRunStartNotFromProgramStart) {
  advance(170s);  // waiting at the consent gate
  EXPECT_EQ(step(), "[smoke] 自动开始 6 人桌对局\n");
  advance(20s);
  EXPECT_EQ(step(), "");
  EXPECT_FALSE(app.ctx->close_requested());
  advance(160s);
  EXPECT_EQ(step(), "");  // exactly 180 s: not past the limit
  advance(1ms);
  EXPECT_EQ(step(), "[smoke] TIMEOUT\n");
  EXPECT_TRUE(app.ctx->close_requested());
  EXPECT_EQ(step(), "[smoke] TIMEOUT\n");
}

// A first run has no login until the start-up guest login comes: the match
// waits for it, and the time limit counts from the first frame all the same.
TEST_F(SelfTestRun, TheMatchWaitsForALogin) {
  const config::TokenSave login = *app.config.token;
  app.config.token.reset();
  EXPECT_EQ(step(), "");
  advance(2s);
  EXPECT_EQ(step(), "");
  EXPECT_TRUE(spawned.empty());
  EXPECT_FALSE(app.smoke_started);
  app.config.token = login;
  EXPECT_EQ(step(), "[smoke] 自动开始 6 人桌对局\n");
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].token, login.token);

  // Without a login for good: the run ends at the limit.
  app.config.token.reset();
  app.smoke_started = false;
  app.smoke_began_at.reset();
  EXPECT_EQ(step(), "");
  advance(180s);
  EXPECT_EQ(step(), "");
  advance(1ms);
  EXPECT_EQ(step(), "[smoke] TIMEOUT\n");
}

TEST_F(SelfTestRun, OutsideSelfTestModeNothingHappens) {
  app.smoke = false;
  EXPECT_EQ(step(), "");
  EXPECT_FALSE(app.smoke_started);
  EXPECT_TRUE(spawned.empty());
}

}  // namespace
}  // namespace app::practice
