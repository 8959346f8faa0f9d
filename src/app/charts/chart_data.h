#pragma once
// The built-in teaching chart: open-raise charts per position, defence
// charts per matchup and the teaching texts, parsed once from the text
// compiled into the program; plus the rules that turn a hand's frequencies
// into what a chart cell shows in each display tier.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace app::charts {

// Hash that lets string_view look up string keys without a copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

using FreqTable = TextMap<float>;  // hand class -> share of its combinations

struct DefenseChart {
  FreqTable threebet;
  FreqTable call;
};

struct ClassInfo {
  std::string label;
  std::string why;
};

struct Takeaway {
  std::string rfi;
  std::string defense;
};

struct Rationales {
  TextMap<ClassInfo> classes;
  TextMap<std::string> hand_class;
  TextMap<std::string> spot_notes;
  TextMap<std::string> defense_notes;
  Takeaway takeaway;
};

struct Asset {
  TextMap<FreqTable> rfi;
  TextMap<DefenseChart> defense;
  Rationales rationales;
};

enum class ChartTier : uint8_t { Simple = 0, Standard = 1, Full = 2 };
enum class ChartAction : uint8_t { Open = 0, ThreeBet = 1, Call = 2, Fold = 3 };

struct CellAction {
  ChartAction action = ChartAction::Fold;
  float shown = 0.0f;  // height of the cell's bar, 0..1
  bool operator==(const CellAction&) const = default;
};

// Reads a chart data text; none with the reader's description in `error`.
std::optional<Asset> parse_chart_asset(std::string_view text, std::string* error = nullptr);

// The one data set of the run; the first call parses the compiled-in text
// and stops the program when it does not read.
const Asset& builtin_chart_asset();

// Frequency of a hand in a table, 0 when absent.
float freq_of(const FreqTable& table, std::string_view hand);

// Cell rules against a given data set (the plain names use the built-in one).
// An empty or unknown position/matchup reads as every hand absent.
CellAction rfi_cell_action(const Asset& asset, std::string_view position, std::string_view hand, ChartTier tier);
CellAction defense_cell_action(const Asset& asset, std::string_view matchup, std::string_view hand, ChartTier tier);
std::pair<float, float> rfi_cell_bars(const Asset& asset, std::string_view position, std::string_view hand);
std::pair<float, float> defense_cell_bars(const Asset& asset, std::string_view matchup, std::string_view hand);

CellAction rfi_cell_action(std::string_view position, std::string_view hand, ChartTier tier);
CellAction defense_cell_action(std::string_view matchup, std::string_view hand, ChartTier tier);
std::pair<float, float> rfi_cell_bars(std::string_view position, std::string_view hand);
std::pair<float, float> defense_cell_bars(std::string_view matchup, std::string_view hand);

// Combinations of a class: 6 for a pair, 4 suited, 12 otherwise.
int class_combos(std::string_view hand);
// Share of all 1,326 starting hands a chart opens, in percent.
double open_rate_percent(const FreqTable& chart);

}  // namespace app::charts
