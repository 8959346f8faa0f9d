/*
 * Parses JSON text into a value or an error with a position, and reads and writes single pieces of
 * JSON. Parsing checks the raw bytes first, then runs nlohmann's parser, and turns its exceptions
 * into the error field, with the value set back to null. The typed getters share one lookup that
 * treats absent and null alike, then test the stored type before reading it, so a mismatch gives
 * nullopt and not an exception.
 */
#include "util/json.h"

#include <set>
#include <vector>

#include "util/unicode.h"

namespace util {

bool starts_with_bom(std::string_view text) { return text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF"; }

std::pair<size_t, size_t> line_col_at(std::string_view text, size_t offset) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return {line, col};
}

namespace {
struct DupFound {
  std::string key;
};

// nlohmann messages look like "[json.exception.parse_error.101] parse error at
// line 1, column 2: syntax error ..."; keep the part after the position.
std::string strip_nlohmann_prefix(const std::string& what) {
  auto p = what.find(": ");
  if (what.rfind("[json.exception.", 0) == 0 && p != std::string::npos) return what.substr(p + 2);
  return what;
}
}  // namespace

JsonParsed parse_json(std::string_view text, DupKeys dup) {
  JsonParsed out;
  if (starts_with_bom(text)) {
    out.error = JsonError{"byte-order mark", 1, 1};
    return out;
  }
  if (!is_valid_utf8(text)) {
    out.error = JsonError{"invalid UTF-8", 0, 0};
    return out;
  }
  // A stack with one key set per open object, so equal keys clash only within the same object:
  // {"a":{"a":1}} passes, {"a":1,"a":2} throws at the second key.
  std::vector<std::set<std::string>> keys;
  nlohmann::json::parser_callback_t cb = nullptr;
  if (dup == DupKeys::Error) {
    cb = [&keys](int /*depth*/, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) -> bool {
      using E = nlohmann::json::parse_event_t;
      if (ev == E::object_start) {
        keys.emplace_back();
      } else if (ev == E::object_end) {
        if (!keys.empty()) keys.pop_back();
      } else if (ev == E::key && !keys.empty()) {
        const std::string& k = parsed.get_ref<const std::string&>();
        if (!keys.back().insert(k).second) throw DupFound{k};
      }
      return true;
    };
  }
  try {
    // The last two arguments make syntax errors throw and keep comments in the text an error.
    out.value = nlohmann::json::parse(text.begin(), text.end(), cb, true, false);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser's byte position counts from 1, while line_col_at takes an offset from 0; a
    // position of 0 stays 0.
    auto [line, col] = line_col_at(text, e.byte > 0 ? e.byte - 1 : 0);
    out.error = JsonError{strip_nlohmann_prefix(e.what()), line, col};
    out.value = nullptr;
  } catch (const DupFound& d) {
    out.error = JsonError{"duplicate key \"" + d.key + "\"", 0, 0};
    out.value = nullptr;
  } catch (const std::exception& e) {
    // Catches what is not a syntax error, such as a number too large for a double, for which no
    // position is known.
    out.error = JsonError{e.what(), 0, 0};
    out.value = nullptr;
  }
  return out;
}

const Json* get_member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

bool has_key(const Json& obj, std::string_view key) { return obj.is_object() && obj.find(key) != obj.end(); }

std::optional<std::string> get_string(const Json& obj, std::string_view key) {
  const Json* v = get_member(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}
std::optional<bool> get_bool(const Json& obj, std::string_view key) {
  const Json* v = get_member(obj, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}
std::optional<uint64_t> get_u64(const Json& obj, std::string_view key) {
  const Json* v = get_member(obj, key);
  // Negative numbers and numbers written with a fraction, even 1.0, are stored as other types and
  // give nullopt.
  if (!v || !v->is_number_unsigned()) return std::nullopt;
  return v->get<uint64_t>();
}
std::optional<int64_t> get_i64(const Json& obj, std::string_view key) {
  const Json* v = get_member(obj, key);
  if (!v) return std::nullopt;
  // The parser stores non-negative integers as unsigned, and is_number_integer accepts those too,
  // so this range check must come first. 9223372036854775808, one above INT64_MAX, gives nullopt
  // instead of wrapping to a negative number.
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  return std::nullopt;
}
std::optional<double> get_f64(const Json& obj, std::string_view key) {
  const Json* v = get_member(obj, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    // Decoding moves i past the character; start keeps its first byte, so that ordinary characters
    // can be copied unchanged.
    char32_t c = decode_utf8(s, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else if (c == 0xFFFD) {
          // The source bytes may be malformed here, so the character is encoded afresh and not
          // copied; a genuine U+FFFD comes out the same.
          append_utf8(out, c);
        } else {
          out.append(s.substr(start, i - start));
        }
    }
  }
  out.push_back('"');
}

}  // namespace util
