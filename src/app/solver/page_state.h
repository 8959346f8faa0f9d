#pragma once
// Everything the solver page shows and edits. Lives in AppState for the
// whole run; only the main thread touches it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/clock.h"
#include "app/solver/scenario_files.h"
#include "solve/workbench.h"
#include "util/channel.h"

namespace app::solver {

using solve::WorkbenchResult;

using SolveOutcome = std::variant<WorkbenchResult, std::string>;  // result, or the error text

struct RunningSolve {
  util::Receiver<SolveOutcome> rx;
  Instant started{};
  std::shared_ptr<solve::SolveProgress> progress;
  std::uint64_t total = 0;
  std::shared_ptr<solve::SolveStage> stage;  // the phase and the exploitability's walks
  std::optional<Instant> walks_seen;         // when the page first saw the exploitability phase
  WorkbenchUiSpec spec;                      // what it solves (clamped); labels its result
};

// The game node-lock rows are made for: what gives a row's bucket and its
// three actions their meaning (the street, the bucket count, the betting tree).
struct LockGame {
  StreetScope street = StreetScope::River;
  std::uint64_t buckets = 0;
  double bet1 = 0.0;
  double bet2 = 0.0;
  std::uint64_t max_raises = 0;
  double stack = 0.0;
  bool operator==(const LockGame&) const = default;
};

// The "premium" preset, or all zeros should it be missing.
RangeWeights default_solver_range();

// The save dialog of the result export: open from the export click until
// "保存" or "取消"; `pending` is the copy of the result it will write.
struct ExportDialog {
  bool open_requested = false;  // the dialog opens in the next frame
  bool open = false;
  std::string title;
  std::string path;
  std::optional<WorkbenchResult> pending;
};

struct SolverPageState {
  WorkbenchUiSpec spec;
  float iter_slider = 0.0f;  // log10 of the iteration count; 0 until the form first draws
  RangeWeights range = default_solver_range();
  std::string range_label = "premium";
  std::optional<std::size_t> editing_cell;
  std::string equity_text;
  std::optional<double> equity_result;
  std::optional<std::string> equity_note;  // shown in the figure's place when a check gives none
  std::vector<LockRow> lock_rows;
  std::uint32_t lock_player = 0;
  bool lock_enabled = false;
  std::optional<LockGame> lock_game;        // the game the lock rows are for
  std::optional<std::string> lock_notice;  // the node-lock section's line
  std::optional<RunningSolve> running;
  std::optional<WorkbenchResult> result;
  WorkbenchUiSpec result_spec;  // the settings `result` was solved with; meaningful while it is set
  std::optional<std::string> message;
  std::vector<SavedScenarioEntry> saved_scenarios;
  bool scenarios_listed = false;
  std::string scenario_name;
  ExportDialog export_dialog;
};

}  // namespace app::solver
