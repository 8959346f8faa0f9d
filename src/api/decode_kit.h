#pragma once
// Decoding of the service's reply records from a parsed JSON value.
//
// A record is read from an object (keys in ascending byte order, unknown keys
// skipped unchecked, then required fields checked in declared order) or from
// an array of its field values in declared order (a shorter array leaves the
// rest absent unless one of them is required; a longer one fails). All or
// nothing: the first failing value fails every record and list around it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "util/json.h"

namespace api {

struct DecodeError {
  std::string message;
  bool names_field = false;  // already says which field it is about
};

template <class T>
class Decoded {
 public:
  Decoded(T value) : v_(std::move(value)) {}
  Decoded(DecodeError e) : v_(std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_).message; }

 private:
  std::variant<T, DecodeError> v_;
};

namespace decode {

using util::Json;

// "null", "boolean true", "integer -5", "number 1.5", "string \"abc\"", "a sequence", "a map".
std::string describe(const Json& v);
DecodeError type_failure(std::string_view expected, const Json& found);

// Nearest 32-bit float; magnitudes beyond its range become infinite.
float nearest_f32(const Json& number);

// Value kinds, chosen by the field's type.
bool decode_value(const Json& v, std::string& out, DecodeError& err);                 // text (required)
bool decode_value(const Json& v, std::optional<std::string>& out, DecodeError& err);  // optional text
bool decode_value(const Json& v, std::optional<bool>& out, DecodeError& err);         // optional flag
bool decode_value(const Json& v, std::optional<uint64_t>& out, DecodeError& err);     // optional whole number
bool decode_value(const Json& v, std::optional<double>& out, DecodeError& err);       // optional real number
bool decode_value(const Json& v, float& out, DecodeError& err);                       // fraction

template <class R>
struct FieldSpec {
  std::string_view name;
  bool required;
  std::function<bool(const Json&, R&, DecodeError&)> decode;
};

// Specialised per record: static constexpr std::string_view name; static const std::vector<FieldSpec<R>>& fields();
template <class R>
struct RecordSpec;

template <class R>
concept Record = requires {
  { RecordSpec<R>::name } -> std::convertible_to<std::string_view>;
  RecordSpec<R>::fields();
};

template <Record R>
bool decode_value(const Json& v, R& out, DecodeError& err);
template <Record R>
bool decode_value(const Json& v, std::optional<R>& out, DecodeError& err);
template <class E>
bool decode_value(const Json& v, std::vector<E>& out, DecodeError& err);

template <class R, class T>
FieldSpec<R> field(std::string_view name, T R::*member, bool required = false) {
  return FieldSpec<R>{name, required, [member](const Json& v, R& r, DecodeError& err) {
                        return decode_value(v, r.*member, err);
                      }};
}

template <Record R>
bool decode_value(const Json& v, std::optional<R>& out, DecodeError& err) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  R r{};
  if (!decode_value(v, r, err)) return false;
  out = std::move(r);
  return true;
}

template <class E>
bool decode_value(const Json& v, std::vector<E>& out, DecodeError& err) {
  if (!v.is_array()) {
    err = type_failure("a sequence", v);
    return false;
  }
  std::vector<E> items;
  items.reserve(v.size());
  for (const Json& el : v) {
    E e{};
    if (!decode_value(el, e, err)) return false;
    items.push_back(std::move(e));
  }
  out = std::move(items);
  return true;
}

namespace detail {
inline void name_field(DecodeError& err, std::string_view field) {
  if (err.names_field) return;
  err.message = "field `" + std::string(field) + "`: " + err.message;
  err.names_field = true;
}
}  // namespace detail

template <Record R>
bool decode_value(const Json& v, R& out, DecodeError& err) {
  const auto& fields = RecordSpec<R>::fields();
  const std::string_view rec = RecordSpec<R>::name;
  R r{};
  if (v.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (auto it = v.begin(); it != v.end(); ++it) {  // sorted by key
      const std::string& key = it.key();
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != key) continue;
        if (!fields[i].decode(it.value(), r, err)) {
          detail::name_field(err, fields[i].name);
          return false;
        }
        seen[i] = true;
        break;
      }
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) {
        err = DecodeError{"missing field `" + std::string(fields[i].name) + "`", true};
        return false;
      }
    }
  } else if (v.is_array()) {
    const size_t n = v.size();
    if (n > fields.size()) {
      err = DecodeError{"expected " + std::string(rec) + " as an array of at most " + std::to_string(fields.size()) +
                        " elements, found " + std::to_string(n)};
      return false;
    }
    for (size_t i = 0; i < n; ++i) {
      if (!fields[i].decode(v[i], r, err)) {
        detail::name_field(err, fields[i].name);
        return false;
      }
    }
    for (size_t i = n; i < fields.size(); ++i) {
      if (fields[i].required) {
        err = DecodeError{"expected " + std::string(rec) + " as an array of " + std::to_string(fields.size()) +
                          " elements, found " + std::to_string(n)};
        return false;
      }
    }
  } else {
    err = type_failure(rec, v);
    return false;
  }
  out = std::move(r);
  return true;
}

template <class T>
Decoded<T> decode_as(const Json& v) {
  T out{};
  DecodeError err;
  if (!decode_value(v, out, err)) return err;
  return out;
}

}  // namespace decode
}  // namespace api
