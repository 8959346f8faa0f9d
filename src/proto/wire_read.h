#pragma once
// Strict value readers shared by the payload readers. Each returns an error
// text naming the field, or fills `out`.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace proto::wire {

// A JSON integer 0..max, written without fraction or exponent.
bool read_uint(const util::Json& v, uint64_t max, uint64_t& out);
template <class U>
bool read_uint_as(const util::Json& v, U& out) {
  uint64_t x = 0;
  if (!read_uint(v, std::numeric_limits<U>::max(), x)) return false;
  out = static_cast<U>(x);
  return true;
}

std::string uint_error(std::string_view field, uint64_t max);
std::string type_error(std::string_view field, std::string_view expected);

}  // namespace proto::wire
