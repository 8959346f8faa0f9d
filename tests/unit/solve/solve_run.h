#pragma once
// One solve of a spec on the given thread count, without progress reading.
#include "solve/workbench.h"

namespace solvetest {

inline solve::WorkbenchOutcome run(const solve::WorkbenchSpec& spec, unsigned threads = 1) {
  solve::SolveProgress progress{0};
  solve::SolveOptions options;
  options.threads = threads;
  return solve::solve_workbench(spec, progress, options);
}

}  // namespace solvetest
