#pragma once
// State of the range charts page, kept for the run only.
#include <cstdint>
#include <optional>
#include <string>

#include "app/charts/chart_data.h"
#include "app/charts/matrix.h"

namespace app::charts {

// The hand the player held when opening the charts from a table.
struct ChartFocus {
  std::string class_name;
  uint8_t row = 0;
  uint8_t col = 0;
  std::optional<std::string> label;  // none: no focus (row and column keep their last values)
};

struct ChartPageState {
  std::optional<std::string> selected_hand;
  std::optional<charts::MatrixIndex> matrix_index;
  bool index_loaded = false;
  std::optional<ChartFocus> focus;
  std::optional<charts::MatrixConfig> config_cache;
  uint32_t config_calibre = 0;
  uint32_t position = 0;  // 0..8 in the open-raise position list
  uint32_t matchup = 0;   // index in the sorted matchup list
  uint32_t calibre = 0;   // 0 built-in, i >= 1 the i-th index entry
  uint32_t family = 0;    // 0..5
  uint32_t spot = 0;      // index in the family's spot list
  uint8_t mode = 0;       // 0 open-raise, 1 defence
  bool glossary_open = false;
  bool tier_initialised = false;
  charts::ChartTier tier = charts::ChartTier::Simple;

  bool has_focus() const { return focus && focus->label; }
};

}  // namespace app::charts
