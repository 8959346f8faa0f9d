#pragma once
// Types of subsystems that are not built yet. Each block is replaced by the
// owning subsystem's real type (then its alias in namespace app is pointed at
// it); members are the ones the App shell reads or writes.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/dispatch_records.h"
#include "app/charts/page_state.h"
#include "app/clock.h"
#include "app/drill_state.h"
#include "proto/drill_scene.h"
#include "proto/legal_set.h"
#include "solve/range.h"
#include "util/channel.h"
#include "util/json.h"

namespace app {

// ---------------------------------------------------------------- REST replies (subsystem 2)

using api::BaselineMeta;
using api::ClientVersionInfo;
using api::StreetEvRow;

// ---------------------------------------------------------------- range charts (subsystem 7)

// ChartFocus and ChartPageState: app/charts/page_state.h.

// ---------------------------------------------------------------- solver workbench (subsystems 5, 8)

using solve::RangeWeights;

struct WorkbenchUiSpec {
  std::string street = "river";
  double bet1 = 0.5;
  double bet2 = 1.0;
  uint32_t max_raises = 2;
  uint32_t buckets = 25;
  uint32_t deals = 5000;
  uint64_t iters = 200000;
  uint64_t seed = 42;
  bool algo_es = true;
  std::optional<std::string> nodelock;
  double stack = 100.0;
};

struct WorkbenchResult {};

using SolveOutcome = std::variant<WorkbenchResult, std::string>;  // result, or the error text

struct SolverPageState {
  std::string preset = "premium";
  RangeWeights range{};
  WorkbenchUiSpec spec;
  std::vector<std::string> scenarios;
  std::optional<util::Receiver<SolveOutcome>> result_rx;  // held while a solve runs
  std::shared_ptr<std::atomic<uint64_t>> progress;
  std::string error;
  std::optional<WorkbenchResult> result;
  std::optional<WorkbenchUiSpec> result_spec;  // the parameters as they stood when the result arrived
};

}  // namespace app
