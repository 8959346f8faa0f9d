/*
 * Reads the legal actions offered to the player, with the nested bet range read by its own
 * function. Missing keys are tolerated in the set but not in the range, and one malformed value
 * fails the whole result.
 */
#include "proto/legal_set.h"

#include <limits>

#include "proto/wire_read.h"

namespace proto {

namespace {
constexpr uint64_t kU64 = std::numeric_limits<uint64_t>::max();
}

Result<BetRange> read_bet_range(const util::Json& v) {
  using R = Result<BetRange>;
  if (!v.is_object()) return R::failure(wire::type_error("range", "JSON 对象"));
  BetRange r;
  // Both bounds are required. The second letter tells the keys apart when storing: 'i' in
  // "min_to", 'a' in "max_to".
  for (const char* key : {"min_to", "max_to"}) {
    auto it = v.find(key);
    if (it == v.end()) return R::failure(std::string("range 缺少 ") + key);
    uint64_t x = 0;
    if (!wire::read_uint(*it, kU64, x)) return R::failure(wire::uint_error(key, kU64));
    (key[1] == 'i' ? r.min_to : r.max_to) = x;
  }
  return r;
}

Result<LegalSet> read_legal_set(const util::Json& v) {
  using R = Result<LegalSet>;
  if (!v.is_object()) return R::failure("合法动作应为 JSON 对象");
  LegalSet s;
  // The pairs point into `s`, so one loop fills both flags. Null is refused here, unlike for the
  // amounts below.
  for (auto [key, flag] : {std::pair{"can_fold", &s.can_fold}, std::pair{"can_check", &s.can_check}}) {
    auto it = v.find(key);
    if (it == v.end()) continue;
    if (!it->is_boolean()) return R::failure(wire::type_error(key, "布尔值"));
    *flag = it->get<bool>();
  }
  for (auto [key, amount] : {std::pair{"call_amt", &s.call_amt}, std::pair{"facing", &s.facing}}) {
    auto it = v.find(key);
    if (it == v.end() || it->is_null()) continue;
    uint64_t x = 0;
    if (!wire::read_uint(*it, kU64, x)) return R::failure(wire::uint_error(key, kU64));
    *amount = x;
  }
  auto it = v.find("range");
  if (it != v.end() && !it->is_null()) {
    auto r = read_bet_range(*it);
    if (!r) return R::failure(r.error());
    s.range = r.value();
  }
  return s;
}

}  // namespace proto
