// The strict JSON layer: every document read is written and read again to
// the same value; every string written by the file writers reads back.
#include "fuzz.h"
#include "util/json.h"
#include "util/unicode.h"

void fuzz_one(std::string_view input) {
  // The writers' string literal: the same text, or U+FFFD for invalid bytes.
  std::string literal;
  util::append_json_string(literal, input);
  const util::JsonParsed quoted = util::parse_json(literal);
  FUZZ_CHECK_SHOW(quoted.ok() && quoted.value.is_string(), literal);
  if (util::is_valid_utf8(input)) FUZZ_CHECK_SHOW(quoted.value.get_ref<const std::string&>() == input, literal);

  const util::JsonParsed strict = util::parse_json(input, util::DupKeys::Error);
  const util::JsonParsed last_wins = util::parse_json(input, util::DupKeys::LastWins);
  if (strict.ok()) FUZZ_CHECK(last_wins.ok() && last_wins.value == strict.value);
  if (!last_wins.ok()) {
    const util::JsonError& e = *last_wins.error;
    FUZZ_CHECK(e.line == 0 || e.column <= input.size() + 1);
    return;
  }
  const util::Json& v = last_wins.value;
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      FUZZ_CHECK(util::has_key(v, key));
      (void)util::get_member(v, key);
      (void)util::get_string(v, key);
      (void)util::get_bool(v, key);
      (void)util::get_u64(v, key);
      (void)util::get_i64(v, key);
      (void)util::get_f64(v, key);
    }
  }
  const std::string written = v.dump();
  const util::JsonParsed again = util::parse_json(written, util::DupKeys::Error);
  FUZZ_CHECK_SHOW(again.ok(), written);
  FUZZ_CHECK_SHOW(again.value == v, written);
}
