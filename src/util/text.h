#pragma once
// Number texts and "{}" placeholder filling.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace util {

// Shortest text that reads back to the same double, never with an exponent
// ("3" for 3.0, "0.1", "1e21" written out in full). NaN -> "NaN", infinities -> "inf"/"-inf".
std::string format_shortest(double v);
// Same for a 32-bit float (0.85f -> "0.85").
std::string format_shortest(float v);
// Shortest round-trip form with ".0" added to whole numbers ("3.0", "0.85"), as JSON writers do.
std::string format_json_number(double v);
std::string format_json_number(float v);
// Fixed number of decimals, rounded as printf("%.*f") rounds the exact binary value.
std::string format_fixed(double v, int decimals);

// Float to integer conversion that saturates at the target's limits; NaN gives 0.
template <class I, class F>
I saturate_cast(F v) {
  static_assert(std::is_integral_v<I> && std::is_floating_point_v<F>);
  if (std::isnan(v)) return 0;
  if (v <= static_cast<F>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  // max() may not be representable; compare against 2^digits.
  const F limit = std::ldexp(F(1), std::numeric_limits<I>::digits);
  if (v >= limit) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

namespace detail {
inline std::string to_text(std::string_view s) { return std::string(s); }
inline std::string to_text(const std::string& s) { return s; }
inline std::string to_text(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string to_text(char c) { return std::string(1, c); }
inline std::string to_text(bool b) { return b ? "true" : "false"; }
inline std::string to_text(double v) { return format_shortest(v); }
inline std::string to_text(float v) { return format_shortest(v); }
template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>, int> = 0>
std::string to_text(I v) {
  return std::to_string(v);
}
std::string fill_impl(std::string_view pattern, const std::vector<std::string>& args);
}  // namespace detail

// Replaces each "{}" in order by the next argument's text. Extra "{}" stay as
// they are; extra arguments are ignored. The pattern is program text, never
// text from outside.
template <class... Args>
std::string fill(std::string_view pattern, const Args&... args) {
  std::vector<std::string> texts{detail::to_text(args)...};
  return detail::fill_impl(pattern, texts);
}

// The parts that are not empty, joined by `separator`: a part not known is
// left out with its separator.
std::string join_known(std::initializer_list<std::string_view> parts, std::string_view separator);

}  // namespace util
