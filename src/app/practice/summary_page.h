#pragma once
// The session summary page's numbers and texts, apart from the drawing.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/reply_records.h"
#include "app/colour.h"
#include "game/summary.h"
#include "game/table_model.h"

namespace app {
struct AppState;
}

namespace app::practice {

// The three stat tiles' widths, `spacing` apart: together with the two gaps
// they take the whole available width, whole pixels shared out from the
// first tile on; none narrower than 166 (the row then runs past the edge).
std::array<float, 3> summary_tile_widths(float available, float spacing);

// "+2.5" above 0, else the value alone; a negative zero is "0".
std::string bb100_text(double bb100);
// Green when >= 0, red otherwise (NaN included).
Rgba bb100_colour(double bb100);
// The EV tile's value: the total when the summary has EV figures, else empty.
std::string ev_total_text(double ev_total, bool has_ev);
// Plain shortest form with a negative zero shown as 0.
std::string plain_number(double v);

struct StreetAverage {
  std::string street;
  double average = 0.0;
  uint32_t count = 0;
  bool operator==(const StreetAverage&) const = default;
};
std::vector<StreetAverage> collect_street_averages(const std::map<std::string, std::pair<double, uint32_t>>& sums);
// "{}×{}" per category in the map's order.
std::vector<std::string> format_leak_counts(const std::map<std::string, uint32_t>& counts);

// The lines of "今天的三个发现" (empty for an empty hand log).
std::vector<std::string> build_summary_findings(const std::vector<game::HandRec>& hand_log,
                                                const std::optional<game::SessionSummary>& summary);

// "{}\nA/B 判定门:..." for the baseline row's hover.
std::string baseline_hover_text(const api::BaselineMeta& meta);
// The verdict bar's hover text with the total count.
std::string verdict_bar_hover_text(uint32_t total);

// Widths of the green, amber and red segments of a strip (0 for a skipped
// segment, all 0 when the total is 0), in single precision.
struct BarSegment {
  float x0 = 0, x1 = 0;
  Rgba colour;
};
std::vector<BarSegment> verdict_bar_segments(uint32_t g, uint32_t y, uint32_t r, float width);

// Position in `hands` of the first hand with that number.
std::optional<size_t> hand_index_of(const std::vector<game::HandRec>& hands, uint32_t hand_no);
// The hand a costliest decision row opens: its hand in the summary's own list,
// never in the match that runs meanwhile; none when the list lacks it.
std::optional<size_t> top_decision_hand_index(const AppState& app, const game::DecisionRec& d);
// The line above the tiles while a match runs: the summary held is the last
// one that ended, "上一局小结 · {hands} 手 · 当前对局进行中". None otherwise.
std::optional<std::string> previous_match_line(const AppState& app);
// The line above the tiles of a summary whose grades made while the
// connection was down may be missing (`grades_incomplete`); none otherwise.
inline constexpr std::string_view kGradesMayBeMissingText = "断线期间的评分可能缺失:结束时连接未能恢复,本小结的统计可能不全";
std::optional<std::string_view> grades_missing_line(const game::SessionSummary& summary);
// A costliest decision row opens its decision (and looks like a link) only
// when the summary's hand list holds its hand.
bool top_decision_opens(const AppState& app, const game::DecisionRec& d);
// Grade colour of a costliest decision row.
Rgba decision_grade_colour(const std::optional<char32_t>& verdict);
// "#{} · {} · {}位 {}" and "{} {}" / "-{}bb".
std::string top_decision_title(const game::DecisionRec& d);
std::string top_decision_cards(const game::DecisionRec& d);
std::optional<std::string> top_decision_ev(const game::DecisionRec& d);

// Clicks.
// A costliest decision row: its hand's page, showing and analysing that decision.
void open_decision_from_summary(AppState& app, const game::DecisionRec& d);
void summary_go_home(AppState& app);

}  // namespace app::practice
