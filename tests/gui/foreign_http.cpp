// A plain HTTP server that is not ours, for the tests of `make run` with the
// port held by another program. It listens on 127.0.0.1 and ::1 at one port,
// answers every request with 404, and appends one line per connection (and
// the request line it read) to the log file, so a test can tell that nothing
// of ours ever reached it.
// Usage: velmor-foreign-http LOG_FILE [PORT]   (prints "PORT=<n>" once listening;
// a free port when none is given; exits with status 3 when PORT is taken)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int listen_on(int family, uint16_t port) {
  const int fd = socket(family, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  int rc = -1;
  if (family == AF_INET) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr = in6addr_loopback;
    rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t bound_port(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: velmor-foreign-http LOG_FILE [PORT]\n");
    return 2;
  }
  const unsigned long wanted = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
  if (wanted > 65535) return 2;
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTERM, [](int) { _exit(0); });  // a test's usual end
  FILE* log = std::fopen(argv[1], "a");
  if (!log) return 1;
  std::vector<int> listeners;
  const int v4 = listen_on(AF_INET, static_cast<uint16_t>(wanted));
  if (v4 < 0) return wanted != 0 ? 3 : 1;
  listeners.push_back(v4);
  const uint16_t port = bound_port(v4);
  if (const int v6 = listen_on(AF_INET6, port); v6 >= 0) listeners.push_back(v6);
  std::printf("PORT=%u\n", static_cast<unsigned>(port));
  std::fflush(stdout);

  std::vector<pollfd> fds;
  for (int fd : listeners) fds.push_back({fd, POLLIN, 0});
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (const auto& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      const int c = accept(p.fd, nullptr, nullptr);
      if (c < 0) continue;
      std::fprintf(log, "connection\n");
      std::fflush(log);
      // The request line at most; the reply ends the connection either way.
      pollfd in{c, POLLIN, 0};
      char buf[1024];
      if (poll(&in, 1, 2000) > 0) {
        const ssize_t n = read(c, buf, sizeof buf - 1);
        if (n > 0) {
          buf[n] = '\0';
          const char* eol = std::strpbrk(buf, "\r\n");
          std::fprintf(log, "request %.*s\n", static_cast<int>(eol ? eol - buf : n), buf);
          std::fflush(log);
        }
      }
      static const char kReply[] =
          "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!write(c, kReply, sizeof kReply - 1);
      close(c);
    }
  }
}
