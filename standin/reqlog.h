#pragma once
// Record of everything the stand-in receives: HTTP requests, web-socket
// frames, connections. Tests read it through GET /__test/log; --log FILE
// writes it as JSON lines as well.
#include <cstdio>
#include <deque>
#include <string>

#include <nlohmann/json.hpp>

namespace standin {

class RequestLog {
 public:
  RequestLog(const std::string& path, bool keep_in_memory, bool echo_to_stderr);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Adds "n" (running number), "t_ms" (since start) and "unix_ms" to the entry.
  void add(nlohmann::json entry);
  // Entries whose number is n or more, and the next number.
  nlohmann::json since(uint64_t n) const;
  void clear();

 private:
  std::FILE* file_ = nullptr;
  bool keep_;
  bool echo_;
  uint64_t next_ = 0;
  std::deque<nlohmann::json> entries_;
};

}  // namespace standin
