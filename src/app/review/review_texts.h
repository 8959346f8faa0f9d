#pragma once
// The review centre, session analysis and decision page: texts, colours and
// the numbers behind the bars, as plain functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/colour.h"
#include "game/summary.h"
#include "game/table_model.h"

namespace app {
struct AppState;
}

namespace app::review {

// 'g' green, 'y' amber, 'n' grey, anything else red.
Rgba verdict_colour(char32_t verdict);

// The reference VPIP band of a position label, in percent.
struct VpipBand {
  uint32_t low = 20;
  uint32_t high = 30;
};
VpipBand vpip_band(std::string_view pos);

struct VpipVerdict {
  std::string_view text;
  Rgba colour;
};
VpipVerdict vpip_verdict(const game::RangeRow& row);

// Positions of the band and the mark on the bar, as fractions of its width
// (the full width stands for 60 %).
struct VpipBar {
  float band_from = 0;
  float band_to = 0;
  float mark = 0;
};
VpipBar vpip_bar(const game::RangeRow& row);

// The street EV bar: its filled fraction (0.04..1) and colour.
struct StreetEvBar {
  float fraction = 0.04f;
  Rgba colour;
};
StreetEvBar street_ev_bar(double value);
// Shortest form, negative zero as "0".
std::string shortest_number(double v);

// Indexes of the hand records by EV loss, largest first; ties keep playing order.
std::vector<size_t> drilldown_order(const std::vector<game::HandRec>& hands);
// The index a row opens: the first record with the same hand number.
size_t drilldown_index(const std::vector<game::HandRec>& hands, size_t i);
// The drill-down list of the review centre: the summary's hands in
// `drilldown_order`, each with the index its click opens.
struct DrilldownRow {
  size_t index = 0;
  game::HandRec hand;
};
std::vector<DrilldownRow> drilldown_rows(const AppState& app);
std::string drilldown_title(const game::HandRec& hand);
std::string hole_cards_text(const std::vector<proto::CardCode>& hole);
// "+1.5bb", "-2bb", "0bb"; none when the result is absent.
std::optional<std::string> drilldown_result_text(const game::HandRec& hand);
std::string drilldown_ev_text(const game::HandRec& hand);

// The decision card's first row.
struct GradeText {
  std::string_view text;
  Rgba colour;
};
GradeText decision_grade(char32_t verdict);
// What a decision whose grade never came reads as, in grey.
inline constexpr std::string_view kNoGradeReceived = "— · 未收到评分";
inline constexpr std::string_view kNoKeyDecision = "A · 本手无显著偏离";
// The hand's grade, as every page says it, from its costliest decision and
// its verdict: its verdict's; kNoGradeReceived when it reads 'n' because a
// decision of the hand has no grade; without a key decision kNoKeyDecision
// in green, or, when the service declined to grade every decision, 'n''s.
GradeText hand_grade(const std::optional<game::DecisionRec>& worst, char32_t verdict);
GradeText hand_grade(const game::HandRec& hand);
// "基准置信 30%" (grey) or "基准未覆盖(置信 29%)· 不计入段位" (amber).
struct ConfidenceLine {
  std::string text;
  Rgba colour;
};
ConfidenceLine confidence_line(float confidence);
// The solver page's street scope key for a decision street: "flop_turn_river",
// "turn_river" or "river".
std::string_view solver_scope_for_street(std::string_view street_name);

// The written review of a hand record.
std::vector<std::string> build_hand_review_lines(const game::HandRec& hand);

}  // namespace app::review
