#pragma once
// Summary of a finished practice session.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/table_model.h"

namespace game {

struct RangeRow {
  std::string pos;
  uint32_t n = 0;
  uint32_t vpip = 0;  // percent
  uint32_t pfr = 0;   // percent
  bool operator==(const RangeRow&) const = default;
};

struct LeakFinding {
  char32_t mark = U'y';  // 'r' or 'y'
  std::string title;
  std::string detail;
  bool operator==(const LeakFinding&) const = default;
};

struct SessionSummary {
  uint32_t hands = 1;
  double bb100 = -0.0;
  uint32_t cnt_g = 0;
  uint32_t cnt_y = 0;
  uint32_t cnt_r = 0;
  double ev_total = -0.0;
  bool has_ev = false;
  std::vector<DecisionRec> top;
  std::vector<std::pair<std::string, double>> street_ev;
  std::vector<RangeRow> range;
  std::vector<LeakFinding> leaks;
  bool exam = false;
  // The match ended while grades the service made during a drop of its
  // connection had not come (its resume never ended, or the session gave
  // up): some may be missing here.
  bool grades_incomplete = false;
  bool operator==(const SessionSummary&) const = default;
};

// Per-street EV sums (index 0..3), present once a record of that street is seen.
using StreetSums = std::array<std::optional<double>, 4>;
// Per-position counters: hands, VPIP hands, PFR hands.
struct PositionCounter {
  std::string pos;
  uint32_t n = 0;
  uint32_t vpip = 0;
  uint32_t pfr = 0;
};
using PositionCounters = std::vector<PositionCounter>;

SessionSummary build_session_summary(const TableModel& t);
std::optional<std::pair<uint32_t, uint32_t>> reference_vpip_range(std::string_view pos);
std::optional<std::pair<std::string, double>> make_street_ev_entry(const StreetSums& sums, unsigned street);
std::optional<RangeRow> make_range_row(const PositionCounters& counters, std::string_view pos);
// round(x * 10) / 10, halves away from zero; -0.0 stays -0.0.
double round1(double x);

}  // namespace game
