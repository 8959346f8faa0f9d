#pragma once
// Texts and numbers of the chart page: hand advice, the player's own line
// from the preflop statistics, the deviation test, hover texts, the cells of
// external spots, bar geometry, the glossary.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/charts/chart_data.h"
#include "app/charts/matrix.h"
#include "util/json.h"

namespace app::charts {

// Whole percent of a frequency, truncated toward zero in 32-bit floats.
int32_t truncated_percent(float f);

std::string rfi_advice_sentence(std::string_view hand, std::string_view position, float f);
std::string defense_advice_sentence(float threebet, float call);

// "开池 70%" or "3bet 50% · 跟注 50%".
std::string rfi_stat_line(float f);
std::string defense_stat_line(float threebet, float call);

// The statistics entry of one hand in one spot, when its "n" is a whole
// number of at least 3.
const util::Json* hand_stats(const std::optional<util::Json>& stats, std::string_view spot, std::string_view hand);

struct OwnLine {
  std::string text;
  bool leaking = false;  // ev_loss >= 0.5
};
std::optional<OwnLine> own_line(const std::optional<util::Json>& stats, std::string_view spot, std::string_view hand);

// The player plays the class far (> 0.25) from the chart value q.
bool is_deviation(const std::optional<util::Json>& stats, std::string_view spot, std::string_view hand, bool defence,
                  double chart_value);

std::string builtin_cell_label(std::string_view hand, ChartTier tier, float shown);
std::string builtin_hover_text(std::string_view hand, bool defence, std::pair<float, float> bars);

// One cell of an external spot.
struct MatrixCell {
  bool in_range = false;
  float e = 0.0f;  // raise incl. all-in, capped at 1
  float g = 0.0f;  // call, capped at 1
  float a = 0.0f;  // all-in
  ChartAction action = ChartAction::Fold;
  float f = 0.0f;  // bar fraction
};
MatrixCell matrix_cell(const MatrixSpot& spot, std::string_view hand, ChartTier tier);
std::string matrix_cell_label(std::string_view hand, ChartTier tier, const MatrixCell& cell);
std::string matrix_hover_text(std::string_view hand, const MatrixCell& cell);

// Spot header and hand detail texts.
std::string matrix_rate_text(const MatrixSpot& spot);
std::string matrix_mix_text(const MatrixSpot& spot, std::string_view hand);

// Bar heights in whole pixels for a cell of height h.
float single_bar_height(float h, float fraction);  // 0 when nothing is drawn
struct StackedBars {
  float raise = 0.0f;  // w
  float call = 0.0f;   // k
  bool draw_raise = false;
  bool draw_call = false;
};
StackedBars stacked_bars(float h, float raise, float call);

struct ChartPageState;

// The advice card of the built-in chart for the selected hand, top to bottom.
struct HandAdvice {
  std::string hand;
  std::string heading;   // "UTG · 开池 100%", "BB vs UTG · 3bet 0% · 跟注 80%"
  std::string sentence;  // the conclusion
  // "手牌类别:{label}。{why}" of the hand's group ("junk" when the hand is
  // not listed); none when the group has no teaching text.
  std::optional<std::string> reason;
  std::string note;  // the position's or matchup's note; empty when none
  std::string summary;
  std::optional<OwnLine> own;
};
// None while no hand is selected.
std::optional<HandAdvice> hand_advice(const Asset& asset, const ChartPageState& page,
                                      const std::vector<std::string>& matchups, const std::optional<util::Json>& stats);

// The tier a first visit opens in, from the experience level; none keeps it.
std::optional<ChartTier> tier_for_level(const std::optional<std::string>& level);

struct GlossaryEntry {
  const char* term;
  const char* text;
};
extern const std::array<GlossaryEntry, 23> kGlossary;

}  // namespace app::charts
