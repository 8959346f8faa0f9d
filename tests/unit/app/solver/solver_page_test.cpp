/*
 * Drives the solver page on a SolverPageState without drawing it. The form's spec, slider and lock
 * rows are clamped and turned into an engine spec, start_solve runs the solve on its own thread,
 * and its outcome comes back through the channel kept in running. Lock rows belong to one game, so
 * fit_lock_rows has to see every change of the form before they are used. The other tests cover
 * what surrounds a solve: progress texts, equity checks, CSV export, and saving, loading and
 * deleting scenarios. Tests that wait for a solve poll with a limit, so a stuck one cannot block
 * them forever.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "app/shell/frame_logic.h"
#include "app/solver/page_logic.h"
#include "util/file.h"

namespace {

namespace fs = std::filesystem;
using app::solver::SolverPageState;

// Only picks a path and creates nothing. Tests that write files themselves must call
// create_directories first, while save_scenario makes the folder on its own.
struct TempDir {
  fs::path path;
  TempDir() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("wb-page-" + std::to_string(rd()));
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(SolverPage, Defaults) {
  SolverPageState p;
  EXPECT_EQ(p.range_label, "premium");
  EXPECT_EQ(p.range, *solve::lookup_preset_range("premium"));
  EXPECT_EQ(p.spec.buckets, 25u);
  EXPECT_EQ(p.iter_slider, 0.0f);
  EXPECT_FALSE(p.running);
}

// At 1092 the columns and a gap of 16 fill the width: 430 + 16 + 646. At 400 the right column is
// held at 240, so the two together, 424, are wider than the page.
TEST(SolverPage, ColumnSplit) {
  EXPECT_EQ(app::solver::solver_column_split(1092.0f), std::make_pair(430.0f, 646.0f));
  auto [l, r] = app::solver::solver_column_split(400.0f);
  EXPECT_FLOAT_EQ(l, 184.0f);
  EXPECT_FLOAT_EQ(r, 240.0f);
  auto c = app::solver::solver_page_column(2000.0f);
  // The column stops growing at 1120 and is centred: (2000 - 1120) / 2 = 440. In a 200 wide page
  // it keeps 240 and a margin of 26, although that no longer fits.
  EXPECT_FLOAT_EQ(c.width, 1120.0f);
  EXPECT_FLOAT_EQ(c.margin, 440.0f);
  c = app::solver::solver_page_column(200.0f);
  EXPECT_FLOAT_EQ(c.width, 240.0f);
  EXPECT_FLOAT_EQ(c.margin, 26.0f);
}

TEST(SolverPage, BetSlidersRoundAndKeepOrder) {
  app::solver::WorkbenchUiSpec s;
  app::solver::apply_bet_sliders(s, 1.5f, 1.0f);
  EXPECT_DOUBLE_EQ(s.bet1, 1.5);
  EXPECT_DOUBLE_EQ(s.bet2, 1.5);
  app::solver::apply_bet_sliders(s, 0.333f, 0.2f);
  EXPECT_DOUBLE_EQ(s.bet1, 0.33);
  EXPECT_DOUBLE_EQ(s.bet2, 0.33);
}

TEST(SolverPage, CountsTimesAndIterationText) {
  const struct {
    uint64_t n;
    const char* want;
  } counts[] = {{12345, "12k"}, {200000, "200k"}, {1500000, "1.5M"}, {999, "999"}, {0, "0"}};
  for (const auto& c : counts) EXPECT_EQ(app::solver::format_solve_count(c.n), c.want);
  EXPECT_EQ(app::solver::format_solve_time(75.4), "1m15s");
  // 59.6 is under a minute, so it keeps the seconds form and rounds to 60s instead of turning into
  // 1m0s.
  EXPECT_EQ(app::solver::format_solve_time(59.6), "60s");
  EXPECT_EQ(app::solver::format_solve_time(0.0), "0s");
  // The slider holds the base-10 logarithm of the count: 6.7 means 10^6.7, about 5,011,872, which
  // reads 5.0M.
  EXPECT_EQ(app::solver::iteration_count_text(static_cast<float>(std::log10(200000.0))), "= 200k 次");
  EXPECT_EQ(app::solver::iteration_count_text(6.7f), "= 5.0M 次");
  EXPECT_EQ(app::solver::iteration_count_text(7.3f), "= 20.0M 次");
  EXPECT_EQ(app::solver::iteration_count_text(5.0f), "= 100k 次");
}

// The time left is worked out from the current phase alone. After 12 s for 40000 of 160000 walks,
// 12 × 120000 / 40000 = 36 s remain; the 4 s of training before them would spoil that rate. With
// nothing done there is no rate, so the line says it is still estimating, and a remainder under a
// second is never shown as 0s.
TEST(SolverPage, ProgressNamesThePhaseAndNeverClaimsNoTimeLeftWhileWorkRemains) {
  using P = solve::SolvePhase;
  // The numbers in each snapshot are iterations done and total, walks done and total, seconds
  // since the start, and seconds since the walks began.
  const struct {
    const char* name;
    app::solver::SolveSnapshot s;
    double fraction;
    const char* percent;
    const char* line;
  } cases[] = {
      {"sampling the deals", {P::Deals, 0, 200000, 0, 0, 1.4, 0}, 0.0, "抽样分桶…", "抽样发牌并分桶… · 已耗时 1s"},
      {"training, nothing done yet", {P::Training, 0, 200000, 0, 0, 3.0, 0}, 0.0, "训练 0%",
       "已完成 0/200k 次迭代 · 已耗时 3s · 训练剩余 估算中"},
      {"training, half done", {P::Training, 100000, 200000, 0, 0, 10.0, 0}, 0.5, "训练 50%",
       "已完成 100k/200k 次迭代 · 已耗时 10s · 训练剩余 10s"},
      {"training, the last iterations", {P::Training, 199990, 200000, 0, 0, 4.0, 0}, 199990.0 / 200000.0, "训练 100%",
       "已完成 200k/200k 次迭代 · 已耗时 4s · 训练剩余 不到 1s"},
      // Training is over: the bar starts again for the best responses.
      {"exploitability, no walk yet", {P::Exploitability, 200000, 200000, 0, 0, 4.0, 0.0}, 0.0, "可利用度 0%",
       "训练完成 · 计算可利用度… · 已耗时 4s · 预计剩余 估算中"},
      {"exploitability, a quarter", {P::Exploitability, 200000, 200000, 40000, 160000, 16.0, 12.0}, 0.25,
       "可利用度 25%", "训练完成 · 计算可利用度… · 已耗时 16s · 预计剩余 36s"},
      {"exploitability, all walks done", {P::Exploitability, 200000, 200000, 160000, 160000, 54.0, 50.0}, 1.0,
       "可利用度 100%", "训练完成 · 计算可利用度… · 已耗时 54s · 预计剩余 不到 1s"},
      {"rows", {P::Rows, 200000, 200000, 160000, 160000, 54.6, 50.6}, 1.0, "整理结果…",
       "训练与可利用度已完成 · 整理结果… · 已耗时 55s"},
  };
  for (const auto& c : cases) {
    const auto v = app::solver::solve_progress_view(c.s);
    EXPECT_DOUBLE_EQ(v.fraction, c.fraction) << c.name;
    EXPECT_EQ(v.percent, c.percent) << c.name;
    EXPECT_EQ(v.line, c.line) << c.name;
  }
}

TEST(SolverPage, ProgressReadsTheSolvesStage) {
  auto [tx, rx] = util::make_channel<app::solver::SolveOutcome>();
  app::solver::RunningSolve r{std::move(rx), app::Instant{}, std::make_shared<solve::SolveProgress>(200000), 200000,
                              std::make_shared<solve::SolveStage>(), std::nullopt};
  // The stage is shared with the solve's thread, so the test plays that thread by writing the
  // phase and the walk counts directly.
  r.stage->phase = solve::SolvePhase::Exploitability;
  r.stage->walks_total = 1000;
  const app::Instant seen = app::Instant{} + std::chrono::seconds(5);
  // The first read that finds this phase stores its instant in r, so reading the progress changes
  // the running solve. That is why the walks start at 0 s here although 5 s have passed.
  auto s = app::solver::read_solve_progress(r, seen);
  EXPECT_EQ(s.phase, solve::SolvePhase::Exploitability);
  EXPECT_EQ(s.done, 200000u);
  EXPECT_DOUBLE_EQ(s.elapsed, 5.0);
  EXPECT_DOUBLE_EQ(s.walks_elapsed, 0.0);
  r.stage->walks_done = 250;
  s = app::solver::read_solve_progress(r, seen + std::chrono::seconds(2));
  EXPECT_EQ(s.walks_done, 250u);
  EXPECT_EQ(s.walks_total, 1000u);
  EXPECT_DOUBLE_EQ(s.walks_elapsed, 2.0);  // timed from the frame that first saw the phase
  // 250 of 1000 walks took 2 s, so the other 750 need 2 × 750 / 250 = 6 s, while the elapsed time
  // counts from the start of the solve.
  EXPECT_EQ(app::solver::solve_progress_view(s).line, "训练完成 · 计算可利用度… · 已耗时 7s · 预计剩余 6s");
}

TEST(SolverPage, ASolveReportsItsPhasesToThePage) {
  SolverPageState p;
  p.spec.buckets = 8;
  p.spec.deals = 200;
  p.iter_slider = 4.0f;
  ASSERT_TRUE(app::solver::start_solve(p, app::Instant{}));
  std::optional<app::solver::SolveOutcome> got;
  // Polls every 50 ms for at most 600 rounds, about 30 s, so that a solve that never reports fails
  // at the assertion below.
  for (int i = 0; i < 600 && !got; ++i) {
    got = p.running->rx.try_recv();
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(got);
  ASSERT_TRUE(std::holds_alternative<app::solver::WorkbenchResult>(*got));
  // The test took the outcome from the channel itself, so running is still set and the last stage
  // can be read after the solve is over.
  const auto s = app::solver::read_solve_progress(*p.running, app::Instant{});
  EXPECT_EQ(s.phase, solve::SolvePhase::Rows);
  EXPECT_EQ(s.walks_total, 2u * 4u * 200u);
  EXPECT_EQ(s.walks_done, s.walks_total);
}

// The clamps work on a copy and leave the form as typed. Unclamped, a slider at 3.5 would give
// about 3162 iterations and one at 7.5 about 31.6 million; they are held to 10000 and 20000000.
TEST(SolverPage, SolveSpecClamps) {
  const struct {
    float slider;
    uint64_t iters;
  } iters[] = {{5.0f, 100000}, {3.5f, 10000}, {7.5f, 20000000}};
  for (const auto& c : iters) {
    SolverPageState p;
    p.iter_slider = c.slider;
    EXPECT_EQ(app::solver::clamped_solve_spec(p).iters, c.iters) << c.slider;
  }
  SolverPageState p;
  p.spec.bet1 = 1.5;
  p.spec.bet2 = 0.5;
  p.spec.buckets = 5;
  p.spec.max_raises = 9;
  // The bets 1.5 and 0.5 are out of order, so the second is raised to the first. Bucket counts are
  // raised to 8 and raise caps cut to 8.
  auto s = app::solver::clamped_solve_spec(p);
  EXPECT_DOUBLE_EQ(s.bet2, 1.5);
  EXPECT_EQ(s.buckets, 8u);
  EXPECT_EQ(s.max_raises, 8u);
  EXPECT_FALSE(s.nodelock);
  p.spec.bet1 = 0.05;
  p.spec.bet2 = 3;
  s = app::solver::clamped_solve_spec(p);
  EXPECT_DOUBLE_EQ(s.bet1, 0.1);
  EXPECT_DOUBLE_EQ(s.bet2, 2.0);
  // Lock rows follow the form's count (5); the solve uses 8 buckets, so the lock is left out.
  p.lock_enabled = true;
  app::solver::resize_lock_rows(p.lock_rows, p.spec.buckets);
  s = app::solver::clamped_solve_spec(p);
  ASSERT_TRUE(s.nodelock);
  EXPECT_EQ(s.nodelock->rows.size(), 5u);
  EXPECT_FALSE(app::solver::build_engine_spec(s).nodelock);
}

// Each lock row is stored under a key made of player, street and bucket: row 1 of player 1 in a
// turn-river game is "P1:Tb1". Zero deals become 1.
TEST(SolverPage, EngineSpecLockKeys) {
  app::solver::WorkbenchUiSpec s;
  s.street = app::solver::StreetScope::TurnRiver;
  s.buckets = 2;
  s.deals = 0;
  s.nodelock = app::solver::UiNodelock{1, {{1, 0, 0}, {0, 0.5, 0.5}}};
  auto e = app::solver::build_engine_spec(s);
  ASSERT_TRUE(e.nodelock);
  EXPECT_EQ(e.nodelock->player, 1u);
  ASSERT_EQ(e.nodelock->probabilities.size(), 2u);
  EXPECT_EQ(e.nodelock->probabilities.at("P1:Tb1"), (std::vector<double>{0, 0.5, 0.5}));
  EXPECT_EQ(e.deals, 1u);
  EXPECT_EQ(e.street, solve::StreetScope::TurnRiver);
  // The players are 0 and 1, so a lock for player 2 is left out of the engine spec without an
  // error.
  s.nodelock->player = 2;
  EXPECT_FALSE(app::solver::build_engine_spec(s).nodelock);
  s.buckets = 0;
  EXPECT_EQ(app::solver::build_engine_spec(s).buckets, 1u);
}

TEST(SolverPage, SolveRunsOnItsThreadAndReportsOnce) {
  SolverPageState p;
  p.spec.buckets = 8;
  p.spec.deals = 500;
  p.iter_slider = 4.0f;
  p.lock_enabled = true;
  app::solver::resize_lock_rows(p.lock_rows, 8);
  // A row of zeros is no probability distribution. The start still succeeds, and the failure is
  // found later and comes back as the text alternative of the outcome, naming this row as P0:Rb3.
  p.lock_rows[3] = {0, 0, 0};
  p.message = "old";
  ASSERT_TRUE(app::solver::start_solve(p, app::Instant{}));
  // The refused second start must leave the first solve's channel alone, since its outcome is read
  // from there below.
  EXPECT_FALSE(app::solver::start_solve(p, app::Instant{}));  // one at a time
  EXPECT_FALSE(p.message);
  ASSERT_TRUE(p.running);
  EXPECT_EQ(p.running->total, 10000u);
  std::optional<app::solver::SolveOutcome> got;
  for (int i = 0; i < 600 && !got; ++i) {
    got = p.running->rx.try_recv();
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(got);
  const auto* err = std::get_if<std::string>(&*got);
  ASSERT_NE(err, nullptr);
  // rfind with position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(err->rfind("求解失败:", 0), 0u);
  EXPECT_NE(err->find("P0:Rb3"), std::string::npos) << *err;
}

TEST(SolverPage, SolveThreadThatCannotStartIsAFailedSolve) {
  app::AppState s = app::make_app_state(config::Config{}, false, std::make_shared<app::WindowHandle>());
  s.solver.spec.deals = 40;
  s.solver.message = "old";
  // Makes just the next thread start fail. start_solve still returns true, because the failure is
  // delivered as an outcome like that of any other failed solve, and take_solve_result turns it
  // into the message and the toast.
  app::solver::testing::fail_next_solve_thread_starts(1);
  ASSERT_TRUE(app::solver::start_solve(s.solver, app::Instant{}));
  // One call without waiting is enough here: the failed start has put its outcome into the channel
  // before start_solve returns.
  app::shell::take_solve_result(s);
  EXPECT_FALSE(s.solver.running.has_value());  // the button is back
  EXPECT_EQ(s.solver.message, std::optional<std::string>("求解失败:无法启动求解线程"));
  ASSERT_EQ(s.toasts.size(), 1u);
  EXPECT_EQ(s.toasts[0].text, "求解失败:无法启动求解线程");
  EXPECT_EQ(s.toasts[0].colour, app::toast_colour::kError);

  // Only that start failed: the next one runs and brings a result.
  ASSERT_TRUE(app::solver::start_solve(s.solver, app::Instant{}));
  EXPECT_FALSE(s.solver.message.has_value());
  // take_solve_result clears running once the outcome has arrived, which ends the loop; otherwise
  // it gives up after about 6 s.
  for (int i = 0; i < 600 && s.solver.running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    app::shell::take_solve_result(s);
  }
  EXPECT_FALSE(s.solver.running.has_value());
  EXPECT_TRUE(s.solver.result.has_value());
}

// A click adds 0.25 to the weight as it is and does not snap to quarters, so 0.33 becomes 0.58. A
// full weight goes back to 0. The function itself does not clamp, so whoever stores the result has
// to.
TEST(SolverPage, RangeClicksPresetsAndColours) {
  double w = 0;
  const double walk[] = {0.25, 0.5, 0.75, 1.0, 0.0};
  for (double want : walk) {
    w = app::solver::next_click_weight(w);
    EXPECT_DOUBLE_EQ(w, want);
  }
  EXPECT_DOUBLE_EQ(app::solver::next_click_weight(0.33), 0.58);
  EXPECT_DOUBLE_EQ(app::solver::next_click_weight(0.9), 1.15);  // stored clamped to 1
  EXPECT_EQ(app::solver::range_cell_fill(0.5), app::rgb(37, 119, 95));
  EXPECT_EQ(app::solver::range_cell_fill(1.0), app::rgb(52, 211, 153));
  EXPECT_EQ(app::solver::range_cell_fill(0.0), app::rgb(28, 35, 46));
  // Grid gaps: the item spacing in the default card (470 wide), closed up
  // in the smallest window's (324), never below 2.
  EXPECT_FLOAT_EQ(app::solver::range_grid_gap(470.0f, 10.0f), 10.0f);
  // 324 - 14 - 13 × 21 leaves 37 for 13 gaps, about 2.85 each. At a width of 100 nothing is left
  // and the floor of 2 applies, so the grid is then wider than its card.
  EXPECT_FLOAT_EQ(app::solver::range_grid_gap(324.0f, 10.0f), 37.0f / 13.0f);
  EXPECT_LE(14.0f + 13.0f * (21.0f + app::solver::range_grid_gap(324.0f, 10.0f)), 324.0f + 1e-3f);
  EXPECT_FLOAT_EQ(app::solver::range_grid_gap(100.0f, 10.0f), 2.0f);
  SolverPageState p;
  p.range[168] = 0.0;
  // 168 is the last of the 13 × 13 = 169 cells. The click changes the range away from its preset,
  // so the label has to say that it is custom.
  app::solver::click_range_cell(p, 168);
  EXPECT_EQ(p.range_label, "自定义");
  EXPECT_DOUBLE_EQ(p.range[168], 0.25);
  app::solver::click_range_cell(p, 500);  // ignored
  EXPECT_TRUE(app::solver::apply_preset(p, "any-two"));
  EXPECT_EQ(p.range_label, "any-two");
  // 52 × 51 / 2 = 1326, the count of all two-card hands, shows that every cell has full weight.
  EXPECT_DOUBLE_EQ(solve::weighted_combo_count(p.range), 1326.0);
  // An unknown preset name fails without touching the range or its label.
  EXPECT_FALSE(app::solver::apply_preset(p, "nope"));
  EXPECT_EQ(p.range_label, "any-two");
}

// Letter case and spaces do not matter, the ideographic space U+3000 included. The figures are
// compared for equality, so the same hand and range must give the same double each time.
TEST(SolverPage, EquityOfTypedHand) {
  const auto range = *solve::lookup_preset_range("tight");
  const auto base = app::solver::equity_of_typed_hand("AhKd", range);
  ASSERT_TRUE(base);
  EXPECT_GT(*base, 0.0);
  EXPECT_LT(*base, 1.0);
  for (const char* same : {"Ah Kd", " aH kD ", "ah\u3000kd"}) EXPECT_EQ(app::solver::equity_of_typed_hand(same, range), base) << same;
  for (const char* bad : {"AhAh", "Ah", "AhKdQs", "10h9s", "A♥K♦", "", "XhKd", "AxKd"})
    EXPECT_FALSE(app::solver::equity_of_typed_hand(bad, range)) << bad;
  SolverPageState p;
  p.equity_text = "AhAh";
  p.equity_result = 0.5;
  // A hand that cannot be read takes the earlier 0.5 away as well, so that no figure stands beside
  // a hand it was not made for.
  app::solver::check_equity(p);
  EXPECT_FALSE(p.equity_result);
  EXPECT_FALSE(p.equity_note);
  EXPECT_EQ(p.message, std::optional<std::string>("手牌写法应为两张牌,如 AhKd / QsQc"));
  // The limits belong to the better colour: 0.55 is already green and 0.45 already amber, while
  // 0.4499 is red.
  EXPECT_EQ(app::solver::equity_colour(0.55), app::rgb(52, 211, 153));
  EXPECT_EQ(app::solver::equity_colour(0.45), app::rgb(245, 183, 78));
  EXPECT_EQ(app::solver::equity_colour(0.4499), app::rgb(239, 68, 68));
}

// An empty range has no hands to compare with, so the check stops before it reads the hand and
// explains itself in equity_note. message stays free for the complaint about the hand's format.
TEST(SolverPage, AnEmptyRangeGivesNoEquityFigure) {
  SolverPageState p;
  p.range = app::solver::RangeWeights{};  // 组合 0/1326
  p.equity_text = "AhKd";
  p.equity_result = 0.62;  // an earlier check's figure goes too
  app::solver::check_equity(p);
  EXPECT_FALSE(p.equity_result);
  EXPECT_EQ(p.equity_note, std::optional<std::string>("范围为空,无法计算胜率"));
  EXPECT_FALSE(p.message);
  // With the range empty the hand is not read at all: no format message either.
  p.equity_text = "AhAh";
  app::solver::check_equity(p);
  EXPECT_FALSE(p.equity_result);
  EXPECT_FALSE(p.message);
  // One class with a small weight is a range: the check gives its figure and the note goes.
  solve::set_cell_weight(p.range, 0, 0.25);  // AA
  // The range now holds only AA, so the small weight does not matter: kings against aces win well
  // under 0.3 of the time.
  p.equity_text = "KhKd";
  app::solver::check_equity(p);
  ASSERT_TRUE(p.equity_result);
  EXPECT_LT(*p.equity_result, 0.3);
  EXPECT_FALSE(p.equity_note);
}

TEST(SolverPage, ChangesOfTheRangeOrTheHandTakeTheEquityFigureAway) {
  TempDir dir;
  SolverPageState saved;
  saved.scenario_name = "wide";
  ASSERT_TRUE(app::solver::apply_preset(saved, "any-two"));
  // The load case needs a real file. After the refresh this scenario is entry 0 of the list that
  // the case copies into its page.
  ASSERT_TRUE(app::solver::save_scenario(saved, dir.path));
  app::solver::refresh_scenario_list(saved, dir.path);
  const struct {
    const char* name;
    std::function<void(SolverPageState&)> change;
    bool goes;
  } changes[] = {
      {"a preset", [](auto& p) { app::solver::apply_preset(p, "tight"); }, true},
      {"a cell click", [](auto& p) { app::solver::click_range_cell(p, 1); }, true},
      {"a weight moved", [](auto& p) { app::solver::edit_cell_weight(p, 1, 0.4f); }, true},
      {"a scenario loaded", [&](auto& p) {
         p.saved_scenarios = saved.saved_scenarios;
         app::solver::load_saved_scenario(p, 0);
       }, true},
      {"another hand", [](auto& p) { app::solver::edit_equity_text(p, "AhKs"); }, true},
      // The weight editor writes its value back every frame: left alone, the
      // weight and the figure stay.
      {"the weight editor open", [](auto& p) {
         app::solver::edit_cell_weight(p, 1, static_cast<float>(p.range[1]));
       }, false},
      {"the same hand", [](auto& p) { app::solver::edit_equity_text(p, "AhKd"); }, false},
      {"an unknown preset", [](auto& p) { app::solver::apply_preset(p, "nope"); }, false},
  };
  for (const auto& c : changes) {
    // Each change runs once with a figure and once with the empty-range note, because both were
    // made for one range and one hand and have to go or stay together.
    for (bool note : {false, true}) {
      SolverPageState p;
      app::solver::edit_equity_text(p, "AhKd");
      if (note) p.range = app::solver::RangeWeights{};  // the check gives its note
      app::solver::check_equity(p);
      ASSERT_EQ(p.equity_result.has_value(), !note) << c.name;
      ASSERT_EQ(p.equity_note.has_value(), note) << c.name;
      c.change(p);
      // Exactly one of the two is present before the change, so after it the figure may remain
      // only in the run without the note, and only when the change altered nothing.
      EXPECT_EQ(p.equity_result.has_value(), !note && !c.goes) << c.name << " note " << note;
      EXPECT_EQ(p.equity_note.has_value(), note && !c.goes) << c.name << " note " << note;
    }
  }
}

// The rows of a lock mean something only in the game they were set for. A change of street, bucket
// count, bet sizes, raise cap or stack makes another game: set rows turn uniform at the new count,
// the switch goes off and a notice says so.
TEST(SolverPage, NodeLockRowsOfAnotherGameAreDroppedWithALine) {
  using S = app::solver::StreetScope;
  const app::solver::LockRow kSet{0.39, 0.39, 0.22};
  const app::solver::LockRow kUniform{1.0 / 3, 1.0 / 3, 1.0 / 3};
  const struct {
    const char* name;
    std::function<void(app::solver::WorkbenchUiSpec&)> change;
    std::uint64_t rows;
  } changes[] = {
      {"street", [](auto& s) { s.street = S::TurnRiver; }, 25},
      {"bucket count", [](auto& s) { s.buckets = 20; }, 20},
      {"small bet", [](auto& s) { s.bet1 = 0.33; }, 25},
      {"big bet", [](auto& s) { s.bet2 = 1.5; }, 25},
      {"raise cap", [](auto& s) { s.max_raises = 1; }, 25},
      {"stack", [](auto& s) { s.stack = 40.0; }, 25},
  };
  for (const auto& c : changes) {
    SolverPageState p;
    p.spec.buckets = 25;
    // The first call sizes the rows for the present game. The second finds the game unchanged and
    // must keep the edited row; only the third, after the change, may drop it.
    app::solver::fit_lock_rows(p);
    ASSERT_EQ(p.lock_rows.size(), 25u);
    p.lock_rows[0] = kSet;
    p.lock_enabled = true;
    app::solver::fit_lock_rows(p);  // the same game: kept
    EXPECT_EQ(p.lock_rows[0], kSet) << c.name;
    EXPECT_FALSE(p.lock_notice) << c.name;
    c.change(p.spec);
    app::solver::fit_lock_rows(p);
    ASSERT_EQ(p.lock_rows.size(), c.rows) << c.name;
    for (const auto& row : p.lock_rows) EXPECT_EQ(row, kUniform) << c.name;
    EXPECT_FALSE(p.lock_enabled) << c.name;
    EXPECT_EQ(p.lock_notice, std::optional<std::string>(app::solver::kLockRowsDroppedText)) << c.name;
  }
  // Uniform rows hold nothing of the old game: nothing to say, the switch
  // stays; also as the lock table holds them, after a 32-bit round trip.
  const double kThird32 = static_cast<float>(1.0 / 3.0);
  // A third stored as a 32-bit float is off by about 1e-8, so an exact comparison would take
  // untouched rows for set ones. A difference of 9e-7 still counts as uniform, 1e-5 does not.
  const struct {
    const char* name;
    app::solver::LockRow row;
    bool uniform;
  } rows[] = {
      {"exact thirds", kUniform, true},
      {"thirds as 32-bit floats", {kThird32, kThird32, kThird32}, true},
      {"within 1e-6", {1.0 / 3 + 9e-7, 1.0 / 3 - 9e-7, kThird32}, true},
      {"one value off by 1e-5", {1.0 / 3 + 1e-5, 1.0 / 3, 1.0 / 3}, false},
      {"a set row", kSet, false},
  };
  for (const auto& c : rows) {
    EXPECT_EQ(app::solver::is_uniform_lock_row(c.row), c.uniform) << c.name;
    SolverPageState p;
    app::solver::fit_lock_rows(p);
    for (auto& r : p.lock_rows) r = c.row;
    p.lock_enabled = true;
    // Going from 25 to 30 buckets makes another game, so the call below has to decide whether the
    // rows held anything worth a notice.
    p.spec.buckets = 30;
    app::solver::fit_lock_rows(p);
    EXPECT_EQ(p.lock_rows.size(), 30u) << c.name;
    EXPECT_EQ(p.lock_enabled, c.uniform) << c.name;
    EXPECT_EQ(p.lock_notice.has_value(), !c.uniform) << c.name;
  }
}

TEST(SolverPage, ALockedRiverResultNeverReachesATurnRiverSolve) {
  SolverPageState p;
  p.spec.street = app::solver::StreetScope::River;
  p.spec.buckets = 25;
  app::solver::fit_lock_rows(p);
  app::solver::WorkbenchResult r;
  for (uint64_t b = 0; b < 25; ++b) r.rows.push_back({{{"Check", 0.39}, {"Bet1", 0.39}, {"Bet2", 0.22}}, b, 0.0});
  p.result = r;
  // result_spec records the game the result was solved for. lock_current_result compares it with
  // the form's game and copies the rows only when they agree, so it must be set together with the
  // result.
  p.result_spec = app::solver::clamped_game(p.spec);
  p.lock_enabled = true;
  app::solver::lock_current_result(p);
  EXPECT_EQ(p.lock_rows[0], (app::solver::LockRow{0.39, 0.39, 0.22}));
  // The form turns to an 8-bucket turn-river game before any frame draws the section.
  p.spec.street = app::solver::StreetScope::TurnRiver;
  p.spec.buckets = 8;
  p.spec.deals = 200;
  p.iter_slider = 4.0f;
  // No frame has fitted the rows since the form changed, so start_solve has to do it itself.
  // Otherwise rows made for 25 river buckets could go into an 8-bucket turn-river solve.
  ASSERT_TRUE(app::solver::start_solve(p, app::Instant{}));
  EXPECT_FALSE(p.spec.nodelock);
  EXPECT_FALSE(p.lock_enabled);
  // The old result cannot be locked into the new game either.
  p.result = r;
  // These rows differ from those of the result, so a copy that went through in spite of the
  // refusal would show.
  p.lock_rows.assign(8, {1.0, 0.0, 0.0});
  app::solver::lock_current_result(p);
  EXPECT_EQ(p.lock_notice, std::optional<std::string>(app::solver::kLockOtherGameResultText));
  for (const auto& row : p.lock_rows) EXPECT_EQ(row, (app::solver::LockRow{1.0, 0.0, 0.0}));
  // Waits up to about 12 s for the outcome, so that the solve is normally over before the page
  // state goes away.
  for (int i = 0; i < 600 && !p.running->rx.try_recv(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(SolverPage, NodeLockFills) {
  SolverPageState p;
  app::solver::resize_lock_rows(p.lock_rows, 25);
  // Shrinking cuts rows off the end for good. Growing back to 25 fills the new ones with thirds
  // and leaves the first 20, such as the edited row 0, as they were.
  app::solver::resize_lock_rows(p.lock_rows, 20);
  EXPECT_EQ(p.lock_rows.size(), 20u);
  p.lock_rows[0] = {1, 0, 0};
  app::solver::resize_lock_rows(p.lock_rows, 25);
  EXPECT_EQ(p.lock_rows[24][0], 1.0 / 3.0);
  EXPECT_EQ(p.lock_rows[0][0], 1.0);
  app::solver::lock_current_result(p);
  EXPECT_EQ(p.message, std::optional<std::string>("还没有求解结果:先求解一次,再「锁定当前结果」"));
  p.message.reset();
  app::solver::WorkbenchResult r;
  for (uint64_t b = 0; b < 25; ++b) r.rows.push_back({{{"Check", 0.1}, {"Bet1", 0.2}, {"Bet2", 0.7}}, b, 0.0});
  r.rows.push_back({{{"Check", 1.0}}, 3, 0.0});  // not three actions: skipped
  p.result = r;
  // The form has not changed since, so the games agree and the rows are taken over with no message
  // or notice.
  p.result_spec = p.spec;
  app::solver::lock_current_result(p);
  EXPECT_EQ(p.lock_rows.size(), 25u);
  for (const auto& row : p.lock_rows) EXPECT_EQ(row, (app::solver::LockRow{0.1, 0.2, 0.7}));
  EXPECT_FALSE(p.message);
  EXPECT_FALSE(p.lock_notice);
  app::solver::lock_uniform(p);
  EXPECT_EQ(p.lock_rows[5], (app::solver::LockRow{1.0 / 3, 1.0 / 3, 1.0 / 3}));
}

// The bet labels take their percentage from the spec, so 0.33 gives 33%. What follows "Raise" is
// copied after the multiplication sign, which leaves it bare for "Raise" alone, and an unknown
// label such as "Rais" is passed through.
TEST(SolverPage, ResultTexts) {
  app::solver::WorkbenchUiSpec s;
  s.bet1 = 0.33;
  s.bet2 = 0.75;
  const struct {
    const char* label;
    const char* want;
  } labels[] = {{"Check", "过牌"},       {"Fold", "弃牌"},   {"Call", "跟注"},   {"Bet1", "下注 33% 池"},
                {"Bet2", "下注 75% 池"}, {"Raise1", "加注×1"}, {"Raise", "加注×"}, {"Rais", "Rais"}};
  for (const auto& c : labels) EXPECT_EQ(app::solver::solver_action_label(c.label, s), c.want);
  EXPECT_EQ(app::solver::heat_colour(0.0), app::rgb(28, 35, 46));
  EXPECT_EQ(app::solver::heat_colour(1.0), app::rgb(52, 211, 153));
  EXPECT_EQ(app::solver::heat_colour(2.0), app::rgb(52, 211, 153));
  // The text turns dark on bright cells and light on dim ones, so that it can be read on both ends
  // of the heat scale.
  EXPECT_EQ(app::solver::heat_text_colour(0.6), app::rgb(11, 15, 20));
  EXPECT_EQ(app::solver::heat_text_colour(1.0 / 3), app::rgb(232, 237, 242));
  // Zero carries a plus sign too.
  EXPECT_EQ(app::solver::format_ev(0.0), "+0.00bb");
  EXPECT_EQ(app::solver::format_ev(0.35), "+0.35bb");
  EXPECT_EQ(app::solver::format_ev(-1.2), "-1.20bb");
}

TEST(SolverPage, CsvExport) {
  TempDir dir;
  fs::create_directories(dir.path);
  app::solver::WorkbenchResult r;
  r.rows.push_back({{{"Check", 0.5}, {"Bet1", 0.25}, {"Bet2", 0.25}}, 0, 1.5});
  const fs::path file = dir.path / "out.csv";
  // The return value is the error, so an empty one means that the file was written.
  EXPECT_FALSE(app::solver::export_result_csv(r, file));
  auto text = util::read_file(file);
  ASSERT_TRUE(text);
  // The file has to begin with the UTF-8 byte order mark, by which spreadsheet programs recognise
  // the encoding.
  EXPECT_EQ(text->rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(text->find("\n0,"), std::string::npos);
  // The export does not create a missing parent folder but reports an error.
  auto err = app::solver::export_result_csv(r, dir.path / "missing" / "out.csv");
  ASSERT_TRUE(err);
  EXPECT_FALSE(err->empty());
}

// The export takes two steps. open_result_export copies the result into pending and asks for the
// dialog; finish_result_export is later called with the chosen path, if there is one, and writes
// the copy.
TEST(SolverPage, ExportThroughTheSaveDialog) {
  TempDir dir;
  fs::create_directories(dir.path);
  SolverPageState p;
  app::solver::open_result_export(p);  // nothing to export yet
  EXPECT_FALSE(p.export_dialog.open_requested);

  p.result = app::solver::WorkbenchResult{};
  p.result->rows.push_back({{{"Check", 1.0}}, 0, 0.5});
  const char* home = std::getenv("HOME");
  // The value is copied because the pointer from getenv may no longer be valid after setenv. HOME
  // is put back right after the dialog's path is made, before an assertion could end the test.
  const std::string saved_home = home ? home : "";
  ::setenv("HOME", dir.path.c_str(), 1);
  app::solver::open_result_export(p);
  if (home) ::setenv("HOME", saved_home.c_str(), 1); else ::unsetenv("HOME");
  EXPECT_TRUE(p.export_dialog.open_requested);
  EXPECT_EQ(p.export_dialog.title, "导出解算结果 CSV");
  EXPECT_EQ(p.export_dialog.path, (dir.path / "workbench-result.csv").string());
  ASSERT_TRUE(p.export_dialog.pending);

  // The dialog is drawn open; the result shown changes meanwhile: the copy is written.
  p.export_dialog.open_requested = false;
  p.export_dialog.open = true;
  p.result.reset();
  // No path while the dialog is open means that the user is still choosing, so the copy stays. No
  // path with the dialog closed means it was cancelled, and the copy is dropped.
  EXPECT_FALSE(app::solver::finish_result_export(p, std::nullopt));  // still choosing
  ASSERT_TRUE(p.export_dialog.pending);
  const fs::path file = dir.path / "chosen.csv";
  p.export_dialog.open = false;
  const auto done = app::solver::finish_result_export(p, file.string());
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->failed);
  EXPECT_EQ(done->text, "已导出:" + file.string());
  EXPECT_NE(util::read_file(file).value_or("").find("\n0,"), std::string::npos);
  EXPECT_FALSE(p.export_dialog.pending);

  // A failed write gives the error toast; a cancelled dialog drops the copy.
  p.export_dialog.pending = app::solver::WorkbenchResult{};
  const auto failed = app::solver::finish_result_export(p, (dir.path / "missing" / "x.csv").string());
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->failed);
  EXPECT_EQ(failed->text.rfind("导出失败:", 0), 0u);
  p.export_dialog.pending = app::solver::WorkbenchResult{};
  EXPECT_FALSE(app::solver::finish_result_export(p, std::nullopt));
  EXPECT_FALSE(p.export_dialog.pending);
}

TEST(SolverPage, SaveLoadDelete) {
  TempDir dir;
  SolverPageState p;
  // Slashes and spaces alone leave an empty stem, so nothing is saved and the message asks for a
  // name.
  p.scenario_name = " / / ";
  EXPECT_FALSE(app::solver::save_scenario(p, dir.path));
  EXPECT_EQ(p.message, std::optional<std::string>("请先给场景起个名字(保存到本地 solver 目录)"));
  EXPECT_FALSE(app::solver::save_scenario(p, std::nullopt));

  p.scenario_name = "my: spot/1 ";
  p.range[0] = 0.333;
  p.scenarios_listed = true;
  ASSERT_TRUE(app::solver::save_scenario(p, dir.path));
  EXPECT_FALSE(p.message);
  // A save clears this flag, since the list read earlier may lack the new file.
  EXPECT_FALSE(p.scenarios_listed);
  EXPECT_TRUE(fs::exists(dir.path / "myspot1.json"));
  // The same name gives the same stem, so the second save replaces the file and the list still has
  // one entry.
  ASSERT_TRUE(app::solver::save_scenario(p, dir.path));  // overwrite
  app::solver::refresh_scenario_list(p, dir.path);
  ASSERT_EQ(p.saved_scenarios.size(), 1u);

  // Load into a page with other values.
  SolverPageState q;
  q.saved_scenarios = p.saved_scenarios;
  q.spec.buckets = 30;
  q.result = app::solver::WorkbenchResult{};
  q.message = "x";
  ASSERT_TRUE(app::solver::load_saved_scenario(q, 0));
  EXPECT_EQ(q.spec, p.spec);
  EXPECT_FLOAT_EQ(q.iter_slider, static_cast<float>(std::log10(200000.0)));
  EXPECT_EQ(q.lock_rows.size(), 25u);
  // 0.333 was saved as 33 percent and comes back as 0.33.
  EXPECT_DOUBLE_EQ(q.range[0], 0.33);
  EXPECT_EQ(q.range_label, "自定义(载入)");
  // The old result belongs to the spec that the load has replaced, so it goes.
  EXPECT_FALSE(q.result);
  EXPECT_FALSE(q.message);
  EXPECT_FALSE(app::solver::load_saved_scenario(q, 5));

  // A broken file and a short range.
  ASSERT_TRUE(util::write_file_atomic(dir.path / "bad.json", "{\"spec\": 1}"));
  ASSERT_TRUE(util::write_file_atomic(
      dir.path / "short.json",
      "{\"spec\":{\"street\":\"river\",\"bet1\":1,\"bet2\":1,\"max_raises\":1,\"buckets\":10,\"deals\":600,"
      "\"iters\":1000000,\"seed\":1,\"algo_es\":true},\"range_pct\":[50]}"));
  app::solver::refresh_scenario_list(q, dir.path);
  ASSERT_EQ(q.saved_scenarios.size(), 3u);  // bad, myspot1, short
  EXPECT_FALSE(app::solver::load_saved_scenario(q, 0));
  ASSERT_TRUE(q.message);
  EXPECT_EQ(q.message->rfind("场景文件解析失败:", 0), 0u);
  const auto range_before = q.range;
  q.lock_rows.assign(25, {1, 0, 0});
  // One percentage cannot fill the 169 cells, so the page keeps its range and takes the rest of
  // the file: ten buckets, and a slider at 6 for 1000000 iterations.
  ASSERT_TRUE(app::solver::load_saved_scenario(q, 2));
  EXPECT_EQ(q.range, range_before);
  EXPECT_EQ(q.lock_rows.size(), 10u);
  EXPECT_FLOAT_EQ(q.iter_slider, 6.0f);

  // Unreadable: removed from outside, then deleted from the list.
  fs::remove(dir.path / "short.json");
  EXPECT_FALSE(app::solver::load_saved_scenario(q, 2));
  EXPECT_EQ(q.message, std::optional<std::string>("场景读取失败:文件不可读"));
  // The file is already gone, yet the entry still leaves the list. Index 2 is deleted before index
  // 0, because removing the first entry would move the others down.
  app::solver::delete_saved_scenario(q, 2);
  app::solver::delete_saved_scenario(q, 0);
  ASSERT_EQ(q.saved_scenarios.size(), 1u);
  EXPECT_EQ(q.saved_scenarios[0].stem, "myspot1");
  EXPECT_FALSE(fs::exists(dir.path / "bad.json"));
}

}  // namespace
