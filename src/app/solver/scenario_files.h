#pragma once
// The solver page's parameter records and its scenario files: one pretty
// JSON file per scenario in the folder "solver" next to the settings file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solve/range.h"
#include "solve/workbench.h"

namespace app::solver {

using solve::RangeWeights;
using solve::StreetScope;

// "river", "turn_river", "flop_turn_river".
std::string_view street_scope_key(StreetScope s);
std::optional<StreetScope> street_scope_from_key(std::string_view key);

using LockRow = std::array<double, 3>;  // check, small bet, big bet

struct UiNodelock {
  std::uint64_t player = 0;
  std::vector<LockRow> rows;
  bool operator==(const UiNodelock&) const = default;
};

// The page's parameters: the engine's, with the lock as the page edits it.
using WorkbenchUiSpec = solve::BasicWorkbenchSpec<UiNodelock>;

struct SavedScenario {
  WorkbenchUiSpec spec;
  std::vector<std::uint8_t> range_pct;  // 169 whole percentages when written
};

struct SavedScenarioEntry {
  std::string stem;
  std::filesystem::path path;
};

// The file stem of a scenario name: white space and \ / : * ? < > | " dropped,
// at most 24 characters kept. Empty when nothing usable remains (a stem of
// dots only counts as nothing).
std::string scenario_file_stem(std::string_view name);

// "solver" next to the settings file; none when that path has no parent.
std::optional<std::filesystem::path> solver_scenario_dir(const std::filesystem::path& config_file);
std::optional<std::filesystem::path> solver_scenario_dir();

// The "*.json" entries of the folder sorted by stem; empty when unreadable.
std::vector<SavedScenarioEntry> list_saved_scenarios(const std::optional<std::filesystem::path>& dir);

// round(weight x 100), halves away from zero, limited to 0..255.
std::vector<std::uint8_t> range_to_pct(const RangeWeights& range);

// Pretty JSON with a two-space indent; the error text when it cannot be built.
struct ScenarioText {
  std::string text;
  std::optional<std::string> error;
};
ScenarioText serialise_scenario(const SavedScenario& scenario);

struct ScenarioParse {
  std::optional<SavedScenario> scenario;
  std::string error;  // set when scenario is empty
};
ScenarioParse parse_scenario(std::string_view text);

}  // namespace app::solver
