/*
 * Reads bounded unsigned integers from JSON and words the errors that name a bad field.
 */
#include "proto/wire_read.h"

#include "util/text.h"

namespace proto::wire {

bool read_uint(const util::Json& v, uint64_t max, uint64_t& out) {
  uint64_t x = 0;
  if (v.is_number_unsigned()) {
    x = v.get<uint64_t>();
  } else if (v.is_number_integer()) {
    // Values built in code (not parsed) may hold non-negative ints as signed.
    int64_t s = v.get<int64_t>();
    // Cast unchecked, -1 would become 2^64-1 and pass the maximum decode_action gives.
    if (s < 0) return false;
    x = static_cast<uint64_t>(s);
  } else {
    return false;
  }
  // With max 255, 256 fails and out keeps its old value.
  if (x > max) return false;
  out = x;
  return true;
}

std::string uint_error(std::string_view field, uint64_t max) {
  return util::fill("字段 {} 应为 0 到 {} 的整数", field, max);
}

std::string type_error(std::string_view field, std::string_view expected) {
  return util::fill("字段 {} 应为{}", field, expected);
}

}  // namespace proto::wire
