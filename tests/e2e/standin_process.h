#pragma once
// Starts the training-service stand-in (velmor-standin) as a child process on
// a free loopback port for one test, and stops it again at teardown. A
// stand-in that named its port must end with status 0 on SIGTERM; anything
// else (a crash, a sanitizer report at exit) fails the test that started it,
// which then shows the stand-in's standard error.
//
//   e2e::StandinProcess standin;                // --port 0 --test-control --seed 1
//   ASSERT_TRUE(standin.ok()) << standin.error();
//   std::string api = standin.base_url();      // "http://127.0.0.1:PORT"
//   standin.control("http/rules", {{"path", "/api/v1/me"}, {"status", 502}});
//   auto entries = standin.log()["entries"];    // what the stand-in received
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2e {

struct HttpResult {
  int status = 0;              // 0 when the exchange failed
  std::string body;            // as received (not decompressed)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string error;           // transport failure, empty on success
};

struct StandinOptions {
  uint64_t seed = 1;
  bool test_control = true;
  bool quiet = true;                     // no per-request lines on stderr
  std::vector<std::string> extra_args;   // further options, e.g. {"--action-timeout-ms", "800"}
  std::string binary;                    // empty: the stand-in built with the tests
};

class StandinProcess {
 public:
  StandinProcess();
  explicit StandinProcess(StandinOptions options);
  ~StandinProcess();
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  // True once the stand-in printed its port; error() says why not.
  bool ok() const { return port_ != 0; }
  const std::string& error() const { return error_; }
  uint16_t port() const { return port_; }
  std::string base_url() const;   // "http://127.0.0.1:PORT"
  std::string ws_url() const;     // "ws://127.0.0.1:PORT/ws"
  pid_t pid() const { return pid_; }

  // One blocking HTTP/1.1 exchange with the stand-in (10 s limit).
  HttpResult request(const std::string& method, const std::string& target, const std::string& body = {},
                     const std::vector<std::pair<std::string, std::string>>& headers = {}) const;
  // POST /__test/<path> with a JSON body; the reply parsed (null when the call failed).
  nlohmann::json control(const std::string& path, const nlohmann::json& body = nlohmann::json::object()) const;
  // The stand-in's record of requests and frames received from entry `since` on:
  // {"entries": [...], "next": N}.
  nlohmann::json log(uint64_t since = 0) const;

  // Stops the stand-in (SIGTERM, then SIGKILL) and reaps it, checking how it
  // ended; also done by the destructor.
  void stop();
  // What the stand-in wrote to its standard error so far.
  std::string standard_error() const;

 private:
  void start(const StandinOptions& options);

  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string error_;
  int stderr_fd_ = -1;  // an in-memory file the stand-in's standard error goes to
};

}  // namespace e2e
