/*
 * Turns single JSON values into typed fields, and a mismatch into a message of the form "expected
 * X, found Y". Each decode_value overload checks the JSON kind, writes its output only on success
 * and otherwise fills err and returns false. The record and list templates in the header build on
 * these overloads, which is why a null is accepted only by the optional ones.
 */
#include "api/decode_kit.h"

#include <cfloat>
#include <cmath>

#include "api/http_client.h"
#include "util/text.h"

namespace api::decode {

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return v.get<bool>() ? "boolean true" : "boolean false";
    case Json::value_t::number_unsigned:
      // Unsigned values have their own case because those from 2^63 up do not fit int64_t.
      return "integer " + std::to_string(v.get<uint64_t>());
    case Json::value_t::number_integer:
      return "integer " + std::to_string(v.get<int64_t>());
    case Json::value_t::number_float:
      return "number " + util::format_shortest(v.get<double>());
    case Json::value_t::string:
      // dump adds the quotes and escapes, and its replace handler keeps invalid UTF-8 from
      // throwing.
      return "string " + sanitize_service_text(v.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::array:
      return "a sequence";
    case Json::value_t::object:
      return "a map";
    default:
      return "an unsupported value";
  }
}

DecodeError type_failure(std::string_view expected, const Json& found) {
  return DecodeError{"expected " + std::string(expected) + ", found " + describe(found)};
}

float nearest_f32(const Json& number) {
  // Integers convert straight to float so that they round once. 2^60 + 2^36 + 1 gives 2^60 + 2^37;
  // by way of double the 1 is lost first and the resulting tie goes down to 2^60.
  if (number.is_number_unsigned()) return static_cast<float>(number.get<uint64_t>());
  if (number.is_number_integer()) return static_cast<float>(number.get<int64_t>());
  const double d = number.get<double>();
  // Halfway between FLT_MAX and 2^128 and beyond rounds to infinity; a plain
  // conversion of such a value is undefined.
  const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (std::isnan(d)) return std::nanf("");
  if (d >= overflow) return INFINITY;
  if (d <= -overflow) return -INFINITY;
  return static_cast<float>(d);
}

bool decode_value(const Json& v, std::string& out, DecodeError& err) {
  if (!v.is_string()) {
    err = type_failure("a string", v);
    return false;
  }
  out = v.get<std::string>();
  return true;
}

bool decode_value(const Json& v, std::optional<std::string>& out, DecodeError& err) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  std::string s;
  // Uses the required-text overload, so a wrong kind gives the same "expected a string" message.
  if (!decode_value(v, s, err)) return false;
  out = std::move(s);
  return true;
}

bool decode_value(const Json& v, std::optional<bool>& out, DecodeError& err) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (!v.is_boolean()) {
    err = type_failure("a boolean", v);
    return false;
  }
  out = v.get<bool>();
  return true;
}

bool decode_value(const Json& v, std::optional<uint64_t>& out, DecodeError& err) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return true;
  }
  // is_number_integer also holds for unsigned values, so those have to be handled before this
  // test.
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i == 0) {  // "-0"
      out = 0;
      return true;
    }
    err = DecodeError{"expected an unsigned 64-bit integer, found the negative integer " + std::to_string(i)};
    return false;
  }
  // Reals end here too: 3.0 is refused although its value is whole.
  err = type_failure("an unsigned 64-bit integer", v);
  return false;
}

bool decode_value(const Json& v, std::optional<double>& out, DecodeError& err) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (!v.is_number()) {
    err = type_failure("a number", v);
    return false;
  }
  // Integers are accepted as well; beyond 2^53 they may lose their low digits.
  out = v.get<double>();
  return true;
}

bool decode_value(const Json& v, float& out, DecodeError& err) {
  if (!v.is_number()) {
    err = type_failure("a 32-bit float", v);
    return false;
  }
  out = nearest_f32(v);
  return true;
}

}  // namespace api::decode
