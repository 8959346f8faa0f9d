// Scenario files of the solver page: loaded into the page as its "load"
// button does, turned into the engine's spec and checked; read, written
// back and read again to the same record.
#include "app/solver/page_logic.h"
#include "app/solver/scenario_files.h"
#include "fuzz.h"
#include "solve/workbench.h"

void fuzz_one(std::string_view input) {
  const fuzz::MemFile file(input);
  app::solver::SolverPageState page;
  page.saved_scenarios.push_back({"fuzz", file.path()});
  if (app::solver::load_saved_scenario(page, 0)) {
    page.lock_enabled = page.spec.nodelock.has_value();
    const app::solver::WorkbenchUiSpec clamped = app::solver::clamped_solve_spec(page);
    (void)solve::check_workbench_spec(app::solver::build_engine_spec(clamped));
    (void)solve::check_workbench_spec(app::solver::build_engine_spec(page.spec));
  } else {
    FUZZ_CHECK(page.message.has_value());
  }

  const app::solver::ScenarioParse first = app::solver::parse_scenario(input);
  if (!first.scenario) return;
  const app::solver::ScenarioText written = app::solver::serialise_scenario(*first.scenario);
  FUZZ_CHECK_SHOW(!written.error, written.error.value_or(""));
  const app::solver::ScenarioParse again = app::solver::parse_scenario(written.text);
  FUZZ_CHECK_SHOW(again.scenario.has_value(), written.text);
  FUZZ_CHECK_SHOW(again.scenario->spec == first.scenario->spec, written.text);
  FUZZ_CHECK_SHOW(again.scenario->range_pct == first.scenario->range_pct, written.text);
}
