#pragma once
// Texts, numbers and colours of the data insights page and its leak map, kept
// apart from the drawing so they can be checked without a window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/reply_records.h"
#include "app/colour.h"
#include "util/json.h"

namespace app {

struct AppState;

namespace insights {

// Loss steps shared by the heat rows and the leak map: strict "below" at
// 0.5, 1.0 and 1.8; anything not a number takes the reddest step.
Rgba loss_heat_colour(double v);

// Rounded half away from zero and written without decimals.
std::string rounded_text(double v);
// Explicit sign: "+" for positive values and for what rounds to zero
// ("+0", "+0.0"), "-" for negative ones ("-3.3"). Rounded to `decimals` as
// the double's decimal value, exact halves to even (-1.5 gives "-2", -0.5
// "+0").
std::string signed_text(double v, int decimals);
// The sign of the figure signed_text writes: 1, -1, or 0 for one written as
// zero (and for anything not a number), so a mark beside the text agrees with it.
int written_sign(double v, int decimals);

// ---------------------------------------------------------------- improvement curve
struct TrendPoint {
  std::string date;
  double avg_ev_loss_bb = 0.0;
};
// The leak-trend reply's `series`; none when missing or not an array. A day
// whose `n` says it had no decisions (a number not above 0) is no point: its
// average means nothing; an item without a numeric `n` is a point.
std::vector<TrendPoint> read_trend_points(const util::Json& reply);
// "「{street} {pos}{attribution}」平均 EV 损失/决策 · 按日" from the reply's `bucket`.
std::string trend_caption(const util::Json& reply);
// The held leak-trend reply as the curve card shows it; none while none is held.
struct LeakTrend {
  std::vector<TrendPoint> points;
  std::string caption;
};
std::optional<LeakTrend> read_leak_trend(const std::optional<util::Json>& reply);

struct Point {
  float x = 0.0f;
  float y = 0.0f;
};
// Points of the curve in the rectangle; the axis always holds 0 and the top is
// at least 0.01. Values that are not numbers are left out of the scale.
std::vector<Point> scale_curve_points(const std::vector<double>& values, float left, float top, float right,
                                      float bottom);
bool curve_improving(double first, double last);
std::string curve_summary(double first, double last);

// ---------------------------------------------------------------- decision totals
struct Tile {
  std::string value;
  std::string_view caption;
  Rgba colour;
};
// Five tiles from the overview reply: total, green, yellow, red, average
// loss; none while no reply is held.
std::optional<std::vector<Tile>> overview_tiles(const std::optional<util::Json>& overview);

// ---------------------------------------------------------------- heat rows
std::string_view heat_street_label(std::string_view street);  // unknown streets read as river
std::string heat_cell_text(double avg);
// A heat row's cell: the average to two decimals on its loss colour; grey
// for a row the service marks as having too few samples; "—" in grey for a
// row without samples.
struct HeatCell {
  std::string text;
  Rgba fill;
  Rgba text_colour;
};
HeatCell heat_cell(const api::StreetEvRow& row);
std::string heat_hover_text(const api::StreetEvRow& row);
std::string heat_samples_text(const api::StreetEvRow& row);
// Seats of the match the empty heat card starts: 2, 8 and 9 stay, the rest is 6.
uint8_t heat_card_seats(uint8_t table_seats);
// The empty heat card's button: back to the running game, else a new match.
void play_for_data(AppState& app);

// ---------------------------------------------------------------- rating card
struct InsightsRating {
  std::string rating;  // rounded, default 1500
  std::string rd;      // rounded, default 350
  uint64_t effective = 0;
  float progress = 0.0f;  // effective / 500, at most 1
  std::string status_line;
};
// The rating reply's `status`.`kind`: "calibrating" when `status` or its
// `kind` is missing or not text.
std::string rating_status_kind(const util::Json& reply);
// None while no rating reply is held.
std::optional<InsightsRating> read_insights_rating(const std::optional<util::Json>& reply);
std::string rating_effective_text(const InsightsRating& r);

// ---------------------------------------------------------------- resolved leaks
// Age of a resolved leak at `now_unix` (seconds); "本周" without a time.
std::string resolved_age_text(std::optional<uint64_t> resolved_at, int64_t now_unix);

// ---------------------------------------------------------------- leak map
std::string_view leak_map_street_label(const std::optional<std::string>& street);
std::string_view leak_map_attribution_label(const std::optional<std::string>& attribution);
std::string leak_map_cell_text(const api::LeakCell& cell);  // |v| to one decimal
// The loss colour of the cell's value per decision: the map writes bb per
// 100, the colour steps are the heat rows' (per decision).
Rgba leak_map_cell_colour(const api::LeakCell& cell);
std::string leak_map_hover_text(const api::LeakCell& cell);

}  // namespace insights
}  // namespace app
