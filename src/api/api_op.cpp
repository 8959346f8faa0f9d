/*
 * Looks up the request details of an operation in one constant table, with the enum value as the
 * row index. api_op_spec does the lookup, and the two helpers after it read one field of the row
 * it returns. The order is checked while compiling, so a misplaced row stops the build.
 */
#include "api/api_op.h"

#include <array>

namespace api {

namespace {
// The last two flags are independent: Courses is marked but sends no bearer token, ProfilePut the
// other way round. A new operation needs its enum value, kApiOpCount and a row here changed
// together.
constexpr std::array<ApiOpSpec, kApiOpCount> kSpecs{{
    {ApiOp::Guest, "Guest", "POST", "/api/v1/auth/guest", false, false},
    {ApiOp::Me, "Me", "GET", "/api/v1/me", true, true},
    {ApiOp::ProfilePut, "ProfilePut", "PUT", "/api/v1/profile", true, false},
    {ApiOp::Overview, "Overview", "GET", "/api/v1/stats/overview", true, true},
    {ApiOp::Heatmap, "Heatmap", "GET", "/api/v1/heatmap", true, true},
    {ApiOp::Rating, "Rating", "GET", "/api/v1/rating", true, true},
    {ApiOp::Meta, "Meta", "GET", "/api/v1/meta", false, false},
    {ApiOp::Baseline, "Baseline", "GET", "/api/v1/baseline", false, false},
    {ApiOp::DesktopPoll, "DesktopPoll", "GET", "/api/v1/desktop_login/{}", false, false},
    {ApiOp::Reissue, "Reissue", "POST", "", false, false},
    {ApiOp::Courses, "Courses", "GET", "/api/v1/courses", false, true},
    {ApiOp::Diagnosis, "Diagnosis", "GET", "/api/v1/diagnosis", true, true},
    {ApiOp::PreflopStats, "PreflopStats", "GET", "/api/v1/preflop_stats", true, true},
    {ApiOp::LeakTrend, "LeakTrend", "GET", "/api/v1/leak_trend?days=14", true, true},
    {ApiOp::Today, "Today", "GET", "/api/v1/today", true, true},
    {ApiOp::RatingHistory, "RatingHistory", "GET", "/api/v1/rating/history", true, true},
    {ApiOp::RatingBenchmark, "RatingBenchmark", "GET", "/api/v1/rating/benchmark", true, true},
    {ApiOp::ProgressWeekly, "ProgressWeekly", "GET", "/api/v1/progress/weekly", true, true},
    {ApiOp::LeakMap, "LeakMap", "GET", "/api/v1/leak_map", true, true},
}};

// Also catches a missing row: with 18 rows, index 18 is zero-filled, so its op is Guest (0), not
// 18.
constexpr bool table_in_order() {
  for (size_t i = 0; i < kSpecs.size(); ++i)
    if (static_cast<size_t>(kSpecs[i].op) != i) return false;
  return true;
}
static_assert(table_in_order(), "operation table must follow the enum order");
}  // namespace

// The reference points into static storage and stays valid for the whole run.
const ApiOpSpec& api_op_spec(ApiOp op) {
  auto i = static_cast<size_t>(op);
  if (i >= kSpecs.size()) i = 0;  // unreachable for a valid enum value
  return kSpecs[i];
}

std::string_view api_op_name(ApiOp op) { return api_op_spec(op).name; }

bool takes_pending_mark(ApiOp op) { return api_op_spec(op).marked; }

}  // namespace api
