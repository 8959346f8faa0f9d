#pragma once
// Fault injection, in force only when the stand-in runs with --test-control.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {

// A scripted HTTP answer for matching requests.
struct HttpRule {
  std::string path;            // matches the request path, or the whole target with its query
  std::string method;          // empty: any method
  int64_t times = -1;          // answers left; -1: until cleared
  std::optional<int> status;   // the status of the scripted answer (200 when only a body is given)
  std::optional<std::string> body;
  std::string content_type;
  bool gzip = false;           // gzip the body whatever the request accepts
  int redirects = 0;           // answer with a chain of this many redirects back to the path
  int redirect_status = 302;
  int64_t delay_ms = 0;        // answer (scripted or normal) after this delay
  bool stall = false;          // never answer
  bool close = false;          // close the connection without answering
};

struct Faults {
  std::vector<HttpRule> http_rules;
  int64_t reset_next = 0;          // web-socket upgrades to drop right after the TCP accept
  bool stall_upgrade = false;      // read the upgrade request and never answer it
  int64_t drop_after_frames = -1;  // close a web socket abruptly after it has sent this many frames
  bool mute = false;               // send nothing on web sockets
  int64_t frame_delay_ms = 0;      // delay of every frame sent on a web socket
  std::optional<nlohmann::json> start_error;   // error answered to start_match/start_drill
  std::optional<nlohmann::json> resume_error;  // error answered to resume
  std::string drill_variant;       // overrides --drill-variant when not empty
  std::string drop_on_type;        // the next client frame of this type is eaten unread; empty: none
  std::string drop_before_type;    // the next frame of this type that the service sends drops its web socket instead; empty: none
  bool keep_grades = false;        // a resume sends no grade again, as a service that never resends one
  bool resend_grades = false;      // a resume sends every grade again, as a service that cannot tell which arrived
  bool auth_omit_refresh_token = false;
  bool auth_omit_access_token = false;
};

// Reads a rule; an error text when the JSON does not fit.
std::optional<std::string> read_http_rule(const nlohmann::json& j, HttpRule& out);
// Merges the members present in j into the faults; an error text when one does not fit.
std::optional<std::string> merge_faults(const nlohmann::json& j, Faults& f);
nlohmann::json faults_to_json(const Faults& f);

}  // namespace standin
