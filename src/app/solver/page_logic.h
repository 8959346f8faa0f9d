#pragma once
// The solver page's logic without drawing: solve start and thread body,
// form write-back, range editing, equity check, node-lock fills, scenario
// save/load/delete, result texts and colours, CSV export.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/colour.h"
#include "app/layout.h"
#include "app/solver/page_state.h"

namespace app::solver {

// ---- layout
// The page column of every page (app/layout.h).
PageColumn solver_page_column(float available);
// Left and right column widths for a usable width.
std::pair<float, float> solver_column_split(float usable);

// ---- parameter form
double round_hundredth(float v);
// Rounds both bet sliders and keeps the big bet at least the small bet.
void apply_bet_sliders(WorkbenchUiSpec& spec, float bet1_slider, float bet2_slider);
// 10^v truncated to an integer, 0 for a negative power, saturating.
std::uint64_t slider_iterations(float v);
// "= 200k 次".
std::string iteration_count_text(float slider);
// "{:.1}M", "{:.0}k" or the integer.
std::string format_solve_count(std::uint64_t n);
// "{:.0}s" below a minute, else "{}m{:.0}s".
std::string format_solve_time(double seconds);

// ---- solve run
inline constexpr std::uint64_t kMinSolveIters = 10'000;
inline constexpr std::uint64_t kMaxSolveIters = 20'000'000;

void resize_lock_rows(std::vector<LockRow>& rows, std::uint64_t buckets);
// The form's game values as a solve takes them (bets, raises, buckets clamped).
WorkbenchUiSpec clamped_game(WorkbenchUiSpec spec);
// The spec a solve starts with: clamped form values, iterations from the
// slider, the lock rows when the switch is on.
WorkbenchUiSpec clamped_solve_spec(const SolverPageState& page);
inline constexpr const char* kSolveThreadStartFailedText = "无法启动求解线程";

// Starts "wb-solve" unless a solve runs; returns whether it started one. When
// the thread cannot start, the outcome "求解失败:无法启动求解线程" is already
// waiting on the channel.
bool start_solve(SolverPageState& page, Instant now);
solve::WorkbenchSpec build_engine_spec(const WorkbenchUiSpec& spec);
SolveOutcome run_workbench_solve(const WorkbenchUiSpec& spec, solve::SolveProgress& progress,
                                 solve::SolveStage* stage = nullptr);
// The thread body: never throws, sends exactly one outcome.
void run_solve_thread(WorkbenchUiSpec spec, std::shared_ptr<solve::SolveProgress> progress,
                      std::shared_ptr<solve::SolveStage> stage, util::Sender<SolveOutcome> tx) noexcept;

// What the run panel shows of a running solve, read once per frame.
struct SolveSnapshot {
  solve::SolvePhase phase = solve::SolvePhase::Training;
  std::uint64_t done = 0;  // iterations
  std::uint64_t total = 0;
  std::uint64_t walks_done = 0;  // the exploitability's deal walks
  std::uint64_t walks_total = 0;
  double elapsed = 0.0;        // seconds since the start
  double walks_elapsed = 0.0;  // seconds since the exploitability phase was first seen
};
// Reads the solve's counters; notes when the exploitability phase is first seen.
SolveSnapshot read_solve_progress(RunningSolve& running, Instant now);

struct SolveProgressView {
  double fraction = 0;  // of the phase that runs
  std::string percent;  // the bar's text: the phase and its share done
  std::string line;     // "已完成 ... · 训练剩余 ..."
};
SolveProgressView solve_progress_view(const SolveSnapshot& s);
// The time left of `total` units at the pace of the first `done`: "估算中"
// before any is done, never "0s" while some remain.
std::string remaining_time_text(std::uint64_t done, std::uint64_t total, double elapsed_seconds);

namespace testing {
// The next `n` starts of the solve thread fail as if the system had refused them.
void fail_next_solve_thread_starts(int n);
}  // namespace testing

// ---- range editor and equity check
double next_click_weight(double w);
Rgba range_cell_fill(double w);
// The gap between the range grid's cells: the item spacing, less in a card
// narrower than the rank label and 13 cells of 21 need with it (not below 2).
float range_grid_gap(float available, float spacing);
std::optional<double> equity_of_typed_hand(std::string_view text, const RangeWeights& range);
inline constexpr const char* kEmptyRangeText = "范围为空,无法计算胜率";
// "查胜率": an empty range gives no figure but its note; a hand that does not
// read gives the format message.
void check_equity(SolverPageState& page);
Rgba equity_colour(double e);
// Each change of the range or of the hand text takes the equity figure and
// its note away: they belong to what was checked.
bool apply_preset(SolverPageState& page, std::string_view key);
void click_range_cell(SolverPageState& page, std::size_t index);
// The weight editor's frame: stores the slider value and marks the range
// custom; the figure goes only when the value moved off the weight.
void edit_cell_weight(SolverPageState& page, std::size_t index, float value);
void edit_equity_text(SolverPageState& page, std::string text);

// ---- node lock
LockGame lock_game_of(const WorkbenchUiSpec& spec);
inline constexpr const char* kLockRowsDroppedText = "局面已改变(街道/桶数/下注树):原锁定行已重置为均匀,节点锁已停用";
inline constexpr const char* kLockOtherGameResultText = "当前结果属于另一局面(街道/桶数/下注树不同),未锁定;请按当前参数重新求解";
// A row of (1/3, 1/3, 1/3) as the table holds it: each value one third after
// a 32-bit round trip, or within 1e-6 of it.
bool is_uniform_lock_row(const LockRow& row);
// One lock row per bucket of the form's game. Rows made for another game are
// dropped: when any held more than the uniform fill, the switch goes off and
// the section's line says so.
void fit_lock_rows(SolverPageState& page);
void lock_uniform(SolverPageState& page);
// Copies the last result into the rows when it was solved for the form's
// game; a result of another game is refused with the section's line.
void lock_current_result(SolverPageState& page);

// ---- results
std::string solver_action_label(std::string_view label, const WorkbenchUiSpec& spec);
Rgba heat_colour(double frequency);
Rgba heat_text_colour(double frequency);
std::string format_ev(double ev);  // "+0.35bb"
// Writes the CSV text; the system's error text on failure.
std::optional<std::string> export_result_csv(const WorkbenchResult& result, const std::filesystem::path& path);
// The home folder joined with the suggested name (the current folder when
// HOME is unset or empty).
std::string default_save_path(std::string_view suggested_name);
// The export click: copies the shown result and opens the save dialog at
// "<home>/workbench-result.csv". Nothing without a result.
void open_result_export(SolverPageState& page);
// The save dialog's outcome in one frame: a chosen path writes the copy there
// and gives the toast, "已导出:{path}" or "导出失败:{error}"; a dialog closed
// without a path drops the copy.
struct ExportToast {
  std::string text;
  bool failed = false;
};
std::optional<ExportToast> finish_result_export(SolverPageState& page, const std::optional<std::string>& chosen);

// ---- scenarios
void refresh_scenario_list(SolverPageState& page, const std::optional<std::filesystem::path>& dir);
bool save_scenario(SolverPageState& page, const std::optional<std::filesystem::path>& dir);
bool load_saved_scenario(SolverPageState& page, std::size_t index);
void delete_saved_scenario(SolverPageState& page, std::size_t index);

}  // namespace app::solver
