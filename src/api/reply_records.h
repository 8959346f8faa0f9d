#pragma once
// Reply records of the training service: rating history and tier bands, the
// course catalogue and today's prescription, the weekly report and the leak
// map; the client entry of the service metadata, the scoring baseline and the
// per-street EV loss rows. Read-only views, decoded on the main thread from
// the parsed body. "Not given" (nullopt) is distinct from zero or an empty text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/decode_kit.h"
#include "util/json.h"

namespace api {

struct RatingCurrent {
  std::optional<double> rating;
  std::optional<double> rd;
  std::optional<std::string> tier;
  bool operator==(const RatingCurrent&) const = default;
};

struct RatingEvent {
  std::optional<uint64_t> ts;
  std::optional<std::string> period;
  std::optional<double> before;
  std::optional<double> after;
  std::optional<double> delta;
  std::optional<uint64_t> effective_decisions;
  std::optional<std::string> summary;
  bool operator==(const RatingEvent&) const = default;
};

struct RatingHistoryJson {
  std::optional<RatingCurrent> current;
  std::vector<RatingEvent> events;  // absent key: empty
  bool operator==(const RatingHistoryJson&) const = default;
};

struct BenchmarkRow {
  std::optional<std::string> tier;
  std::optional<std::string> approx;
  std::optional<std::string> desc;
  bool operator==(const BenchmarkRow&) const = default;
};

struct ScenarioJson {
  std::string id;
  std::string label;
  std::string note;
  std::string street;
  float difficulty = 0.0f;  // 1.0 = five stars
  bool operator==(const ScenarioJson&) const = default;
};

struct CourseJson {
  std::string id;
  std::string title;
  std::string subtitle;
  std::vector<ScenarioJson> scenarios;
  bool operator==(const CourseJson&) const = default;
};

struct TodayFocus {
  std::optional<std::string> key;
  std::optional<std::string> label;
  std::optional<std::string> reason;
  bool operator==(const TodayFocus&) const = default;
};

struct TodayAction {
  std::optional<std::string> kind;
  std::optional<std::string> street;
  std::optional<uint64_t> count;
  bool operator==(const TodayAction&) const = default;
};

struct TodayJson {
  std::optional<bool> fallback;
  std::optional<TodayFocus> focus;
  std::vector<TodayAction> actions;
  bool operator==(const TodayJson&) const = default;
};

struct LeakImproved {
  std::optional<std::string> key;
  std::optional<double> before;
  std::optional<double> after;
  bool operator==(const LeakImproved&) const = default;
};

struct LeakResolved {
  std::optional<std::string> key;
  std::optional<uint64_t> resolved_at;  // seconds since 1970-01-01 00:00 UTC
  bool operator==(const LeakResolved&) const = default;
};

struct WeeklyJson {
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::optional<uint64_t> hands;
  std::optional<double> bb100;
  std::optional<double> rating_delta;
  std::vector<LeakImproved> leaks_improved;
  std::vector<LeakResolved> leaks_resolved;
  std::vector<std::string> next;
  bool operator==(const WeeklyJson&) const = default;
};

struct LeakCell {
  std::optional<std::string> street;
  std::optional<std::string> scenario;
  std::optional<std::string> attribution;
  std::optional<uint64_t> n;
  std::optional<double> ev_loss_bb100;
  bool operator==(const LeakCell&) const = default;
};

struct LeakMapJson {
  std::vector<LeakCell> cells;
  bool operator==(const LeakMapJson&) const = default;
};

// The body's "courses" member (null when absent or when the body is no object).
Decoded<std::vector<CourseJson>> parse_course_list(const util::Json& body);
Decoded<TodayJson> parse_today_reply(const util::Json& body);
Decoded<RatingHistoryJson> parse_rating_history(const util::Json& body);
// The body must be an array of bands.
Decoded<std::vector<BenchmarkRow>> parse_benchmark_rows(const util::Json& body);
Decoded<WeeklyJson> parse_weekly_report(const util::Json& body);
Decoded<LeakMapJson> parse_leak_map(const util::Json& body);

// ---------------------------------------------------------------- service metadata, baseline, heat rows

struct ClientVersionInfo {
  std::string latest;  // trimmed, never empty
  std::string url;     // trimmed; the default download address when the reply gives none
  std::optional<std::string> min;
  bool operator==(const ClientVersionInfo&) const = default;
};

struct BaselineStreet {
  std::string street;
  std::string label;
  std::string source;
  bool covered = false;
  bool operator==(const BaselineStreet&) const = default;
};

struct BaselineMeta {
  std::string baseline_version;
  std::string strategy_kind;
  std::string method;
  std::vector<BaselineStreet> streets;
  double a_max = 0.0;  // big blinds
  double b_max = 0.0;
  bool operator==(const BaselineMeta&) const = default;
};

struct StreetEvRow {
  std::string street;
  uint64_t samples = 0;
  double avg_ev_loss_bb = 0.0;
  bool greyed_out = true;
  bool operator==(const StreetEvRow&) const = default;
};

// The "client" entry of the metadata reply; nothing when "latest" is not a
// string with text after trimming.
std::optional<ClientVersionInfo> read_client_version(const util::Json& body);
// The metadata notices joined with " · "; nothing when there are none.
std::optional<std::string> read_notice(const util::Json& body);

// Nothing when the body has no "streets" array.
std::optional<BaselineMeta> parse_baseline_meta(const util::Json& body);
std::vector<BaselineStreet> read_baseline_streets(const util::Json& streets);
std::vector<std::string> format_baseline_streets(const std::vector<BaselineStreet>& streets);
// "{method} · {version}" and, with streets, " · " and the street texts joined by " / ".
std::string format_baseline_label(const BaselineMeta& meta);

// Nothing when the element has no "street" string.
std::optional<StreetEvRow> read_street_ev_row(const util::Json& cell);

}  // namespace api
