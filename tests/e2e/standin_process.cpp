#include "e2e/standin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace e2e {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// A sanitizer's report in a text: UndefinedBehaviorSanitizer's reports of a
// GCC build go to standard error whatever log_path says.
bool holds_sanitizer_report(const std::string& text) {
  return text.find("Sanitizer:") != std::string::npos || text.find(" runtime error: ") != std::string::npos;
}

// Keeps the end of a long text: with most = 2000, a text of 2500 bytes loses its first 500 and
// gains a leading "..." line.
std::string tail_of(const std::string& text, size_t most = 8000) {
  return text.size() <= most ? text : "...\n" + text.substr(text.size() - most);
}

}  // namespace

StandinProcess::StandinProcess() : StandinProcess(StandinOptions{}) {}

StandinProcess::StandinProcess(StandinOptions options) { start(options); }

StandinProcess::~StandinProcess() {
  // stop() must run before the descriptor is closed, because it reads the child's standard error
  // through it.
  stop();
  if (stderr_fd_ >= 0) close(stderr_fd_);
}

std::string StandinProcess::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string StandinProcess::ws_url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/ws"; }

void StandinProcess::start(const StandinOptions& o) {
  std::string binary = o.binary;
#ifdef VELMOR_STANDIN_BIN
  // The compiled-in path is only a fallback; a path given in the options wins.
  if (binary.empty()) binary = VELMOR_STANDIN_BIN;
#endif
  if (binary.empty()) {
    error_ = "no stand-in binary";
    return;
  }
  std::vector<std::string> args = {binary, "--port", "0", "--seed", std::to_string(o.seed)};
  if (o.test_control) args.push_back("--test-control");
  if (o.quiet) args.push_back("--quiet");
  args.insert(args.end(), o.extra_args.begin(), o.extra_args.end());

  // A memory file needs no reader, so a child that writes a lot cannot block on it as it could on
  // a full pipe.
  stderr_fd_ = memfd_create("standin-stderr", MFD_CLOEXEC);
  if (stderr_fd_ < 0) {
    error_ = std::string("memfd_create: ") + std::strerror(errno);
    return;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  std::vector<char*> argv;
  // These pointers refer into the strings of args, so args must not change between here and execv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid_ == 0) {
    // Child: the stand-in dies with the test process.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent
    // pid reveals that case.
    if (getppid() != parent) _exit(127);
    // dup2 clears close-on-exec on the copies, so these two survive execv while the original
    // descriptors are closed by it.
    dup2(fds[1], STDOUT_FILENO);
    dup2(stderr_fd_, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held this write end, read() would never report end of file for a child that
  // died early.
  close(fds[1]);

  // Wait (at most 10 s) for the line naming the port.
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const std::string key = "VELMOR_STANDIN_PORT=";
  while (port_ == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error_ = "the stand-in did not name its port within 10 s";
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the fixed deadline decides
    // whether to go on.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) {
      error_ = "the stand-in exited before naming its port";
      break;
    }
    out.append(buf, static_cast<size_t>(n));
    const size_t at = out.find(key);
    const size_t nl = at == std::string::npos ? at : out.find('\n', at);
    // The number is taken only once its newline has arrived, since a read may cut it in half. For
    // "VELMOR_STANDIN_PORT=40123\n" at offset 0, the key has 20 characters and nl is 25, which
    // leaves 5 digits.
    if (nl != std::string::npos) port_ = static_cast<uint16_t>(std::stoi(out.substr(at + key.size(), nl - at - key.size())));
  }
  close(fds[0]);
  if (port_ == 0) {
    // Ending the child first means that its standard error is complete when it is added to error_.
    stop();
    const std::string err = standard_error();
    if (!err.empty()) error_ += "; its standard error:\n" + tail_of(err, 2000);
  }
}

void StandinProcess::stop() {
  // Makes repeated calls harmless: pid_ is -1 after a stop or a failed fork, and kill(-1) would
  // signal every process it may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  bool hung = false;
  // The sanitizer build checks for leaks at exit, which takes a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // waitpid gives 0 while the child still runs; WNOHANG keeps the loop able to check its deadline.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      hung = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;

  // One that never named its port may have refused its options (the test
  // looks at ok()); one that ran must end cleanly.
  const std::string err = standard_error();
  std::string fault;
  if (hung) {
    fault = "did not end within 20 s of SIGTERM";
  } else if (WIFSIGNALED(status)) {
    fault = "was ended by signal " + std::to_string(WTERMSIG(status));
  } else if (port_ != 0 && WEXITSTATUS(status) != 0) {
    fault = "ended with status " + std::to_string(WEXITSTATUS(status)) + " on SIGTERM";
  } else if (holds_sanitizer_report(err)) {
    fault = "reported a fault";
  }
  if (!fault.empty()) {
    // ADD_FAILURE records the failure without throwing or returning, so this also works when
    // called from the destructor.
    ADD_FAILURE() << "the stand-in " << fault << "; its standard error:\n" << tail_of(err);
  } else if (::testing::Test::HasFailure() && !err.empty()) {
    std::cerr << "--- the stand-in's standard error:\n" << tail_of(err) << "\n";
  }
}

std::string StandinProcess::standard_error() const {
  std::string out;
  if (stderr_fd_ < 0) return out;
  char buf[4096];
  for (off_t at = 0;;) {
    // The child's descriptor shares its file offset with this one. pread leaves that offset alone,
    // whereas read would move the place of the child's next write.
    const ssize_t n = pread(stderr_fd_, buf, sizeof buf, at);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return out;
}

// Opens a new connection for each call and blocks until the answer or an error. An HTTP error
// status such as 404 still counts as an answer; result.error is set only when the exchange itself
// fails.
HttpResult StandinProcess::request(const std::string& method, const std::string& target, const std::string& body,
                                   const std::vector<std::pair<std::string, std::string>>& headers) const {
  HttpResult result;
  asio::io_context io;
  beast::tcp_stream stream(io);
  http::request<http::string_body> req;
  req.method_string(method);
  req.target(target);
  req.version(11);
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
  for (const auto& [k, v] : headers) req.set(k, v);
  req.body() = body;
  // Derives Content-Length from the body, so it has to follow the body assignment.
  req.prepare_payload();
  beast::flat_buffer buf;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 << 20);
  beast::error_code failure;
  bool done = false;
  // Asynchronous steps under one 10 s limit (blocking calls would ignore it).
  stream.expires_after(std::chrono::seconds(10));
  stream.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), [&](beast::error_code ec) {
    if (ec) {
      failure = ec;
      return;
    }
    http::async_write(stream, req, [&](beast::error_code ec, size_t) {
      if (ec) {
        failure = ec;
        return;
      }
      http::async_read(stream, buf, parser, [&](beast::error_code ec, size_t) {
        failure = ec;
        done = !ec;
      });
    });
  });
  // Returns once the chain of handlers has ended, so the locals they capture by reference outlive
  // them.
  io.run();
  if (!done) {
    result.error = failure ? failure.message() : "no answer";
    return result;
  }
  auto res = parser.release();
  result.status = static_cast<int>(res.result_int());
  result.body = res.body();
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (auto& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Names are stored in lower case, so look up "content-type"; of repeated headers the last
    // value remains.
    result.headers[name] = std::string(f.value());
  }
  beast::error_code ec;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  return result;
}

// Parses the answer whatever its HTTP status. No answer gives null, while a body that is not JSON
// gives a discarded value, which is_null() does not catch.
nlohmann::json StandinProcess::control(const std::string& path, const nlohmann::json& body) const {
  const HttpResult r = request("POST", "/__test/" + path, body.dump(), {{"Content-Type", "application/json"}});
  if (r.status == 0) return nullptr;
  return nlohmann::json::parse(r.body, nullptr, false);
}

nlohmann::json StandinProcess::log(uint64_t since) const {
  const HttpResult r = request("GET", "/__test/log?since=" + std::to_string(since));
  // Stricter than control(): any status but 200 gives null.
  if (r.status != 200) return nullptr;
  return nlohmann::json::parse(r.body, nullptr, false);
}

}  // namespace e2e
