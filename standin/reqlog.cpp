/*
 * Stamps each entry with a running number and times, then sends it to up to three places: a file,
 * one short line on stderr, and a bounded queue in memory. Readers page through the queue by
 * number, so numbers go on rising when old entries are dropped or the queue is cleared.
 */
#include "reqlog.h"

#include <iostream>

#include "util.h"

namespace standin {

namespace {
constexpr size_t kMaxEntries = 100000;
}

RequestLog::RequestLog(const std::string& path, bool keep_in_memory, bool echo_to_stderr)
    : keep_(keep_in_memory), echo_(echo_to_stderr) {
  if (!path.empty()) {
    // Append mode keeps earlier runs. If opening fails, file_ stays null and logging goes on
    // without the file.
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) std::cerr << "[standin] cannot open log file " << path << "\n";
  }
}

RequestLog::~RequestLog() {
  if (file_) std::fclose(file_);
}

void RequestLog::add(nlohmann::json entry) {
  entry["n"] = next_++;
  entry["t_ms"] = uptime_ms();
  entry["unix_ms"] = unix_ms();
  if (file_) {
    // Request bodies may hold bytes that are not UTF-8; with the default handler dump() would
    // throw, here they are replaced.
    const std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }
  if (echo_) {
    // One short line without bodies: tokens and login data stay out of stderr.
    std::string line = "[standin] " + entry.value("kind", std::string());
    if (entry.contains("method")) line += " " + entry["method"].get<std::string>();
    if (entry.contains("path")) line += " " + entry["path"].get<std::string>();
    if (entry.contains("bearer")) line += entry["bearer"].get<bool>() ? " bearer=yes" : " bearer=no";
    if (entry.contains("type")) line += " t=" + entry["type"].get<std::string>();
    if (entry.contains("conn")) line += " conn=" + std::to_string(entry["conn"].get<uint64_t>());
    line += "\n";
    std::cerr << line << std::flush;
  }
  if (keep_) {
    entries_.push_back(std::move(entry));
    if (entries_.size() > kMaxEntries) entries_.pop_front();
  }
}

nlohmann::json RequestLog::since(uint64_t n) const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries_)
    if (e["n"].get<uint64_t>() >= n) list.push_back(e);
  // Passing "next" as the following n returns only newer entries.
  return {{"entries", std::move(list)}, {"next", next_}};
}

void RequestLog::clear() { entries_.clear(); }

}  // namespace standin
