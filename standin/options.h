#pragma once
// Command-line options of velmor-standin.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace standin {

struct Options {
  int port = 8080;                  // 0 picks a free port (printed on stdout)
  bool ipv6 = true;                 // also listen on ::1 when it is available
  std::optional<uint64_t> seed;     // deterministic run; random when not given
  bool test_control = false;        // enables /__test/ and fault injection
  std::string log_path;             // JSON lines of every request and frame received
  bool quiet = false;               // no per-request lines on stderr
  uint64_t action_timeout_ms = 30000;
  std::string auth_key = "standin_local_publishable_key-0123456789abcdef";
  bool gzip = true;                 // gzip replies when the client accepts it
  // Service metadata ("/api/v1/meta").
  std::string latest_version = "0.3.3";
  std::string min_version;          // empty: not sent
  std::string download_url;         // empty: not sent
  bool maintenance = false;
  std::string announcement;         // empty: announcement disabled
  std::string drill_variant = "scene";  // scene | legal_only | none
  std::string faults_json;          // faults in force from the start (needs --test-control)
  std::string guest_nickname;       // empty: new guests have no nickname
};

// The parsed options, or an error text for the usage line.
std::variant<Options, std::string> parse_options(int argc, const char* const* argv);
std::string usage_text();

}  // namespace standin
