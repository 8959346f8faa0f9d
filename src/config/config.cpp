/*
 * Reads and writes the settings record as JSON and derives the server addresses from it. Loading
 * passes the file's text, once it is known to be UTF-8, to parse_config, whose Reader walks it
 * with one byte cursor and fills a Config key by key. An error in the text is thrown as ReadError
 * from any depth and ends as default settings plus a message with line and column. Saving builds
 * the text in serialize_config and hands it to an atomic file write. The key names stand in both
 * read_config and serialize_config and must stay equal.
 */
#include "config/config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "build_settings.h"
#include "platform/platform.h"
#include "util/json.h"
#include "util/file.h"
#include "util/log.h"
#include "util/text.h"
#include "util/unicode.h"

namespace config {

Config default_config() { return Config{}; }
// The address functions below do not test for "prod": like an unknown name, it falls through to
// their last return.
std::string default_server() { return "prod"; }

// The stored rating counts only while the id saved beside it is that of the current login, so a
// change of account gives none. An empty user id is refused first; otherwise two logins without an
// id could pass for the same user.
std::optional<double> own_last_rating(const Config& cfg) {
  if (!cfg.token || cfg.token->user_id.empty() || cfg.last_rating_user_id != cfg.token->user_id) return std::nullopt;
  return cfg.last_rating_seen;
}

// Sets the rating and its owner together. Without a known user the owner is cleared, so that an
// earlier user's id does not stay attached to the new rating; own_last_rating then gives none.
void remember_rating(Config& cfg, double rating) {
  cfg.last_rating_seen = rating;
  if (cfg.token && !cfg.token->user_id.empty()) {
    cfg.last_rating_user_id = cfg.token->user_id;
  } else {
    cfg.last_rating_user_id.reset();
  }
}

std::filesystem::path config_path() { return platform::settings_dir() / std::string(kConfigFileName); }

// ------------------------------------------------------------------ reader
//
// A strict reader for exactly this record. It keeps byte positions so that
// every error, type errors and repeated keys included, names its line and
// column.

namespace {

// Thrown from any depth of the Reader and caught in parse_config alone.
struct ReadError {
  std::string message;
  size_t index;  // offending byte; SIZE_MAX for an empty text
};

// Bounds the recursion between read_any, skip_array and skip_object, so that a deeply nested text
// ends in an error instead of using up the stack. The outer record counts as one level; the
// container that would be level 129 fails.
constexpr int kMaxDepth = 128;

// Holds only a view, so the text must outlive the reader. `i_` is the next unread byte. An error
// leaves `i_` and `depth_` as they stood, so one Reader serves one document.
class Reader {
 public:
  explicit Reader(std::string_view text) : t_(text) {}

  Config read_document() {
    skip_ws();
    Config cfg = read_config();
    skip_ws();
    if (i_ < t_.size()) fail_here("trailing characters");
    return cfg;
  }

  std::string describe(const ReadError& e) const {
    size_t line = 1, col = 0;
    if (e.index != SIZE_MAX) {
      size_t end = std::min(e.index, t_.empty() ? 0 : t_.size() - 1);
      col = 1;
      for (size_t k = 0; k < end; ++k) {
        if (t_[k] == '\n') {
          ++line;
          col = 1;
        } else {
          ++col;
        }
      }
    }
    return util::fill("{} at line {} column {}", e.message, line, col);
  }

 private:
  // What a value turned out to be, for type checks and messages.
  enum class Kind { Null, Bool, UInt, NegInt, Float, String, Array, Object };
  // Only the field that belongs to `kind` has a meaning, and `last` besides. The contents of
  // arrays and objects are not kept.
  struct Value {
    Kind kind = Kind::Null;
    bool b = false;
    uint64_t u = 0;     // UInt, or the magnitude of NegInt
    double f = 0;       // Float
    std::string s;      // String
    size_t last = 0;    // index of the value's last byte
  };

  std::string_view t_;
  size_t i_ = 0;
  int depth_ = 0;

  [[noreturn]] void fail_at(std::string msg, size_t index) const { throw ReadError{std::move(msg), index}; }
  [[noreturn]] void fail_here(std::string msg) const {
    // At the end of the text there is no current byte, so the error names the last one.
    fail_at(std::move(msg), i_ < t_.size() ? i_ : (t_.empty() ? SIZE_MAX : t_.size() - 1));
  }
  [[noreturn]] void fail_eof(std::string_view what) const { fail_here(util::fill("EOF while parsing {}", what)); }

  bool at_end() const { return i_ >= t_.size(); }
  // Must not be called at the end of the text; callers test at_end first or already know that a
  // byte is there.
  char peek() const { return t_[i_]; }

  void skip_ws() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }

  // A string is named by its type alone: the file holds the login, and a
  // mistyped token must not reach the error line.
  static std::string describe_unexpected(const Value& v) {
    switch (v.kind) {
      case Kind::Null: return "null";
      case Kind::Bool: return util::fill("boolean `{}`", v.b);
      case Kind::UInt: return util::fill("integer `{}`", v.u);
      case Kind::NegInt: return util::fill("integer `-{}`", v.u);
      case Kind::Float: return util::fill("floating point `{}`", util::format_json_number(v.f));
      case Kind::String: return "string";
      case Kind::Array: return "sequence";
      case Kind::Object: return "map";
    }
    return "value";
  }
  [[noreturn]] void type_error(const Value& v, std::string_view expected) const {
    // Points at the value's last byte, since the type is known only once the value has been read.
    fail_at(util::fill("invalid type: {}, expected {}", describe_unexpected(v), expected), v.last);
  }
  // A container of the wrong type is reported at its opening byte, before its
  // contents are read.
  void reject_container(std::string_view expected) const {
    // Once this returns, the next read_any can yield only a scalar or a syntax error, so the typed
    // readers do not walk a nested value just to refuse it.
    if (at_end()) fail_eof("a value");
    if (peek() == '[') fail_here(util::fill("invalid type: sequence, expected {}", expected));
    if (peek() == '{') fail_here(util::fill("invalid type: map, expected {}", expected));
  }

  // ---- generic values

  void expect_literal(std::string_view word) {
    // A text cut off after "tru" is an end-of-text error, while "trux" fails at the x. What
    // follows the word is left to the caller, which expects a comma, a closing bracket or the end.
    for (char c : word) {
      if (at_end()) fail_eof("a value");
      if (peek() != c) fail_here("expected ident");
      ++i_;
    }
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Leaves `i_` just past the fourth digit, so `i_ - 1` in the caller's errors is the last digit
  // of the escape.
  uint32_t read_hex4() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) fail_eof("a string");
      int d = hex_digit(peek());
      if (d < 0) fail_here("invalid escape");
      v = v * 16 + static_cast<uint32_t>(d);
      ++i_;
    }
    return v;
  }

  // At the opening quote.
  std::string read_string() {
    // Returns the text with its escapes resolved and leaves `i_` past the closing quote. Bytes
    // outside escapes are copied as they are, UTF-8 sequences included.
    ++i_;
    std::string out;
    for (;;) {
      if (at_end()) fail_eof("a string");
      // Read as unsigned because, where char is signed, the bytes of a non-ASCII character would
      // be negative and be refused below as control characters.
      unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++i_;
        return out;
      }
      if (c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        ++i_;
        continue;
      }
      ++i_;
      if (at_end()) fail_eof("a string");
      char e = peek();
      ++i_;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t cp = read_hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail_at("lone trailing surrogate in hex escape", i_ - 1);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= t_.size() || t_[i_] != '\\' || t_[i_ + 1] != 'u') {
              if (at_end()) fail_eof("a string");
              fail_here("unexpected end of hex escape");
            }
            i_ += 2;
            uint32_t lo = read_hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail_at("lone leading surrogate in hex escape", i_ - 1);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          util::append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default: fail_at("invalid escape", i_ - 1);
      }
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Keeps to the JSON grammar, so 01 and 1. are refused. A number without point or exponent stays
  // an integer while it fits 64 bits; that is how read_u8 can accept 6 and refuse 6.0.
  Value read_number() {
    size_t start = i_;
    bool neg = false;
    if (peek() == '-') {
      neg = true;
      ++i_;
    }
    if (at_end()) fail_eof("a value");
    if (!is_digit(peek())) fail_here("invalid number");
    if (peek() == '0') {
      ++i_;
      if (!at_end() && is_digit(peek())) fail_here("invalid number");
    } else {
      while (!at_end() && is_digit(peek())) ++i_;
    }
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      is_float = true;
      ++i_;
      if (at_end()) fail_eof("a value");
      if (!is_digit(peek())) fail_here("invalid number");
      while (!at_end() && is_digit(peek())) ++i_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++i_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
      if (at_end()) fail_eof("a value");
      if (!is_digit(peek())) fail_here("invalid number");
      while (!at_end() && is_digit(peek())) ++i_;
    }
    std::string_view text = t_.substr(start, i_ - start);
    Value v;
    v.last = i_ - 1;
    if (!is_float) {
      std::string_view digits = neg ? text.substr(1) : text;
      uint64_t mag = 0;
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
      // A negative magnitude may reach 2^63, because the smallest 64-bit integer is -2^63. One
      // step further is read as floating point.
      bool fits = r.ec == std::errc() && (!neg || mag <= uint64_t(1) << 63);
      if (fits) {
        // -0 counts as the unsigned 0, so read_u8 accepts it.
        v.kind = neg && mag != 0 ? Kind::NegInt : Kind::UInt;
        v.u = mag;
        return v;
      }
      // Too large for a 64-bit integer: read as a floating-point number.
    }
    double d = 0;
    // from_chars ignores the locale, so the decimal point is read the same on a system set to a
    // decimal comma. It takes the leading minus itself.
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // from_chars reports too large and too small alike and leaves `d` unchanged. So 1e400 is an
    // error here, while 1e-400 becomes zero and keeps its sign.
    if (r.ec == std::errc::result_out_of_range) {
      if (overflows(text)) fail_at("number out of range", v.last);
      d = neg ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
      fail_at("invalid number", start);
    }
    v.kind = Kind::Float;
    v.f = d;
    return v;
  }

  // Out of range by magnitude (too large) rather than too small.
  static bool overflows(std::string_view text) {
    // Adds the position of the first significant digit to the written exponent. In 0.001e5 the
    // digit 1 stands at -3, and -3 + 5 = 2 means large; in 123e-400 it is 2 - 400 = -398, so
    // small. The sign is enough only because the caller already knows that the number is out of
    // range, far from 1 on one side or the other.
    size_t k = 0;
    if (k < text.size() && text[k] == '-') ++k;
    long long point = 0;  // decimal exponent of the first significant digit
    bool seen = false;
    bool after_point = false;
    for (; k < text.size() && text[k] != 'e' && text[k] != 'E'; ++k) {
      char c = text[k];
      if (c == '.') {
        after_point = true;
        continue;
      }
      if (!seen && c == '0') {
        if (after_point) --point;
        continue;
      }
      if (!seen) {
        seen = true;
        if (after_point) --point;
      } else if (!after_point) {
        ++point;
      }
    }
    // Nothing but zeros: no exponent can make it too large.
    if (!seen) return false;
    long long exp = 0;
    if (k < text.size()) {
      ++k;
      bool eneg = false;
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) eneg = text[k++] == '-';
      // The cap keeps an exponent of many digits from overflowing `exp`.
      for (; k < text.size(); ++k) exp = std::min<long long>(exp * 10 + (text[k] - '0'), 1000000);
      if (eneg) exp = -exp;
    }
    return point + exp > 0;
  }

  // Reads and drops any value, checking its syntax.
  Value read_any() {
    // `i_` must stand on the value's first byte, as white space is skipped by the callers. Scalars
    // come back with their content; an array or object leaves only its kind.
    if (at_end()) fail_eof("a value");
    Value v;
    char c = peek();
    switch (c) {
      case 'n': expect_literal("null"); v.kind = Kind::Null; break;
      case 't': expect_literal("true"); v.kind = Kind::Bool; v.b = true; break;
      case 'f': expect_literal("false"); v.kind = Kind::Bool; v.b = false; break;
      case '"': v.s = read_string(); v.kind = Kind::String; break;
      case '[': skip_array(); v.kind = Kind::Array; break;
      case '{': skip_object(); v.kind = Kind::Object; break;
      default:
        // read_number sets `last` itself, hence the direct return.
        if (c == '-' || is_digit(c)) return read_number();
        fail_here("expected value");
    }
    v.last = i_ - 1;
    return v;
  }

  void enter() {
    // Each normal way out of a container lowers `depth_` again. An error does not, which no longer
    // matters because the throw ends the parse.
    if (++depth_ > kMaxDepth) fail_here("recursion limit exceeded");
  }

  void skip_array() {
    enter();
    ++i_;
    skip_ws();
    if (at_end()) fail_eof("a list");
    if (peek() == ']') {
      ++i_;
      --depth_;
      return;
    }
    for (;;) {
      read_any();
      skip_ws();
      if (at_end()) fail_eof("a list");
      if (peek() == ']') {
        ++i_;
        --depth_;
        return;
      }
      if (peek() != ',') fail_here("expected `,` or `]`");
      ++i_;
      skip_ws();
      if (at_end()) fail_eof("a value");
      // Tested here because read_any would report the bracket of `[1,]` only as "expected value".
      if (peek() == ']') fail_here("trailing comma");
    }
  }

  // Walks the members of an object; `on_member(key, key_last)` reads the value.
  template <class F>
  void read_members(F&& on_member) {
    // `on_member` starts at the value's first byte and must consume exactly that value, or the
    // search for a comma or brace afterwards fails. `key_last` is the key's closing quote, which
    // lets an error point at the key instead of its value. Repeated keys are left for `on_member`
    // to judge.
    enter();
    ++i_;
    skip_ws();
    if (at_end()) fail_eof("an object");
    if (peek() == '}') {
      ++i_;
      --depth_;
      return;
    }
    for (;;) {
      if (peek() != '"') fail_here("key must be a string");
      std::string key = read_string();
      size_t key_last = i_ - 1;
      skip_ws();
      if (at_end()) fail_eof("an object");
      if (peek() != ':') fail_here("expected `:`");
      ++i_;
      skip_ws();
      on_member(key, key_last);
      skip_ws();
      if (at_end()) fail_eof("an object");
      if (peek() == '}') {
        ++i_;
        --depth_;
        return;
      }
      if (peek() != ',') fail_here("expected `,` or `}`");
      ++i_;
      skip_ws();
      if (at_end()) fail_eof("an object");
      if (peek() == '}') fail_here("trailing comma");
    }
  }

  void skip_object() {
    // A key repeated inside a skipped object passes, since check_repeat runs only for the two
    // records.
    read_members([this](const std::string&, size_t) { read_any(); });
  }

  // ---- typed values

  std::string read_text() {
    // Null is a type error here; read_optional_text is the variant that takes it as "none".
    reject_container("a string");
    Value v = read_any();
    if (v.kind != Kind::String) type_error(v, "a string");
    return std::move(v.s);
  }
  std::optional<std::string> read_optional_text() {
    reject_container("a string");
    Value v = read_any();
    if (v.kind == Kind::Null) return std::nullopt;
    if (v.kind != Kind::String) type_error(v, "a string");
    return std::move(v.s);
  }
  bool read_bool() {
    reject_container("a boolean");
    Value v = read_any();
    if (v.kind != Kind::Bool) type_error(v, "a boolean");
    return v.b;
  }
  uint8_t read_u8() {
    reject_container("u8");
    Value v = read_any();
    // 300 and -1 are integers outside the range and are called invalid values, whereas 6.5 falls
    // through to the type error.
    if (v.kind == Kind::NegInt || (v.kind == Kind::UInt && v.u > 255)) {
      fail_at(util::fill("invalid value: {}, expected u8", describe_unexpected(v)), v.last);
    }
    if (v.kind != Kind::UInt) type_error(v, "u8");
    return static_cast<uint8_t>(v.u);
  }
  std::optional<double> read_optional_f64() {
    reject_container("f64");
    Value v = read_any();
    switch (v.kind) {
      // Matches the writer, which stores a missing, NaN or infinite rating as null.
      case Kind::Null: return std::nullopt;
      // Whole numbers are accepted too. Above 2^53 the conversion may round.
      case Kind::UInt: return static_cast<double>(v.u);
      case Kind::NegInt: return -static_cast<double>(v.u);
      case Kind::Float: return v.f;
      default: type_error(v, "f64");
    }
  }

  // Records: a key given twice is an error; unknown keys are skipped. Only the
  // record's own field names are quoted, never a text taken from the file.
  void check_repeat(std::set<std::string>& seen, const std::string& key, size_t key_last,
                    std::initializer_list<std::string_view> fields) {
    if (seen.insert(key).second) return;
    if (std::find(fields.begin(), fields.end(), key) == fields.end()) fail_at("duplicate field", key_last);
    fail_at(util::fill("duplicate field `{}`", key), key_last);
  }

  std::optional<TokenSave> read_token_save() {
    if (at_end()) fail_eof("a value");
    if (peek() == '[') fail_here("invalid type: sequence, expected struct TokenSave");
    // Null is the one value other than an object that passes, and it means no login. Any other is
    // read to its end first, so broken syntax is reported before a wrong type.
    if (peek() != '{') {
      Value v = read_any();
      if (v.kind == Kind::Null) return std::nullopt;
      type_error(v, "struct TokenSave");
    }
    TokenSave out;
    bool has_token = false;
    std::set<std::string> seen;
    read_members([&](const std::string& key, size_t key_last) {
      check_repeat(seen, key, key_last, {"token", "kind", "user_id", "supa_refresh"});
      if (key == "token") {
        out.token = read_text();
        has_token = true;
      } else if (key == "kind") {
        out.kind = read_text();
      } else if (key == "user_id") {
        out.user_id = read_text();
      } else if (key == "supa_refresh") {
        out.supa_refresh = read_optional_text();
      } else {
        read_any();
      }
    });
    // Only `token` is required; the other fields keep the defaults of TokenSave. The error points
    // at the closing brace, where it became certain that the key is absent.
    if (!has_token) fail_at("missing field `token`", i_ - 1);
    return out;
  }

  // No key is required: `{}` gives the default settings, and a file written before a field existed
  // still loads. Unlike the token, a null in place of the record is an error.
  Config read_config() {
    if (at_end()) fail_eof("a value");
    if (peek() == '[') fail_here("invalid type: sequence, expected struct Config");
    if (peek() != '{') {
      Value v = read_any();
      type_error(v, "struct Config");
    }
    Config cfg;
    std::set<std::string> seen;
    read_members([&](const std::string& key, size_t key_last) {
      // A new field needs its name in this list and a branch below. If it is absent from the list
      // it is still read, but a repeat is reported without its name.
      check_repeat(seen, key, key_last,
                   {"token", "law_confirmed", "nickname", "level", "server", "custom_http", "feedback_toasts",
                    "table_seats", "auto_continue", "last_rating_seen", "last_rating_user_id"});
      if (key == "token") {
        cfg.token = read_token_save();
      } else if (key == "law_confirmed") {
        cfg.law_confirmed = read_bool();
      } else if (key == "nickname") {
        cfg.nickname = read_optional_text();
      } else if (key == "level") {
        cfg.level = read_optional_text();
      } else if (key == "server") {
        cfg.server = read_text();
      } else if (key == "custom_http") {
        cfg.custom_http = read_text();
      } else if (key == "feedback_toasts") {
        cfg.feedback_toasts = read_bool();
      } else if (key == "table_seats") {
        cfg.table_seats = read_u8();
      } else if (key == "auto_continue") {
        cfg.auto_continue = read_bool();
      } else if (key == "last_rating_seen") {
        cfg.last_rating_seen = read_optional_f64();
      } else if (key == "last_rating_user_id") {
        cfg.last_rating_user_id = read_optional_text();
      } else {
        read_any();
      }
    });
    return cfg;
  }
};

// ------------------------------------------------------------------ writer

void write_string(std::string& out, std::string_view s) { util::append_json_string(out, s); }

void write_optional_string(std::string& out, const std::optional<std::string>& s) {
  if (s)
    write_string(out, *s);
  else
    out += "null";
}

}  // namespace

ConfigParse parse_config(std::string_view text) {
  Reader reader(text);
  try {
    // On an error the fields read so far are lost with the reader's Config, and the caller gets
    // full defaults, not a half-filled record.
    return ConfigParse{reader.read_document(), std::nullopt};
  } catch (const ReadError& e) {
    return ConfigParse{default_config(), reader.describe(e)};
  }
}

// Writes the members by hand in a fixed order with a two-space indent. Optional fields without a
// value become null, which the reader takes back as "none". Text values go through write_string
// for escaping; the keys are plain literals and need none.
std::string serialize_config(const Config& cfg) {
  std::string o = "{\n  \"token\": ";
  if (cfg.token) {
    o += "{\n    \"token\": ";
    write_string(o, cfg.token->token);
    o += ",\n    \"kind\": ";
    write_string(o, cfg.token->kind);
    o += ",\n    \"user_id\": ";
    write_string(o, cfg.token->user_id);
    o += ",\n    \"supa_refresh\": ";
    write_optional_string(o, cfg.token->supa_refresh);
    o += "\n  }";
  } else {
    o += "null";
  }
  o += ",\n  \"law_confirmed\": ";
  o += cfg.law_confirmed ? "true" : "false";
  o += ",\n  \"nickname\": ";
  write_optional_string(o, cfg.nickname);
  o += ",\n  \"level\": ";
  write_optional_string(o, cfg.level);
  o += ",\n  \"server\": ";
  write_string(o, cfg.server);
  o += ",\n  \"custom_http\": ";
  write_string(o, cfg.custom_http);
  o += ",\n  \"feedback_toasts\": ";
  o += cfg.feedback_toasts ? "true" : "false";
  o += ",\n  \"table_seats\": ";
  o += std::to_string(cfg.table_seats);
  o += ",\n  \"auto_continue\": ";
  o += cfg.auto_continue ? "true" : "false";
  o += ",\n  \"last_rating_seen\": ";
  // JSON has no NaN or infinity; they are written as null.
  if (cfg.last_rating_seen && std::isfinite(*cfg.last_rating_seen))
    o += util::format_json_number(*cfg.last_rating_seen);
  else
    o += "null";
  o += ",\n  \"last_rating_user_id\": ";
  write_optional_string(o, cfg.last_rating_user_id);
  o += "\n}";
  return o;
}

// A missing, unreadable or non-UTF-8 file gives the defaults without a word; a parse error is
// logged as well. The file is left as it is until the next save replaces it.
Config load_config_file(const std::filesystem::path& file) {
  std::optional<std::string> text = util::read_file(file);
  // UTF-8 is checked here because the Reader copies the bytes of strings without looking at them.
  if (!text || !util::is_valid_utf8(*text)) return default_config();
  ConfigParse parsed = parse_config(*text);
  if (parsed.error) {
    // The message can quote a number or a boolean from the file, but no string, so the login stays
    // out of the log.
    util::log_line(util::fill("[config] 解析失败({}),使用默认配置", *parsed.error));
    return default_config();
  }
  return parsed.config;
}

bool save_config_file(const std::filesystem::path& file, const Config& cfg) {
  std::filesystem::path dir = file.parent_path();
  // A bare file name has no folder to create. Both modes admit the owner alone, because the text
  // holds the login token. The result returned is that of the write, not of this step.
  if (!dir.empty()) util::ensure_dir(dir, 0700);
  return util::write_file_atomic(file, serialize_config(cfg), 0600);
}

Config load_config() { return load_config_file(config_path()); }
void save_config(const Config& cfg) { save_config_file(config_path(), cfg); }

// ------------------------------------------------------------------ addresses

std::string api_base_url(const Config& cfg) {
  // Surrounding white space and trailing slashes go, because session_ws_url appends a path that
  // begins with a slash. A blank custom address falls back to production.
  if (cfg.server == "custom") {
    std::string_view custom = util::trim_white_space(cfg.custom_http);
    if (!custom.empty()) {
      while (!custom.empty() && custom.back() == '/') custom.remove_suffix(1);
      return std::string(custom);
    }
    return VELMOR_PROD_API_URL;
  }
  if (cfg.server == "local") return "http://localhost:8080";
  return VELMOR_PROD_API_URL;
}

std::string web_app_base_url(const Config& cfg) {
  // The custom address applies to the API alone, so a "custom" server still gets the production
  // web pages.
  if (cfg.server == "local") return "http://localhost:8080";
  return VELMOR_PROD_WEB_URL;
}

std::string session_ws_url(const Config& cfg) {
  std::string base = api_base_url(cfg);
  // `b` views `base`, which is why the address is kept in a named string first.
  std::string_view b = base;
  std::string out;
  // Built from the API address, so the socket goes to the same server, and https becomes wss to
  // keep the connection encrypted. 8 and 7 are the lengths of the two prefixes cut off. An address
  // with neither prefix is kept whole.
  if (b.starts_with("https://"))
    out = "wss://" + std::string(b.substr(8));
  else if (b.starts_with("http://"))
    out = "ws://" + std::string(b.substr(7));
  else
    out = base;
  return out + "/ws";
}

}  // namespace config
