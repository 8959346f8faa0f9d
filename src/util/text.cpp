/*
 * Turns numbers into text with std::to_chars, which ignores the locale, and fills or joins text
 * pieces. The public number functions for double and float share one template each, so a float
 * gets the digits that suffice for a float.
 */
#include "util/text.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace util {

namespace {
template <class F>
std::string shortest(F v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[512];
  // Shortest round-trip digits first, then re-expand without an exponent.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  if (s.find('e') == std::string::npos) return s;
  // Without a precision, fixed format still gives round-trip digits, so 1e-7 becomes "0.0000001".
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}
template <class F>
std::string json_number(F v) {
  std::string s = shortest(v);
  // "3" becomes "3.0" while "0.85" stays; the finite test keeps "NaN" and "inf" from getting a
  // suffix.
  if (std::isfinite(v) && s.find_first_of(".") == std::string::npos) s += ".0";
  return s;
}
}  // namespace

std::string format_shortest(double v) { return shortest(v); }
std::string format_shortest(float v) { return shortest(v); }
std::string format_json_number(double v) { return json_number(v); }
std::string format_json_number(float v) { return json_number(v); }

std::string format_fixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
  return std::string(buf, r.ptr);
}

namespace detail {
std::string fill_impl(std::string_view pattern, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(pattern.size() + 16 * args.size());
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Inserted text is not scanned again, so an argument holding "{}" takes no further argument.
    // With one argument "a", "{} {}" gives "a {}".
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next < args.size()) {
      out += args[next++];
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}
}  // namespace detail

std::string join_known(std::initializer_list<std::string_view> parts, std::string_view separator) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    // Testing the output rather than the position avoids a leading separator when the first parts
    // are empty.
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

}  // namespace util
