// Scenario files of the solver page: loaded into the page as its "load"
// button does, turned into the engine's spec and checked; read, written
// back and read again to the same record.
#include "app/solver/page_logic.h"
#include "app/solver/scenario_files.h"
#include "fuzz.h"
#include "solve/workbench.h"

void fuzz_one(std::string_view input) {
  const fuzz::MemFile file(input);
  app::SolverPageState page;
  page.saved_scenarios.push_back({"fuzz", file.path()});
  if (app::load_saved_scenario(page, 0)) {
    page.lock_enabled = page.spec.nodelock.has_value();
    const app::WorkbenchUiSpec clamped = app::clamped_solve_spec(page);
    (void)solve::check_workbench_spec(app::build_engine_spec(clamped));
    (void)solve::check_workbench_spec(app::build_engine_spec(page.spec));
  } else {
    FUZZ_CHECK(page.message.has_value());
  }

  const app::ScenarioParse first = app::parse_scenario(input);
  if (!first.scenario) return;
  const app::ScenarioText written = app::serialise_scenario(*first.scenario);
  FUZZ_CHECK_SHOW(!written.error, written.error.value_or(""));
  const app::ScenarioParse again = app::parse_scenario(written.text);
  FUZZ_CHECK_SHOW(again.scenario.has_value(), written.text);
  FUZZ_CHECK_SHOW(again.scenario->spec == first.scenario->spec, written.text);
  FUZZ_CHECK_SHOW(again.scenario->range_pct == first.scenario->range_pct, written.text);
}
