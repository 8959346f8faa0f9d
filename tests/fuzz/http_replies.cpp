// What the HTTP layer reads of a reply besides the service's JSON records.
// The first byte chooses the reader (its value modulo 4), the rest is the text:
//   0 an error reply's body, as the diagnostic line is made of it (the status
//     is 400 plus the first byte divided by 4);
//   1 a service text through the sanitiser;
//   2 the hosted authentication service's refresh-grant reply;
//   3 the download's Content-Length value (and its Content-Type check).
#include <string>

#include "api/http_client.h"
#include "api/login.h"
#include "app/shell/self_update.h"
#include "fuzz.h"
#include "util/json.h"
#include "util/unicode.h"

namespace {

// Nothing that can forge or break a diagnostic line: valid UTF-8 without
// C0, DEL, C1 or the line and paragraph separators.
bool safe_for_a_line(std::string_view text) {
  if (!util::is_valid_utf8(text)) return false;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = util::decode_utf8(text, i);
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029) return false;
  }
  return true;
}

void error_body(long status, std::string_view body) {
  const std::string line = api::format_http_error(api::StatusFailure{status, std::string(body)});
  FUZZ_CHECK_SHOW(safe_for_a_line(line), line);
  const std::string plain = "http " + std::to_string(status);
  const std::string tail = " (http " + std::to_string(status) + ")";
  FUZZ_CHECK_SHOW(line == plain || line.ends_with(tail), line);
}

void service_text(std::string_view text) {
  const std::string clean = api::sanitize_service_text(text);
  FUZZ_CHECK_SHOW(safe_for_a_line(clean), clean);
  if (safe_for_a_line(text)) FUZZ_CHECK_SHOW(clean == text, clean);
  FUZZ_CHECK_SHOW(api::sanitize_service_text(clean) == clean, clean);
}

void refresh_grant(std::string_view body) {
  const util::JsonParsed parsed = util::parse_json(body);
  if (!parsed.ok()) return;
  const std::string spent = "rt-spent";
  const api::RefreshGrant grant = api::read_refresh_grant(parsed.value, spent);
  FUZZ_CHECK(!grant.keep.empty());
  const std::optional<std::string> next = util::get_string(parsed.value, "refresh_token");
  FUZZ_CHECK(grant.keep == (next && !next->empty() ? *next : spent));
  FUZZ_CHECK(grant.access_token == util::get_string(parsed.value, "access_token"));
}

void declared_size(std::string_view value) {
  namespace shell = app::shell;
  (void)shell::is_page_content_type(value);
  const std::optional<uint64_t> size = shell::parse_declared_size(value);
  if (!size) return;
  // The same number written plainly, without the sign and leading zeros.
  std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  FUZZ_CHECK_SHOW(std::to_string(*size) == digits, std::string(value));
  FUZZ_CHECK(shell::declared_size_acceptable(*size) ==
             (*size >= shell::kMinInstallerBytes && *size <= shell::kMaxInstallerBytes));
}

}  // namespace

void fuzz_one(std::string_view input) {
  if (input.empty()) return;
  const auto choice = static_cast<unsigned char>(input[0]);
  const std::string_view text = input.substr(1);
  switch (choice % 4) {
    case 0: error_body(400 + choice / 4, text); break;
    case 1: service_text(text); break;
    case 2: refresh_grant(text); break;
    default: declared_size(text); break;
  }
}
