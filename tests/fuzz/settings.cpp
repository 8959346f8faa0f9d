// The settings file: read, written back, read again to the same record.
#include "config/config.h"
#include "fuzz.h"
#include "util/unicode.h"

void fuzz_one(std::string_view input) {
  const config::ConfigParse first = config::parse_config(input);
  if (first.error) {
    FUZZ_CHECK(first.config == config::default_config());
    return;
  }
  (void)config::api_base_url(first.config);
  (void)config::web_app_base_url(first.config);
  (void)config::session_ws_url(first.config);
  // The file is read only when it is valid UTF-8.
  if (!util::is_valid_utf8(input)) return;
  const std::string written = config::serialize_config(first.config);
  const config::ConfigParse again = config::parse_config(written);
  FUZZ_CHECK_SHOW(!again.error, written);
  FUZZ_CHECK_SHOW(again.config == first.config, written);
  FUZZ_CHECK_SHOW(config::serialize_config(again.config) == written, written);
}
