/*
 * Gives tests a real TCP server, with helpers that build plain and gzip replies. The Server
 * constructor binds a port and starts an accept thread, which hands each connection to a thread of
 * its own. That thread parses the request, records it, calls the handler and sends the returned
 * bytes. One mutex guards the recorded requests, the thread list and the release flag, while
 * handlers run outside it and may overlap.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the REST client: each
// connection gets one request and one reply written by the test's handler.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

struct Request {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool has(const std::string& name) const { return headers.count(name) != 0; }
  // Gives the empty text for a missing header, so has() is needed to tell that from an empty
  // value. Both look up names as given, which must therefore be in lower case.
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// Raw reply bytes; an empty text closes the connection without a reply.
using Handler = std::function<std::string(const Request&)>;

// Each line in extra_headers must bring its own line break, since the blank line that ends the
// head follows directly. An empty body gets no Content-Type.
inline std::string reply(int status, const std::string& body, const std::string& extra_headers = "",
                         const std::string& content_type = "application/json") {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  if (!body.empty()) out += "Content-Type: " + content_type + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra_headers + "\r\n";
  return out + body;
}

inline uint32_t crc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    // The subtraction yields all ones when the low bit is set and zero otherwise, so the constant
    // is mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// gzip member holding `s` in stored (uncompressed) deflate blocks.
inline std::string gzip_stored(const std::string& s) {
  // The length is given explicitly because the header contains zero bytes, at which a plain C
  // string would end.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  size_t pos = 0;
  // Runs at least once, so empty input still gets the final block that deflate requires. A stored
  // block's length field has 16 bits: 100000 bytes become blocks of 65535 and 34465.
  do {
    const size_t n = std::min<size_t>(65535, s.size() - pos);
    const bool last = pos + n == s.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<char>(n & 0xff));
    out.push_back(static_cast<char>(n >> 8));
    // The length is followed by its bitwise complement, low byte first in both.
    out.push_back(static_cast<char>(~n & 0xff));
    out.push_back(static_cast<char>((~n >> 8) & 0xff));
    out.append(s, pos, n);
    pos += n;
  } while (pos < s.size());
  auto le32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  // The gzip trailer: checksum, then uncompressed size, each as four bytes with the lowest first.
  le32(crc32(s));
  le32(static_cast<uint32_t>(s.size()));
  return out;
}

class Server {
 public:
  explicit Server(Handler h) : handler_(std::move(h)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below. The socket
    // listens before the constructor returns, so a client can connect at once.
    a.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }
  ~Server() {
    // The order matters. The flag and release() free waiting handlers; joining the accept thread
    // next ensures that no connection is added any more; then the connection threads are joined.
    // The listening socket is closed last, as the accept loop polls it.
    stop_ = true;
    release();
    accept_thread_.join();
    std::vector<std::thread> conns;
    {
      std::lock_guard lk(mu_);
      // Moved out under the lock and joined without it, because a connection thread still needs
      // the mutex to record its request.
      conns.swap(conns_);
    }
    for (auto& t : conns) t.join();
    ::close(fd_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> requests() const {
    std::lock_guard lk(mu_);
    return seen_;
  }
  size_t request_count() const {
    std::lock_guard lk(mu_);
    return seen_.size();
  }
  // Handlers may block on this until the test lets them go (or the server ends).
  void hold_until_released(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    // Once released, the server stays released and later calls return at once. Reaching the limit
    // also lets the handler go on.
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, limit, [this] { return released_ || stop_; });
  }
  void release() {
    {
      std::lock_guard lk(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }
  bool wait_for_requests(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(15)) const {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (request_count() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, for a request that came in during the final sleep.
    return request_count() >= n;
  }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit brings the loop back to check stop_ even when nobody connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard lk(mu_);
      conns_.emplace_back([this, c] { serve(c); });
    }
  }

  static bool read_more(int c, std::string& buf) {
    char tmp[65536];
    // Waits at most 200 times 50 ms, about 10 seconds. False covers a closed connection, an error
    // and running out of time alike.
    for (int tries = 0; tries < 200; ++tries) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
        if (n <= 0) return false;
        buf.append(tmp, static_cast<size_t>(n));
        return true;
      }
    }
    return false;
  }

  void serve(int c) {
    std::string buf;
    size_t head_end;
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos)
      if (!read_more(c, buf)) return finish(c);
    Request r;
    std::string head = buf.substr(0, head_end);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target has 6 - 3 - 1 = 2 characters.
    size_t s1 = first.find(' '), s2 = first.rfind(' ');
    r.method = first.substr(0, s1);
    r.target = first.substr(s1 + 1, s2 - s1 - 1);
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // A repeated header keeps its last value.
        r.headers[name] = value;
      }
      pos = e + 2;
    }
    // The body is measured by Content-Length alone. If the client stops early, the handler gets
    // the part that arrived.
    size_t want = r.has("content-length") ? std::stoul(r.header("content-length")) : 0;
    r.body = buf.substr(head_end + 4);
    while (r.body.size() < want) {
      std::string more;
      if (!read_more(c, more)) break;
      r.body += more;
    }
    {
      std::lock_guard lk(mu_);
      // Recorded before the handler runs, so wait_for_requests can see a request whose handler is
      // still blocked. The lock ends here, as the handler may call back into the server.
      seen_.push_back(r);
    }
    std::string out = handler_(r);
    size_t off = 0;
    while (off < out.size()) {
      // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has hung
      // up into an error return instead of a signal that would end the test program.
      ssize_t n = ::send(c, out.data() + off, out.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    finish(c);
  }
  static void finish(int c) {
    ::shutdown(c, SHUT_WR);
    ::close(c);
  }

  Handler handler_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  std::vector<std::thread> conns_;
  std::vector<Request> seen_;
};

}  // namespace testhttp
