#pragma once
// External preflop matrix configurations: a folder with "index.json" and
// one "{id}.json" per configuration. Only read, never written; any failure
// reads as nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/charts/chart_data.h"

namespace app::charts {

struct MatrixIndexEntry {
  std::string id;
  std::string label;
  std::string family;  // "S": the configuration has a straddle
  uint64_t spots = 0;
};

struct MatrixIndex {
  std::vector<MatrixIndexEntry> configs;
};

struct MatrixMeta {
  std::string label;
  std::string calibre;
  std::string size_note;
};

using HandValues = TextMap<float>;  // "in_range", "raise", "allin", "call", ...

struct MatrixSpot {
  TextMap<HandValues> hands;
  std::string precision;
  std::optional<double> open_pct;      // percent
  std::optional<double> continue_pct;  // percent
  std::optional<std::string> note;
};

struct MatrixConfig {
  MatrixMeta meta;
  TextMap<MatrixSpot> spots;
};

std::optional<MatrixIndex> parse_matrix_index(std::string_view text);
std::optional<MatrixConfig> parse_matrix_config(std::string_view text);

// The first candidate folder that holds "index.json".
std::optional<std::filesystem::path> first_dir_with_chart_index(const std::vector<std::filesystem::path>& candidates);
// The folder named by VELMOR_CHART_CONFIGS when it holds an index, else the
// first of the fixed places next to the program and the current folder.
std::optional<std::filesystem::path> find_chart_configs_dir();

std::optional<MatrixIndex> load_matrix_index();
std::optional<MatrixConfig> load_matrix_config_from(const std::filesystem::path& dir, const MatrixIndexEntry& entry);
std::optional<MatrixConfig> load_matrix_config(const MatrixIndexEntry& entry);

// The id names a file in the folder: it must stay a plain file name.
bool is_safe_config_id(std::string_view id);

// A hand's shares in a spot. Absent hands and values read as 0.
struct HandShares {
  bool in_range = false;  // "in_range" > 0.5
  float raise = 0.0f;     // raise + allin
  float allin = 0.0f;
  float call = 0.0f;
  float fold = 0.0f;  // max(0, 1 - raise - call)
};
HandShares hand_shares(const MatrixSpot& spot, std::string_view hand);

// Badge text of a spot's precision value.
std::string precision_badge(std::string_view precision);

}  // namespace app::charts
