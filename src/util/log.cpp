/*
 * Builds the line and its newline in one buffer and writes it to standard error, going on after a
 * partial or interrupted write and giving up on other errors.
 */
#include "util/log.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace util {
void log_line(std::string_view line) {
  std::string buf;
  buf.reserve(line.size() + 1);
  buf.append(line);
  buf.push_back('\n');
  const char* p = buf.data();
  size_t left = buf.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}
}  // namespace util
