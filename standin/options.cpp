/*
 * Turns the argument list into an Options value or a text that says why it could not. Arguments
 * are read left to right, and the first bad one ends the parse with its message. Options that take
 * a value consume the following argument through one shared lambda, and numbers also pass through
 * a strict decimal parser. A rule that spans two options is checked after the loop, once both are
 * known.
 */
#include "options.h"

#include <charconv>
#include <string_view>

namespace standin {

namespace {

// Accepts a whole decimal number only: from_chars takes no leading space or sign, reports overflow
// through ec, and p must reach the end. So "8080" passes, while "80x", "-1" and "" are refused.
bool parse_u64(std::string_view s, uint64_t& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::string usage_text() {
  return "usage: velmor-standin [--port N] [--seed N] [--test-control] [--log FILE] [--quiet]\n"
         "                      [--action-timeout-ms N] [--auth-key KEY] [--no-gzip] [--no-ipv6]\n"
         "                      [--latest-version V] [--min-version V] [--download-url URL]\n"
         "                      [--maintenance] [--announcement TEXT]\n"
         "                      [--drill-variant scene|legal_only|none] [--faults JSON]\n"
         "                      [--guest-nickname TEXT]\n";
}

std::variant<Options, std::string> parse_options(int argc, const char* const* argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Captures i by reference and moves it on, so the loop does not read the value again as an
    // option. The next argument is taken whatever it looks like; false means that the list has
    // ended.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    uint64_t n = 0;
    if (a == "--port") {
      // The range is tested on the 64-bit number before the cast to int, so 65536 is refused
      // rather than narrowed. 0 passes and later means a free port.
      if (!value(v) || !parse_u64(v, n) || n > 65535) return std::string("--port needs 0 to 65535");
      o.port = static_cast<int>(n);
    } else if (a == "--seed") {
      if (!value(v) || !parse_u64(v, n)) return std::string("--seed needs an unsigned number");
      o.seed = n;
    } else if (a == "--test-control") {
      o.test_control = true;
    } else if (a == "--log") {
      if (!value(o.log_path)) return std::string("--log needs a file");
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--action-timeout-ms") {
      if (!value(v) || !parse_u64(v, n) || n == 0) return std::string("--action-timeout-ms needs a positive number");
      o.action_timeout_ms = n;
    } else if (a == "--auth-key") {
      if (!value(o.auth_key)) return std::string("--auth-key needs a key");
    } else if (a == "--no-gzip") {
      o.gzip = false;
    } else if (a == "--no-ipv6") {
      o.ipv6 = false;
    } else if (a == "--latest-version") {
      if (!value(o.latest_version)) return std::string("--latest-version needs a version");
    } else if (a == "--min-version") {
      if (!value(o.min_version)) return std::string("--min-version needs a version");
    } else if (a == "--download-url") {
      if (!value(o.download_url)) return std::string("--download-url needs an address");
    } else if (a == "--maintenance") {
      o.maintenance = true;
    } else if (a == "--announcement") {
      if (!value(o.announcement)) return std::string("--announcement needs a text");
    } else if (a == "--drill-variant") {
      if (!value(o.drill_variant) ||
          (o.drill_variant != "scene" && o.drill_variant != "legal_only" && o.drill_variant != "none"))
        return std::string("--drill-variant needs scene, legal_only or none");
    } else if (a == "--faults") {
      if (!value(o.faults_json)) return std::string("--faults needs a JSON object");
    } else if (a == "--guest-nickname") {
      // size() counts bytes, not characters: a Chinese character usually takes three in UTF-8, so
      // 64 bytes hold 21 of them.
      if (!value(o.guest_nickname) || o.guest_nickname.empty() || o.guest_nickname.size() > 64)
        return std::string("--guest-nickname needs a text of 1 to 64 bytes");
    } else if (a == "--help" || a == "-h") {
      // Returns at once, so arguments after --help are not looked at, but a bad one before it is
      // reported first.
      return std::string("help");
    } else {
      return "unknown option " + std::string(a);
    }
  }
  // Checked after the loop so that --faults may stand before or after --test-control.
  if (!o.faults_json.empty() && !o.test_control) return std::string("--faults needs --test-control");
  return o;
}

}  // namespace standin
