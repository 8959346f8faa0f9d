#include "app/shell/frame_logic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include <unistd.h>

#include "app/app_state.h"
#include "app/layout.h"
#include "app/practice/action_bar.h"
#include "app/practice/session_control.h"
#include "app/practice/table_keys.h"
#include "app/review/imported_hands.h"
#include "config/config.h"
#include "unit/app/session_test_support.h"
#include "util/file.h"

namespace {

using namespace std::chrono_literals;
using app::AppState;
using app::shell::FrameKeys;
using app::Instant;

struct FakeClock {
  Instant now = Instant{} + 1000s;
  app::Clock fn() {
    return [this] { return now; };
  }
};

// Each test gets its own settings folder.
class FrameLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("app-frame-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    ::setenv("VELMOR_CONFIG_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VELMOR_CONFIG_DIR");
    std::filesystem::remove_all(dir_);
  }
  AppState make(config::Config cfg = config::default_config()) {
    return app::make_app_state(std::move(cfg), false, nullptr, clock_.fn());
  }
  // The settings' hosted service cannot be reached here, and without a login
  // the frame step sends a guest login whose failure toasts some frames later.
  // Held as under way, it is never sent: no reply of the network lands in the
  // frames a test counts.
  AppState make_quiet(config::Config cfg = config::default_config()) {
    AppState s = make(std::move(cfg));
    s.in_flight.insert(api::ApiOp::Guest);
    return s;
  }
  std::filesystem::path dir_;
  FakeClock clock_;
};

FrameKeys enter() {
  FrameKeys k;
  k.enter = true;
  return k;
}

TEST_F(FrameLogic, StartValues) {
  AppState s = make();
  EXPECT_EQ(s.bet_amount, 40u);
  EXPECT_EQ(s.action_timeout_ms, 30000u);
  EXPECT_TRUE(s.page == app::shell::Page::home());
  EXPECT_FALSE(s.consent_ticked);
  EXPECT_EQ(s.started_at, clock_.now);
  EXPECT_EQ(s.solver.range_label, "premium");
  EXPECT_EQ(s.solver.spec.street, app::solver::StreetScope::River);
  EXPECT_EQ(s.solver.spec.iters, 200000u);
  EXPECT_TRUE(s.solver.spec.algo_es);
  EXPECT_FALSE(s.solver.running.has_value());
  EXPECT_TRUE(s.in_flight.empty());
  EXPECT_TRUE(s.toasts.empty());
}

TEST_F(FrameLogic, EnterTicksThenConfirms) {
  AppState s = make_quiet();
  // First Enter: ticked, still the gate; nothing saved yet.
  EXPECT_TRUE(app::shell::run_frame_prelude(s, enter(), false));
  EXPECT_TRUE(s.consent_ticked);
  EXPECT_FALSE(s.config.law_confirmed);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config.json"));
  // A frame without Enter changes nothing.
  EXPECT_TRUE(app::shell::run_frame_prelude(s, FrameKeys{}, false));
  EXPECT_FALSE(s.config.law_confirmed);
  // Second Enter confirms; that frame still draws the gate.
  EXPECT_TRUE(app::shell::run_frame_prelude(s, enter(), false));
  EXPECT_TRUE(s.config.law_confirmed);
  ASSERT_EQ(s.toasts.size(), 1u);
  EXPECT_EQ(s.toasts[0].text, "欢迎,玩家");
  EXPECT_EQ(s.toasts[0].colour, app::toast_colour::kSuccess);
  const auto saved = util::read_file(dir_ / "config.json");
  ASSERT_TRUE(saved.has_value());
  EXPECT_NE(saved->find("\"law_confirmed\": true"), std::string::npos);
  // From the next frame on the normal layout shows, and Enter does nothing more.
  EXPECT_FALSE(app::shell::run_frame_prelude(s, enter(), false));
  EXPECT_EQ(s.toasts.size(), 1u);
}

TEST_F(FrameLogic, EnterConfirmsAtOnceWhenTickedByMouse) {
  config::Config cfg = config::default_config();
  cfg.nickname = "阿飞";
  AppState s = make_quiet(cfg);
  s.consent_ticked = true;
  EXPECT_TRUE(app::shell::run_frame_prelude(s, enter(), false));
  EXPECT_TRUE(s.config.law_confirmed);
  ASSERT_EQ(s.toasts.size(), 1u);
  EXPECT_EQ(s.toasts[0].text, "欢迎,阿飞");
}

TEST_F(FrameLogic, UntickedByMouseAfterEnterTicksAgain) {
  AppState s = make_quiet();
  app::shell::run_frame_prelude(s, enter(), false);
  s.consent_ticked = false;  // the player unticks the box
  app::shell::run_frame_prelude(s, enter(), false);
  EXPECT_TRUE(s.consent_ticked);
  EXPECT_FALSE(s.config.law_confirmed);
}

TEST_F(FrameLogic, ConfirmedSettingsSkipTheGate) {
  config::Config cfg = config::default_config();
  cfg.law_confirmed = true;
  AppState s = make_quiet(cfg);
  EXPECT_FALSE(app::shell::run_frame_prelude(s, enter(), false));
  EXPECT_FALSE(s.consent_ticked);
  EXPECT_TRUE(s.toasts.empty());
}

TEST_F(FrameLogic, RepaintRule) {
  struct Case {
    const char* what;
    void (*arrange)(AppState&);
    bool gate;
    std::chrono::milliseconds want;
  };
  const Case cases[] = {
      {"idle", [](AppState&) {}, false, 200ms},
      {"toast", [](AppState& s) { app::push_toast(s, "x", app::toast_colour::kInfo); }, false, 50ms},
      {"dialog", [](AppState& s) { s.dialog = app::shell::OpenDialog::EditProfile; }, false, 50ms},
      {"paced", [](AppState& s) { s.paced.push_back(app::PacedEvent{Instant{}, app::SessionEvent{proto::SessionEvent::SessionEnded{}}}); }, false, 50ms},
      {"session",
       [](AppState& s) {
         auto [ctx, crx] = util::make_channel<app::SessionCommand>();
         auto [etx, erx] = util::make_channel<app::SessionEvent>();
         s.session = app::SessionHandle{std::move(ctx), std::move(erx)};
       },
       false, 50ms},
      {"session that cannot go on",
       [](AppState& s) {
         auto [ctx, crx] = util::make_channel<app::SessionCommand>();
         auto [etx, erx] = util::make_channel<app::SessionEvent>();
         s.session = app::SessionHandle{std::move(ctx), std::move(erx)};
         s.halt = app::practice::SessionHalt{app::practice::HaltKind::GaveUp, "连接超时", std::nullopt};
       },
       false, 200ms},
      {"download", [](AppState& s) { s.update->set(app::shell::UpdateDownloading{std::nullopt, 10}); }, false, 50ms},
      {"download failed", [](AppState& s) { s.update->set(app::shell::UpdateFailed{"x"}); }, false, 200ms},
      {"rating flash", [](AppState& s) { s.rating_flash = std::make_pair(std::string("x"), s.now()); }, false, 50ms},
      {"solve",
       [](AppState& s) {
         auto [tx, rx] = util::make_channel<app::solver::SolveOutcome>();
         s.solver.running = app::solver::RunningSolve{std::move(rx), {}, {}, 0};
       },
       false, 50ms},
      {"hand import",
       [](AppState& s) {
         auto [tx, rx] = util::make_channel<app::review::HandImportOutcome>();
         s.imported.importing = app::review::RunningImport{std::move(rx), nullptr};
       },
       false, 50ms},
      {"gate idle", [](AppState&) {}, true, 200ms},
      {"gate with toast", [](AppState& s) { app::push_toast(s, "x", app::toast_colour::kError); }, true, 200ms},
      {"gate with dialog", [](AppState& s) { s.dialog = app::shell::OpenDialog::ComplianceText; }, true, 200ms},
  };
  for (const auto& c : cases) {
    AppState s = make_quiet();
    c.arrange(s);
    EXPECT_EQ(app::shell::next_repaint_delay(s, c.gate), c.want) << c.what;
  }
}

// A finished import is taken in the frame step: its hands listed, its toasts shown.
TEST_F(FrameLogic, FinishedHandImportIsTaken) {
  AppState s = make_quiet();
  auto [tx, rx] = util::make_channel<app::review::HandImportOutcome>();
  s.imported.paste_text = "pasted";
  s.imported.importing = app::review::RunningImport{std::move(rx), std::make_shared<const std::string>("pasted")};
  app::shell::run_frame_prelude(s, FrameKeys{}, false);
  EXPECT_TRUE(s.imported.importing.has_value());  // nothing yet
  EXPECT_TRUE(s.toasts.empty());
  s.ctx->take_repaint();

  app::review::HandImportOutcome done;
  done.added.resize(1);
  done.added[0].hand_id = "111";
  tx.send(std::move(done));
  app::shell::run_frame_prelude(s, FrameKeys{}, false);
  EXPECT_FALSE(s.imported.importing.has_value());
  ASSERT_EQ(s.imported.hands.size(), 1u);
  EXPECT_EQ(s.imported.hands[0].hand_id, "111");
  EXPECT_TRUE(s.imported.paste_text.empty());
  ASSERT_EQ(s.toasts.size(), 1u);
  EXPECT_EQ(s.toasts[0].text, "已导入 1 手真实手牌 √(不计入段位)");
  EXPECT_TRUE(s.ctx->take_repaint());
}

TEST_F(FrameLogic, RatingFlashDropsAfterFiveSeconds) {
  AppState s = make_quiet();
  s.rating_flash = std::make_pair(std::string("段位 +12"), clock_.now);
  clock_.now += 5s;
  EXPECT_TRUE(app::shell::rating_flash_visible(s));  // exactly 5 s: still drawn
  clock_.now += 1ms;
  EXPECT_FALSE(app::shell::rating_flash_visible(s));
  EXPECT_FALSE(s.rating_flash.has_value());
}

TEST_F(FrameLogic, F11AsksForTheOtherFullScreenState) {
  AppState s = make_quiet();
  FrameKeys k;
  k.f11 = true;
  app::shell::run_frame_prelude(s, k, false);
  EXPECT_EQ(s.ctx->take_fullscreen_request(), std::optional<bool>(true));
  app::shell::run_frame_prelude(s, k, true);
  EXPECT_EQ(s.ctx->take_fullscreen_request(), std::optional<bool>(false));
  app::shell::run_frame_prelude(s, FrameKeys{}, true);
  EXPECT_EQ(s.ctx->take_fullscreen_request(), std::nullopt);
}

TEST_F(FrameLogic, BrowserLoginPollGivesUpPastThreeHundredSeconds) {
  AppState s = make_quiet();
  s.login_nonce = "0123456789abcdef0123456789abcdef";
  s.login_started = clock_.now;
  s.login_last_poll = clock_.now;
  s.dialog = app::shell::OpenDialog::BrowserLoginWait;
  clock_.now += 1900ms;  // fewer than 2 whole seconds: no poll
  app::shell::poll_browser_login(s);
  EXPECT_EQ(s.login_last_poll, clock_.now - 1900ms);
  clock_.now = *s.login_started + 300s;  // exactly 300 s: still polls
  s.login_last_poll = clock_.now - 2s;
  app::shell::poll_browser_login(s);
  EXPECT_EQ(s.login_last_poll, clock_.now);
  EXPECT_TRUE(s.login_nonce.has_value());
  clock_.now += 2001ms;  // past 300 s
  app::shell::poll_browser_login(s);
  EXPECT_FALSE(s.login_nonce.has_value());
  EXPECT_FALSE(s.dialog.has_value());
  ASSERT_EQ(s.toasts.size(), 1u);
  EXPECT_EQ(s.toasts[0].text, "登录等待超时:请重试,或在 我的 → 开发者 → 手动导入登录 里粘贴导入");
  EXPECT_EQ(s.toasts[0].colour, app::toast_colour::kError);
}

TEST_F(FrameLogic, FinishedSolveIsTakenOnce) {
  {
    AppState s = make_quiet();
    auto [tx, rx] = util::make_channel<app::solver::SolveOutcome>();
    s.solver.running = app::solver::RunningSolve{std::move(rx), {}, {}, 0};
    s.solver.running->spec.iters = 777;
    s.solver.running->spec.buckets = 30;
    s.solver.spec.buckets = 12;  // the form, changed while the solve ran
    app::shell::take_solve_result(s);  // nothing yet: the receiver stays
    EXPECT_TRUE(s.solver.running.has_value());
    tx.send(app::solver::SolveOutcome{app::solver::WorkbenchResult{}});
    app::shell::take_solve_result(s);
    EXPECT_FALSE(s.solver.running.has_value());
    EXPECT_TRUE(s.solver.result.has_value());
    // Labelled with the settings the solve ran with, not the form's.
    EXPECT_EQ(s.solver.result_spec.iters, 777u);
    EXPECT_EQ(s.solver.result_spec.buckets, 30u);
    EXPECT_EQ(s.solver.spec.buckets, 12u);
    ASSERT_EQ(s.toasts.size(), 1u);
    EXPECT_EQ(s.toasts[0].text, "求解完成,结果在下方热表 √");
    EXPECT_TRUE(s.ctx->take_repaint());
  }
  {
    AppState s = make_quiet();
    auto [tx, rx] = util::make_channel<app::solver::SolveOutcome>();
    s.solver.running = app::solver::RunningSolve{std::move(rx), {}, {}, 0};
    tx.send(app::solver::SolveOutcome{std::string("桶数须在 2 到 200 之间")});
    app::shell::take_solve_result(s);
    EXPECT_EQ(s.solver.message, std::optional<std::string>("桶数须在 2 到 200 之间"));
    EXPECT_FALSE(s.solver.result.has_value());
    ASSERT_EQ(s.toasts.size(), 1u);
    EXPECT_EQ(s.toasts[0].colour, app::toast_colour::kError);
  }
  {
    AppState s = make_quiet();
    auto [tx, rx] = util::make_channel<app::solver::SolveOutcome>();
    s.solver.running = app::solver::RunningSolve{std::move(rx), {}, {}, 0};
    tx.reset();  // the solve thread ended without a result: the receiver stays
    app::shell::take_solve_result(s);
    EXPECT_TRUE(s.solver.running.has_value());
  }
}

TEST_F(FrameLogic, TableKeysNeedTheTablePageAnOfferAndNoDialog) {
  FrameKeys fold;
  fold.f = true;
  proto::LegalSet legal;
  legal.can_fold = true;
  legal.call_amt = 20;
  legal.facing = 20;

  auto arranged = [&](AppState& s) {
    game::reset_table(s.table, 6);
    s.page = app::shell::Page::of(app::shell::PageKind::Table);
    s.table.legal = legal;
    s.turn_started = clock_.now;
  };
  {
    // Without a session handle the decision is recorded but nothing is sent.
    AppState s = make_quiet();
    arranged(s);
    app::shell::handle_table_keys(s, fold);
    EXPECT_FALSE(s.table.legal.has_value());
    EXPECT_FALSE(s.turn_started.has_value());
    EXPECT_EQ(s.table.decisions.size(), 1u);
  }
  {
    AppState s = make_quiet();
    arranged(s);
    auto [ctx, crx] = util::make_channel<app::SessionCommand>();
    auto [etx, erx] = util::make_channel<app::SessionEvent>();
    s.session = app::SessionHandle{std::move(ctx), std::move(erx)};
    app::shell::handle_table_keys(s, fold);
    const auto sent = crx.try_recv();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, app::SessionCommand::action(proto::TableAction::fold()));
  }
  const std::pair<const char*, void (*)(AppState&)> blockers[] = {
      {"dialog", [](AppState& s) { s.dialog = app::shell::OpenDialog::EndPracticeConfirm; }},
      {"hand result", [](AppState& s) { s.table.hand_result = game::HandResult{}; }},
      {"no offer", [](AppState& s) { s.table.legal.reset(); }},
      {"other page", [](AppState& s) { s.page = app::shell::Page::home(); }},
  };
  for (const auto& [what, block] : blockers) {
    AppState s = make_quiet();
    arranged(s);
    block(s);
    app::shell::handle_table_keys(s, fold);
    EXPECT_TRUE(s.table.decisions.empty()) << what;
    EXPECT_TRUE(s.turn_started.has_value()) << what;
  }
}

TEST_F(FrameLogic, AutoContinueTimerLivesOnlyOnTheTableWithAResult) {
  struct Case {
    app::shell::PageKind page;
    bool result;
    bool kept;
  };
  const Case cases[] = {
      {app::shell::PageKind::Table, true, true},
      {app::shell::PageKind::Table, false, false},
      {app::shell::PageKind::Home, true, false},
  };
  for (const auto& c : cases) {
    AppState s = make_quiet();
    s.page = app::shell::Page::of(c.page);
    if (c.result) s.table.hand_result = game::HandResult{};
    s.next_hand_timer = clock_.now;
    app::shell::handle_table_keys(s, FrameKeys{});
    EXPECT_EQ(s.next_hand_timer.has_value(), c.kept);
  }
}

// Frames of a match whose session is played by the test, on the clock the
// test moves: the step before the layout with the keys of the frame, then the
// table page as the view draws it (the action bar while a set is offered and
// no hand result is shown).
class TableKeysInFrames : public app::testing::SessionHarness {
 protected:
  void SetUp() override {
    SessionHarness::SetUp();
    app::practice::start_table_game(app, 6);
    ASSERT_EQ(spawned.size(), 1u);
    commands_of(0);
    report(app::testing::match_started("m-1"));
  }
  void report(proto::SessionEvent e) { spawned.back().events.send(std::move(e)); }
  // One pass building a frame.
  void pass_with(const FrameKeys& keys) {
    app::shell::run_frame_prelude(app, keys, false);
    if (app.page.is(app::shell::PageKind::Table) && app.table.legal && !app.table.hand_result && !app.halt)
      app::practice::note_offer_drawn(app);
  }
  // A frame built in `passes` passes (the keys go to the first, as the window
  // gives them), then shown or held back from the screen.
  void frame_with(const FrameKeys& keys, bool shown = true, int passes = 1) {
    pass_with(keys);
    for (int i = 1; i < passes; ++i) pass_with({});
    app::practice::end_offer_sight(app, shown);
  }
  static FrameKeys c_key() {
    FrameKeys k;
    k.c = true;
    return k;
  }
  size_t actions_sent() {
    size_t n = 0;
    for (const auto& c : commands_of(0)) n += std::holds_alternative<app::SessionCommand::Action>(c.data);
    return n;
  }
  // A turn received now behind `before`, taken into the paced queue by a frame.
  void receive_turn(std::vector<proto::SessionEvent> before, const proto::LegalSet& legal) {
    for (auto& e : before) report(std::move(e));
    proto::SessionEvent turn = app::testing::your_turn(legal);
    turn.received = now();
    report(std::move(turn));
    frame_with({});
  }
  // Such a turn, then the frame that releases and draws it.
  void shown_turn(std::vector<proto::SessionEvent> before, const proto::LegalSet& legal) {
    receive_turn(std::move(before), legal);
    advance(3s);
    frame_with({});
    ASSERT_TRUE(app.table.legal);
  }
  // The frame now taking C meets an offer the last frame did not draw: C is
  // dropped and the offer stays; drawn, it is answered by the next frame's C.
  void expect_dropped_then_answered() {
    frame_with(c_key());
    ASSERT_TRUE(app.table.legal) << "C answered an offer never drawn";
    EXPECT_EQ(actions_sent(), 0u);
    const size_t logged = app.table.decisions.size();
    advance(50ms);
    frame_with(c_key());
    EXPECT_FALSE(app.table.legal);
    EXPECT_EQ(actions_sent(), 1u);
    EXPECT_EQ(app.table.decisions.size(), logged + 1);
  }
};

// The window is frozen while a burst waits in the paced queue; C is pressed
// meanwhile. The frame after the freeze releases the whole burst, the turn
// with it, and takes C: the turn was never drawn.
TEST_F(TableKeysInFrames, AKeyMeetingATurnReleasedInItsFrameIsDropped) {
  receive_turn({app::testing::hand_started(1), app::testing::action_taken(1, 3, proto::TableAction::call(), 30)},
               app::testing::legal_set(false, 20));
  ASSERT_FALSE(app.table.legal);
  advance(3500ms);
  expect_dropped_then_answered();
}

// The turn drawn is withdrawn by a drop, and offered again by the service
// after its resume, all within the frame that takes C: the offer made again
// was not drawn.
TEST_F(TableKeysInFrames, AKeyMeetingATurnOtherThanTheOneDrawnIsDropped) {
  const proto::LegalSet offer = app::testing::legal_set(false, 20);
  shown_turn({app::testing::hand_started(1)}, offer);
  report(proto::SessionEvent{proto::SessionEvent::Status{proto::ConnState::Reconnecting}});
  report(proto::SessionEvent{proto::SessionEvent::Status{proto::ConnState::Resumed}});
  report(app::testing::your_turn(offer));
  advance(3500ms);
  expect_dropped_then_answered();
}

// A click answers the turn in the frame that draws it; the service refuses
// the action and gives the set back, which comes in the frame that takes C:
// the set given back was not drawn.
TEST_F(TableKeysInFrames, AKeyMeetingASetGivenBackInItsFrameIsDropped) {
  const proto::LegalSet offer = app::testing::legal_set(false, 20);
  shown_turn({app::testing::hand_started(1)}, offer);
  app::practice::take_table_decision(app, offer, game::DecisionKind::Call);  // the click, in that frame's layout
  ASSERT_EQ(actions_sent(), 1u);
  report(proto::SessionEvent{proto::SessionEvent::ActionRejected{"illegal_action", offer}});
  expect_dropped_then_answered();
}

// The keys act at once on a turn the frame before drew, also one that frame
// released (no freeze).
TEST_F(TableKeysInFrames, AKeyAnswersTheTurnTheLastFrameDrew) {
  receive_turn({app::testing::hand_started(1)}, app::testing::legal_set(false, 20));
  advance(450ms);
  frame_with({});
  ASSERT_TRUE(app.table.legal);
  advance(50ms);
  frame_with(c_key());
  EXPECT_FALSE(app.table.legal);
  EXPECT_EQ(actions_sent(), 1u);
}

// The frame that draws the turn is held back from the screen (characters
// still coming to the font atlas): the turn is not in sight, and a key or a
// click is dropped until a frame that draws it is shown. The first of those
// frames is built twice (its layout moved): its second pass does not take
// what the first drew for what is on screen.
TEST_F(TableKeysInFrames, ATurnDrawnOnlyByFramesHeldBackIsNotInSight) {
  for (const int passes : {1, 2}) {
    SCOPED_TRACE(passes);
    const size_t sent = actions_sent();
    receive_turn({app::testing::hand_started(passes)}, app::testing::legal_set(false, 20));
    advance(450ms);
    frame_with({}, false, passes);
    ASSERT_TRUE(app.table.legal);
    for (int i = 0; i < 3; ++i) {  // held back again and again, each frame built as often
      advance(50ms);
      frame_with(c_key(), false, passes);
      ASSERT_TRUE(app.table.legal) << "C answered a turn held back from the screen";
    }
    EXPECT_EQ(actions_sent(), sent);
    advance(50ms);
    frame_with({}, true, passes);
    advance(50ms);
    frame_with(c_key());
    EXPECT_FALSE(app.table.legal);
    EXPECT_EQ(actions_sent(), sent + 1);
  }
}

TEST(PageColumn, WidthAndMargin) {
  struct Case {
    float available, width, margin;
  };
  const Case cases[] = {{300, 248, 26}, {2000, 1120, 440}, {200, 240, 26}, {1028, 976, 26}};
  for (const auto& c : cases) {
    const auto col = app::page_column(c.available);
    EXPECT_FLOAT_EQ(col.width, c.width) << c.available;
    EXPECT_FLOAT_EQ(col.margin, c.margin) << c.available;
  }
  EXPECT_FLOAT_EQ(app::gate_content_width(600), 552);
  EXPECT_FLOAT_EQ(app::gate_content_width(1028), 560);
}

}  // namespace
