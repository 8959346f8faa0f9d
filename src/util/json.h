#pragma once
// Strict JSON reading on nlohmann-json. Callers choose how a repeated object
// key is treated; a byte-order mark and invalid UTF-8 are reported before
// parsing (nlohmann would skip the mark silently).
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace util {

using Json = nlohmann::json;                // keys sorted: byte order on iteration
using OrderedJson = nlohmann::ordered_json;  // keys in insertion order, for writers

enum class DupKeys { LastWins, Error };

struct JsonError {
  std::string message;  // reader's own message, without position
  size_t line = 0;      // 1-based; 0 when unknown
  size_t column = 0;    // 1-based byte column; 0 when unknown
};

struct JsonParsed {
  Json value;
  std::optional<JsonError> error;
  bool ok() const { return !error.has_value(); }
};

bool starts_with_bom(std::string_view text);
// Parses one JSON document (white space may follow). Reports a leading BOM,
// invalid UTF-8 and, with DupKeys::Error, the first repeated key as errors.
JsonParsed parse_json(std::string_view text, DupKeys dup = DupKeys::LastWins);
// 1-based line and column of a byte offset.
std::pair<size_t, size_t> line_col_at(std::string_view text, size_t offset);

// Typed lookups that never throw: absent and null both give nullopt.
// The member itself; nullptr when obj is not an object or the member is absent or null.
const Json* get_member(const Json& obj, std::string_view key);
std::optional<std::string> get_string(const Json& obj, std::string_view key);
std::optional<bool> get_bool(const Json& obj, std::string_view key);
std::optional<uint64_t> get_u64(const Json& obj, std::string_view key);  // exact unsigned only
std::optional<int64_t> get_i64(const Json& obj, std::string_view key);   // exact integers only
std::optional<double> get_f64(const Json& obj, std::string_view key);    // any number
// Present (even when null)?
bool has_key(const Json& obj, std::string_view key);

// Appends s as a JSON string literal for the hand-written file writers.
// Invalid UTF-8 bytes are written as U+FFFD, so the file always reads back.
void append_json_string(std::string& out, std::string_view s);

}  // namespace util
