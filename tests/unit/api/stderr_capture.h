#pragma once
// Captures what is written to the standard error stream (fd 2) in a scope.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testhttp {

class StderrCapture {
 public:
  StderrCapture() {
    char name[] = "/tmp/vm-api-stderr-XXXXXX";
    file_ = ::mkstemp(name);
    ::unlink(name);
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(file_, 2);
  }
  ~StderrCapture() {
    restore();
    ::close(file_);
  }
  // Everything written so far.
  std::string text() const {
    std::string out;
    char buf[4096];
    off_t off = 0;
    ssize_t n;
    while ((n = ::pread(file_, buf, sizeof buf, off)) > 0) {
      out.append(buf, static_cast<size_t>(n));
      off += n;
    }
    return out;
  }
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }

 private:
  int file_ = -1;
  int saved_ = -1;
};

}  // namespace testhttp
