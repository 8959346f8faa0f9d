#pragma once
// The REST operations of the training service and how each one is requested.
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace api {

// Declaration order is fixed: names go into thread names and "[api]" lines.
enum class ApiOp : std::uint8_t {
  Guest,
  Me,
  ProfilePut,
  Overview,
  Heatmap,
  Rating,
  Meta,
  Baseline,
  DesktopPoll,
  Reissue,
  Courses,
  Diagnosis,
  PreflopStats,
  LeakTrend,
  Today,
  RatingHistory,
  RatingBenchmark,
  ProgressWeekly,
  LeakMap,
};

inline constexpr int kApiOpCount = 19;

struct ApiOpSpec {
  ApiOp op;
  std::string_view name;
  std::string_view method;  // "GET", "POST", "PUT"
  std::string_view path;    // appended to the base address as it stands ("{}" = login nonce); empty for Reissue
  bool bearer;
  bool marked;  // goes through the in-flight set
};

const ApiOpSpec& api_op_spec(ApiOp op);
std::string_view api_op_name(ApiOp op);
// Guest, ProfilePut, Meta, Baseline, DesktopPoll and Reissue are paced by
// their callers and never take a pending mark.
bool takes_pending_mark(ApiOp op);

// Operations whose request is started and not yet applied. Main thread only.
class InFlightSet {
 public:
  // Returns true when the operation was already present.
  bool insert(ApiOp op) { return !ops_.insert(op).second; }
  void remove(ApiOp op) { ops_.erase(op); }
  void clear() { ops_.clear(); }
  bool contains(ApiOp op) const { return ops_.count(op) != 0; }
  bool empty() const { return ops_.empty(); }
  size_t size() const { return ops_.size(); }

 private:
  std::unordered_set<ApiOp> ops_;
};

}  // namespace api
