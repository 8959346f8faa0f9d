#pragma once
// Spot keys and names: the built-in chart's positions and matchups, the
// families and display names of external spots, the position order that
// sorts them, and the label of the calibre in use.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/charts/chart_data.h"
#include "app/charts/matrix.h"

namespace app::charts {

struct ChartPageState;

inline constexpr std::array<const char*, 9> kRfiPositions = {"UTG", "MP", "MP1", "MP2", "MP3",
                                                             "HJ",  "CO", "BTN", "SB"};

struct SpotFamily {
  const char* key;
  const char* label;
};
inline constexpr std::array<SpotFamily, 6> kSpotFamilies = {{{"rfi", "率先入池"},
                                                             {"vs_open", "对抗开池"},
                                                             {"vs_3bet", "对抗3bet"},
                                                             {"vs_4bet", "对抗4bet"},
                                                             {"open_call", "开池+跟注后"},
                                                             {"open_3bet", "开池+3bet后"}}};

uint8_t position_order(std::string_view code);

std::vector<std::string> list_defense_matchups(const Asset& asset);
std::vector<std::string> list_defense_matchups();  // of the built-in data set

// Key of the built-in chart's current spot: the matchup in the defence mode
// (empty when the index is past the list), else the position.
std::string format_spot_name(const ChartPageState& page, const std::vector<std::string>& matchups);

// Pieces of the rest of a spot key: split at '-', '+', ':', without empty
// pieces and "vs".
std::vector<std::string> spot_key_parts(std::string_view rest);
std::string format_matrix_spot_name(std::string_view family, std::string_view rest);

struct SpotLabel {
  std::string rest;  // key after the family prefix
  std::string name;
  bool operator==(const SpotLabel&) const = default;
};
std::vector<SpotLabel> build_matrix_spot_labels(const MatrixConfig& config, std::string_view family);

std::string chart_calibre_label(uint32_t calibre, const std::optional<MatrixIndex>& index);
// Entry text of an index entry in the calibre chooser.
std::string calibre_entry_text(const MatrixIndexEntry& entry);

// "BB-vs-UTG" -> "BB vs UTG".
std::string matchup_display(std::string_view key);

}  // namespace app::charts
