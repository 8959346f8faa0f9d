#pragma once
// Waiting on the API workers and reading which threads this process runs,
// shared by the unit and end-to-end API tests.
#include <dirent.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "api/workers.h"

namespace testsupport {

// The next reply, polled until `limit` has passed.
inline std::optional<api::ApiReply> wait_reply(api::ReplyReceiver& rx,
                                               std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (auto r = rx.try_recv()) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

// The names of this process's threads.
inline std::set<std::string> thread_names() {
  std::set<std::string> names;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string n;
      std::getline(f, n);
      names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

}  // namespace testsupport
