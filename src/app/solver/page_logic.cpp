/*
 * Holds the solver page's behaviour apart from drawing: form values become a solve request, and
 * counters, results and files become texts, colours and page state. `start_solve` normalises the
 * form into `page.spec`, gives a copy to a detached thread and keeps the channel's receiver and
 * the shared counters in `page.running`. The thread answers over the channel and never touches the
 * page. Lock rows belong to one game, so `fit_lock_rows` must run after the spec changes and
 * before the rows are used. An equity figure likewise belongs to one range and one hand, and
 * changing either drops it.
 */
#include "app/solver/page_logic.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <system_error>
#include <thread>

#include "handhistory/card_list.h"
#include "util/file.h"
#include "util/text.h"
#include "util/unicode.h"

namespace app::solver {

namespace fs = std::filesystem;

namespace {
constexpr LockRow kUniformRow{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};

// Clamped before the cast, so a colour formula that runs past either end still lands within a
// byte.
std::uint8_t channel(double v) { return util::saturate_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }
}  // namespace

// Falls back to a value-initialised range when the preset lookup finds nothing.
RangeWeights default_solver_range() {
  if (auto r = solve::lookup_preset_range("premium")) return *r;
  return RangeWeights{};
}

// ---------------------------------------------------------------- layout

PageColumn solver_page_column(float available) { return page_column(available); }

// A usable width of 800 gives 368 and 416. The left column stops growing at 430; the right one
// never goes below 240, so at 400 the pair is 184 and 240 and the two no longer fit side by side.
std::pair<float, float> solver_column_split(float usable) {
  const float left = std::min(0.46f * usable, 430.0f);
  const float right = std::max(usable - left - 16.0f, 240.0f);
  return {left, right};
}

// ---------------------------------------------------------------- parameter form

double round_hundredth(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }

// Both values are rounded before they are compared, so the order also holds for the stored
// hundredths: sliders at 0.75 and 0.50 store 0.75 twice.
void apply_bet_sliders(WorkbenchUiSpec& spec, float bet1_slider, float bet2_slider) {
  spec.bet1 = round_hundredth(bet1_slider);
  spec.bet2 = std::max(round_hundredth(bet2_slider), spec.bet1);
}

// The slider is logarithmic: 5.3 gives about 199,526 iterations, which `format_solve_count` shows
// as "200k".
std::uint64_t slider_iterations(float v) {
  return util::saturate_cast<std::uint64_t>(std::pow(10.0, static_cast<double>(v)));
}

std::string format_solve_count(std::uint64_t n) {
  if (n >= 1'000'000) return util::format_fixed(static_cast<double>(n) / 1'000'000.0, 1) + "M";
  if (n >= 1'000) return util::format_fixed(static_cast<double>(n) / 1'000.0, 0) + "k";
  return std::to_string(n);
}

std::string iteration_count_text(float slider) {
  return util::fill("= {} 次", format_solve_count(slider_iterations(slider)));
}

std::string format_solve_time(double seconds) {
  // Written as a negation so that NaN takes this branch too and never reaches the minute
  // arithmetic. 90 seconds goes on below and reads "1m30s".
  if (!(seconds >= 60.0)) return util::format_fixed(seconds, 0) + "s";
  const double minutes = std::floor(seconds / 60.0);
  const auto whole = util::saturate_cast<std::uint32_t>(minutes);
  const double rest = std::fmod(seconds, 60.0);
  return util::fill("{}m{}s", whole, util::format_fixed(rest, 0));
}

// ---------------------------------------------------------------- solve run

void resize_lock_rows(std::vector<LockRow>& rows, std::uint64_t buckets) {
  // The form keeps buckets within 8..40; a loaded file may hold anything.
  const std::uint64_t n = std::min<std::uint64_t>(buckets, 4096);
  // Rows already present keep their values; only added ones start uniform. Callers that want a
  // fresh table must clear it first, as `fit_lock_rows` does for a changed game.
  rows.resize(static_cast<std::size_t>(n), kUniformRow);
}

WorkbenchUiSpec clamped_game(WorkbenchUiSpec s) {
  s.bet1 = std::clamp(s.bet1, 0.1, 2.0);
  // The big bet is clamped first and then raised to the small one, which is already in range, so
  // the result stays within 0.1 to 2.0 as well.
  s.bet2 = std::max(std::clamp(s.bet2, 0.1, 2.0), s.bet1);
  s.max_raises = std::min<std::uint64_t>(s.max_raises, 8);
  s.buckets = std::clamp<std::uint64_t>(s.buckets, 8, 40);
  return s;
}

WorkbenchUiSpec clamped_solve_spec(const SolverPageState& page) {
  WorkbenchUiSpec s = clamped_game(page.spec);
  // Iterations come from the slider, not from `page.spec.iters`, so whatever the spec held before
  // is overwritten at each start.
  s.iters = std::clamp(slider_iterations(page.iter_slider), kMinSolveIters, kMaxSolveIters);
  if (page.lock_enabled) {
    s.nodelock = UiNodelock{page.lock_player, page.lock_rows};
  } else {
    s.nodelock.reset();
  }
  return s;
}

namespace {
int g_failing_solve_starts = 0;  // main thread only
}  // namespace

namespace testing {
void fail_next_solve_thread_starts(int n) { g_failing_solve_starts = n; }
}  // namespace testing

// The lock rows are fitted before the spec is built, because `clamped_solve_spec` copies both the
// rows and the switch, and fitting may change either. The clamped spec is written back to the
// page, so the form then shows the values that are being solved.
bool start_solve(SolverPageState& page, Instant now) {
  if (page.running) return false;
  fit_lock_rows(page);
  page.lock_notice.reset();
  page.spec = clamped_solve_spec(page);
  page.message.reset();
  page.result.reset();
  auto progress = std::make_shared<solve::SolveProgress>(0);
  auto stage = std::make_shared<solve::SolveStage>();
  auto [tx, rx] = util::make_channel<SolveOutcome>();
  // A thread that cannot start sends its failure itself, so the frame loop
  // reports it like any failed solve instead of showing a run forever.
  const util::Sender<SolveOutcome> report = tx;
  try {
    // Throws the type and code that `std::thread` itself uses when the system refuses a thread, so
    // a forced failure takes the same path as a real one.
    if (g_failing_solve_starts > 0) {
      --g_failing_solve_starts;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    // The thread gets its own copy of the spec and a share in both counters. `tx` is moved into
    // the call and may be gone by the time it throws, which is why `report` was copied beforehand.
    std::thread(run_solve_thread, page.spec, progress, stage, std::move(tx)).detach();
  } catch (const std::exception&) {
    report.send(util::fill("求解失败:{}", kSolveThreadStartFailedText));
  }
  // Set even when the thread did not start: the failure text already waits in `rx`, and the run
  // ends by being received like any other outcome.
  page.running =
      RunningSolve{std::move(rx), now, std::move(progress), page.spec.iters, std::move(stage), std::nullopt, page.spec};
  return true;
}

solve::WorkbenchSpec build_engine_spec(const WorkbenchUiSpec& ui) {
  solve::WorkbenchSpec s;
  // The bucket count is brought within 1 to 255 first, because the lock below is accepted only if
  // it has exactly this many rows.
  const std::uint64_t b = ui.buckets == 0 ? 1 : std::min<std::uint64_t>(ui.buckets, 255);
  s.street = ui.street;
  // A lock that does not fit, by row count or by a player other than 0 or 1, is left out and the
  // solve runs unlocked.
  if (ui.nodelock && ui.nodelock->rows.size() == b && ui.nodelock->player <= 1) {
    const char letter = ui.street == StreetScope::River ? 'R' : ui.street == StreetScope::TurnRiver ? 'T' : 'F';
    solve::NodeLockSpec lock;
    lock.player = ui.nodelock->player;
    for (std::size_t i = 0; i < ui.nodelock->rows.size(); ++i) {
      const LockRow& r = ui.nodelock->rows[i];
      // The key names player, street letter and bucket: player 0 on the river in bucket 3 becomes
      // "P0:Rb3". Buckets count from 0 in row order, so reordering the rows would lock the wrong
      // ones.
      lock.probabilities[util::fill("P{}:{}b{}", ui.nodelock->player, letter, i)] = {r[0], r[1], r[2]};
    }
    s.nodelock = std::move(lock);
  }
  s.bet1 = ui.bet1;
  s.bet2 = ui.bet2;
  s.max_raises = ui.max_raises;
  s.buckets = b;
  s.deals = std::max<std::uint64_t>(ui.deals, 1);
  s.iters = std::max<std::uint64_t>(ui.iters, 1);
  s.seed = ui.seed;
  s.algo_es = ui.algo_es;
  s.stack = ui.stack;
  return s;
}

SolveOutcome run_workbench_solve(const WorkbenchUiSpec& spec, solve::SolveProgress& progress,
                                 solve::SolveStage* stage) {
  solve::SolveOptions options;
  options.stage = stage;
  solve::WorkbenchOutcome out = solve::solve_workbench(build_engine_spec(spec), progress, options);
  // An engine error becomes a text in the same outcome type, so the receiver tells success from
  // failure by the alternative it holds.
  if (out.result) return std::move(*out.result);
  return util::fill("求解失败:{}", out.error);
}

// An exception leaving a detached thread would end the whole program, so all of them are caught
// here. The shared pointers are held by value: the counters outlive the page's `RunningSolve` if
// that is dropped while the engine still writes to them.
void run_solve_thread(WorkbenchUiSpec spec, std::shared_ptr<solve::SolveProgress> progress,
                      std::shared_ptr<solve::SolveStage> stage, util::Sender<SolveOutcome> tx) noexcept {
  pthread_setname_np(pthread_self(), "wb-solve");
  try {
    tx.send(run_workbench_solve(spec, *progress, stage.get()));
  } catch (...) {
    // Building or sending the failure text can throw as well, for instance when memory has run
    // out; the inner catch keeps that from reaching the `noexcept` boundary.
    try {
      tx.send(util::fill("求解失败:{}", solve::kSolvePanicText));
    } catch (...) {
    }
  }
}

SolveSnapshot read_solve_progress(RunningSolve& running, Instant now) {
  SolveSnapshot s;
  // The counters are read one by one with relaxed order, so one snapshot may mix values from
  // slightly different moments. That is enough for display, but nothing should infer from them
  // that the result is ready; the channel tells that.
  s.done = running.progress ? running.progress->load(std::memory_order_relaxed) : 0;
  s.total = running.total;
  s.elapsed = std::max(0.0, std::chrono::duration<double>(now - running.started).count());
  if (!running.stage) return s;  // iterations only
  s.phase = running.stage->phase.load(std::memory_order_relaxed);
  // Kept in `running` across frames and set only once, since the pace of the walks has to be
  // measured from a fixed moment.
  if (s.phase == solve::SolvePhase::Exploitability && !running.walks_seen) running.walks_seen = now;
  s.walks_total = running.stage->walks_total.load(std::memory_order_relaxed);
  s.walks_done = running.stage->walks_done.load(std::memory_order_relaxed);
  if (running.walks_seen) s.walks_elapsed = std::max(0.0, std::chrono::duration<double>(now - *running.walks_seen).count());
  return s;
}

std::string remaining_time_text(std::uint64_t done, std::uint64_t total, double elapsed) {
  if (done == 0) return "估算中";
  if (done >= total) return "不到 1s";
  // Assumes the pace so far continues: 50,000 of 200,000 iterations in 30 s leaves 150,000 at
  // 0.0006 s each, so 90 s, shown as "1m30s". The checks above keep `done` from being 0 and the
  // subtraction from wrapping.
  const double remaining = static_cast<double>(total - done) * (elapsed / static_cast<double>(done));
  // Rounded to whole seconds it would read 0s although work remains.
  if (!(remaining >= 0.5)) return "不到 1s";
  return format_solve_time(remaining);
}

namespace {
double share_of(std::uint64_t done, std::uint64_t total) {
  // A total of 0, as before the engine has published one, is treated as 1, which gives a share of
  // 0 without a division by zero.
  return std::min(1.0, static_cast<double>(done) / static_cast<double>(std::max<std::uint64_t>(total, 1)));
}
std::string percent_of(double fraction) { return util::format_fixed(fraction * 100.0, 0) + "%"; }
}  // namespace

// Each phase fills the bar from its own counter, so the bar starts again when training gives way
// to the exploitability walks. Dealing has no counter and leaves the fraction at 0.
SolveProgressView solve_progress_view(const SolveSnapshot& s) {
  SolveProgressView v;
  const std::string elapsed = format_solve_time(s.elapsed);
  switch (s.phase) {
    case solve::SolvePhase::Deals:
      v.percent = "抽样分桶…";
      v.line = util::fill("抽样发牌并分桶… · 已耗时 {}", elapsed);
      break;
    case solve::SolvePhase::Training:
      v.fraction = share_of(s.done, s.total);
      v.percent = "训练 " + percent_of(v.fraction);
      v.line = util::fill("已完成 {}/{} 次迭代 · 已耗时 {} · 训练剩余 {}", format_solve_count(s.done),
                          format_solve_count(s.total), elapsed, remaining_time_text(s.done, s.total, s.elapsed));
      break;
    case solve::SolvePhase::Exploitability:
      v.fraction = share_of(s.walks_done, s.walks_total);
      v.percent = "可利用度 " + percent_of(v.fraction);
      // The estimate uses `walks_elapsed`, not the run's whole time; training time counted against
      // the walks would make them look far slower than they are.
      v.line = util::fill("训练完成 · 计算可利用度… · 已耗时 {} · 预计剩余 {}", elapsed,
                          remaining_time_text(s.walks_done, s.walks_total, s.walks_elapsed));
      break;
    case solve::SolvePhase::Rows:
      v.fraction = 1.0;
      v.percent = "整理结果…";
      v.line = util::fill("训练与可利用度已完成 · 整理结果… · 已耗时 {}", elapsed);
      break;
  }
  return v;
}

// ---------------------------------------------------------------- range editor and equity check

double next_click_weight(double w) {
  const long long pct = util::saturate_cast<long long>(std::round(w * 100.0));
  // Steps by 25 and wraps after 100: 0, 25, 50, 75, 100, 0. A weight of 0.6 goes to 0.85 and then
  // 1.10 wraps, since 85 + 25 = 110 stays below 125. The second modulo keeps a negative weight
  // from giving a negative result.
  return static_cast<double>(((pct + 25) % 125 + 125) % 125) / 100.0;
}

float range_grid_gap(float available, float spacing) {
  // Takes 14 and thirteen cells of 21 off the width and shares the rest among 13 gaps: 326 wide
  // leaves 39, so 3 each. The upper bound is at least 2 because `std::clamp` needs its bounds in
  // order.
  return std::clamp((available - 14.0f - 13.0f * 21.0f) / 13.0f, 2.0f, std::max(2.0f, spacing));
}

Rgba range_cell_fill(double w) {
  // The negated test sends NaN to the empty colour too.
  if (!(w > 0.0)) return rgb(28, 35, 46);
  const double g = std::min(w, 1.0);
  return rgb(channel(22 + 30 * g), channel(28 + 183 * g), channel(37 + 116 * g));
}

std::optional<double> equity_of_typed_hand(std::string_view text, const RangeWeights& range) {
  std::u32string chars;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = util::decode_utf8(text, i);
    // Guarantees progress if the decoder consumes nothing; otherwise the loop would never end.
    if (i == start) ++i;
    if (!util::is_unicode_white_space(c)) chars.push_back(c);
  }
  // White space is already gone, so "Ah Kd" and "AhKd" read alike, and suits may be multi-byte
  // symbols because characters are counted, not bytes.
  if (chars.size() != 4) return std::nullopt;
  std::array<solve::CardCode, 2> hero{};
  for (int k = 0; k < 2; ++k) {
    auto r = handhistory::card_rank_of(chars[2 * k]);
    auto s = handhistory::card_suit_of(chars[2 * k + 1]);
    if (!r || !s) return std::nullopt;
    hero[k] = static_cast<solve::CardCode>(*r * 4 + *s);
  }
  // The same card twice is no hand, so it is refused before the engine sees it.
  if (hero[0] == hero[1]) return std::nullopt;
  return solve::compute_equity_vs_range(hero, std::span<const solve::CardCode>(), range);
}

namespace {
// The figure and its note belong to the range and the hand they were checked with.
void forget_equity(SolverPageState& page) {
  page.equity_result.reset();
  page.equity_note.reset();
}

// Every change of the range goes through here.
void range_changed(SolverPageState& page, std::string label) {
  page.range_label = std::move(label);
  forget_equity(page);
}
}  // namespace

void edit_equity_text(SolverPageState& page, std::string text) {
  if (text == page.equity_text) return;
  page.equity_text = std::move(text);
  forget_equity(page);
}

void check_equity(SolverPageState& page) {
  page.equity_note.reset();
  // The engine gives an even 0.5 against an empty range: no figure to show.
  if (!(solve::weighted_combo_count(page.range) > 0.0)) {
    // An earlier figure has to go as well, or it would stand beside the note about the empty
    // range.
    page.equity_result.reset();
    page.equity_note = kEmptyRangeText;
    return;
  }
  page.equity_result = equity_of_typed_hand(page.equity_text, page.range);
  if (!page.equity_result) page.message = "手牌写法应为两张牌,如 AhKd / QsQc";
}

// Bounds are inclusive: 0.55 is already green and 0.45 amber.
Rgba equity_colour(double e) {
  if (e >= 0.55) return rgb(52, 211, 153);
  if (e >= 0.45) return rgb(245, 183, 78);
  return rgb(239, 68, 68);
}

bool apply_preset(SolverPageState& page, std::string_view key) {
  auto r = solve::lookup_preset_range(key);
  // An unknown key leaves the range, its label and the equity figure as they were.
  if (!r) return false;
  page.range = *r;
  range_changed(page, std::string(key));
  return true;
}

void click_range_cell(SolverPageState& page, std::size_t index) {
  if (index >= page.range.size()) return;
  solve::set_cell_weight(page.range, index, next_click_weight(page.range[index]));
  range_changed(page, "自定义");
}

void edit_cell_weight(SolverPageState& page, std::size_t index, float value) {
  if (index >= page.range.size()) return;
  // The slider starts from the weight as a 32-bit float: only a value the
  // player moved differs from that.
  const bool moved = static_cast<float>(page.range[index]) != value;
  // Stored only after `moved` is worked out, since the store replaces the weight that the
  // comparison needs.
  solve::set_cell_weight(page.range, index, static_cast<double>(value));
  if (moved) {
    range_changed(page, "自定义");
  } else {
    page.range_label = "自定义";
  }
}

// ---------------------------------------------------------------- node lock

LockGame lock_game_of(const WorkbenchUiSpec& spec) {
  // Compares games after clamping, so form values that lead to the same solve count as the same
  // game: 50 and 40 buckets both give 40 and keep the lock rows.
  const WorkbenchUiSpec s = clamped_game(spec);
  return LockGame{s.street, s.buckets, s.bet1, s.bet2, s.max_raises, s.stack};
}

bool is_uniform_lock_row(const LockRow& row) {
  // The table writes its values back through 32-bit floats every frame, so a
  // row nobody touched holds float(1/3), not 1/3.
  constexpr float kThird32 = static_cast<float>(1.0 / 3.0);
  return std::all_of(row.begin(), row.end(), [](double v) {
    return static_cast<float>(v) == kThird32 || std::fabs(v - 1.0 / 3.0) <= 1e-6;
  });
}

// On the first call there is no earlier game, so existing rows are adopted as they stand. Later, a
// changed game, say 8 buckets to 12, clears the rows; the switch goes off only if some row had
// been set by hand or from a result, because uniform rows lose nothing.
void fit_lock_rows(SolverPageState& page) {
  const LockGame game = lock_game_of(page.spec);
  if (page.lock_game && *page.lock_game != game) {
    // Must be worked out before the rows are cleared: `all_of` over an empty table is true and
    // would hide that locks were lost.
    const bool set = !std::all_of(page.lock_rows.begin(), page.lock_rows.end(), is_uniform_lock_row);
    page.lock_rows.clear();
    if (set) {
      page.lock_enabled = false;
      page.lock_notice = kLockRowsDroppedText;
    }
  }
  page.lock_game = game;
  resize_lock_rows(page.lock_rows, game.buckets);
}

void lock_uniform(SolverPageState& page) {
  for (LockRow& r : page.lock_rows) r = kUniformRow;
  page.lock_notice.reset();
}

void lock_current_result(SolverPageState& page) {
  if (!page.result) {
    page.message = "还没有求解结果:先求解一次,再「锁定当前结果」";
    return;
  }
  fit_lock_rows(page);
  // `fit_lock_rows` has just set `lock_game`, so it can be dereferenced here.
  if (lock_game_of(page.result_spec) != *page.lock_game) {
    page.lock_notice = kLockOtherGameResultText;
    return;
  }
  page.lock_notice.reset();
  for (const solve::WorkbenchRow& row : page.result->rows) {
    // A result row outside the table, or without exactly three actions, is skipped and its lock
    // row keeps what it had.
    if (row.bucket >= page.lock_rows.size() || row.actions.size() != 3) continue;
    LockRow& dst = page.lock_rows[static_cast<std::size_t>(row.bucket)];
    for (std::size_t k = 0; k < 3; ++k) dst[k] = row.actions[k].second;
  }
}

// ---------------------------------------------------------------- results

std::string solver_action_label(std::string_view label, const WorkbenchUiSpec& spec) {
  if (label == "Check") return "过牌";
  if (label == "Fold") return "弃牌";
  if (label == "Call") return "跟注";
  if (label == "Bet1") return util::fill("下注 {}% 池", util::format_fixed(spec.bet1 * 100.0, 0));
  if (label == "Bet2") return util::fill("下注 {}% 池", util::format_fixed(spec.bet2 * 100.0, 0));
  // Whatever follows "Raise" becomes the multiplier, so "Raise2" reads "加注×2". Labels matched by
  // no case go through unchanged.
  if (label.size() >= 5 && label.substr(0, 5) == "Raise") return util::fill("加注×{}", label.substr(5));
  return std::string(label);
}

Rgba heat_colour(double frequency) {
  // NaN is replaced first because `std::clamp` would pass it on. A frequency of 0 gives (28, 35,
  // 46) and 1 gives (52, 211, 153), the same ends as the range grid.
  const double f = std::isnan(frequency) ? 0.0 : std::clamp(frequency, 0.0, 1.0);
  return rgb(channel(28 + 24 * f), channel(35 + 176 * f), channel(46 + 107 * f));
}

Rgba heat_text_colour(double frequency) {
  const double f = std::isnan(frequency) ? 0.0 : std::clamp(frequency, 0.0, 1.0);
  return f > 0.55 ? rgb(11, 15, 20) : rgb(232, 237, 242);
}

std::string format_ev(double ev) {
  std::string s = util::format_fixed(ev, 2);
  // The sign is decided from the printed text, so 0 reads "+0.00bb".
  if (!s.empty() && s[0] != '-') s.insert(s.begin(), '+');
  return s + "bb";
}

std::optional<std::string> export_result_csv(const WorkbenchResult& result, const fs::path& path) {
  // Cleared so that an error left by an earlier call is not reported as this one's, and copied
  // right after the write because later library calls may change it.
  errno = 0;
  if (util::write_file_atomic(path, solve::format_result_csv(result))) return std::nullopt;
  const int err = errno;
  if (err != 0) return std::string(std::strerror(err));
  return std::string("无法写入文件");
}

std::string default_save_path(std::string_view suggested_name) {
  const char* home = std::getenv("HOME");
  const fs::path dir = (home && *home) ? fs::path(home) : fs::current_path();
  return (dir / std::string(suggested_name)).string();
}

void open_result_export(SolverPageState& page) {
  if (!page.result) return;
  ExportDialog& d = page.export_dialog;
  // A copy, because a new solve clears `page.result` while the dialog may still be open.
  d.pending = *page.result;
  d.title = "导出解算结果 CSV";
  d.path = default_save_path("workbench-result.csv");
  d.open_requested = true;
}

std::optional<ExportToast> finish_result_export(SolverPageState& page, const std::optional<std::string>& chosen) {
  ExportDialog& d = page.export_dialog;
  // `open_requested` is tested too, so the copy survives between the click and the dialog's
  // opening.
  if (!d.open && !d.open_requested && !chosen) d.pending.reset();
  if (!chosen || !d.pending) return std::nullopt;
  std::optional<ExportToast> toast;
  if (auto err = export_result_csv(*d.pending, *chosen)) {
    toast = ExportToast{util::fill("导出失败:{}", *err), true};
  } else {
    toast = ExportToast{util::fill("已导出:{}", *chosen), false};
  }
  // Dropped after a failed write as well; another try starts with a new export click.
  d.pending.reset();
  return toast;
}

// ---------------------------------------------------------------- scenarios

void refresh_scenario_list(SolverPageState& page, const std::optional<fs::path>& dir) {
  page.saved_scenarios = list_saved_scenarios(dir);
  page.scenarios_listed = true;
}

bool save_scenario(SolverPageState& page, const std::optional<fs::path>& dir) {
  if (!dir) return false;
  util::ensure_dir(*dir);
  const std::string stem = scenario_file_stem(page.scenario_name);
  if (stem.empty()) {
    page.message = "请先给场景起个名字(保存到本地 solver 目录)";
    return false;
  }
  ScenarioText text = serialise_scenario(SavedScenario{page.spec, range_to_pct(page.range)});
  if (text.error) {
    page.message = util::fill("场景保存失败:{}", *text.error);
    return false;
  }
  if (!util::write_file_atomic(*dir / (stem + ".json"), text.text)) {
    page.message = "场景保存失败:无法写入文件";
    return false;
  }
  page.message.reset();
  // Marks the held list as out of date, since the new file is not in it.
  page.scenarios_listed = false;
  return true;
}

bool load_saved_scenario(SolverPageState& page, std::size_t index) {
  if (index >= page.saved_scenarios.size()) return false;
  std::optional<std::string> bytes = util::read_file(page.saved_scenarios[index].path);
  if (!bytes) {
    page.message = "场景读取失败:文件不可读";
    return false;
  }
  ScenarioParse parsed = parse_scenario(*bytes);
  if (!parsed.scenario) {
    page.message = util::fill("场景文件解析失败:{}", parsed.error);
    return false;
  }
  page.spec = parsed.scenario->spec;
  // The inverse of `slider_iterations`: 1,000,000 iterations put the slider at 6. Without it the
  // next start would overwrite the loaded count with the old slider's.
  page.iter_slider = static_cast<float>(std::log10(static_cast<double>(page.spec.iters)));
  fit_lock_rows(page);
  // A range of another size is ignored and the current one stays with its label. Files hold
  // percentages, the page fractions, so 75 becomes 0.75.
  if (parsed.scenario->range_pct.size() == page.range.size()) {
    for (std::size_t k = 0; k < page.range.size(); ++k) page.range[k] = parsed.scenario->range_pct[k] / 100.0;
    range_changed(page, "自定义(载入)");
  }
  // The shown result was solved for the spec just replaced.
  page.result.reset();
  page.message.reset();
  return true;
}

void delete_saved_scenario(SolverPageState& page, std::size_t index) {
  if (index >= page.saved_scenarios.size()) return;
  std::error_code ec;
  fs::remove(page.saved_scenarios[index].path, ec);
  // Erased last, as the removal still needs the entry's path. Later entries move down one, so
  // indexes taken before this call no longer match.
  page.saved_scenarios.erase(page.saved_scenarios.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace app::solver
