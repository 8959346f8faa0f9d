/*
 * Locates, lists, loads and writes saved sessions in a folder beside the settings file. Both kinds
 * of scan pull entries through next_entry and differ only in their filter, by name or by
 * extension; drain collects either into a vector. Loading reads and parses each path in turn.
 * Saving creates the folder, derives a name from those already listed there, and then writes the
 * file, in that order.
 */
#include "app/review/saved_sessions.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "config/config.h"
#include "util/file.h"
#include "util/unicode.h"

namespace app::review {

namespace {

// Advances the listing past entries the listing reports as errors; returns the
// next entry's path, or none at the end.
std::optional<fs::path> next_entry(fs::directory_iterator& it) {
  std::error_code ec;
  while (it != fs::directory_iterator()) {
    // The path is copied before the increment, which moves the iterator off this entry. An entry
    // is therefore still returned when the step after it fails.
    fs::path p = it->path();
    it.increment(ec);
    if (ec) it = fs::directory_iterator();  // a failing listing ends here
    return p;
  }
  return std::nullopt;
}

std::optional<std::string> next_name(fs::directory_iterator& it, std::string_view prefix) {
  while (auto p = next_entry(it)) {
    const std::string name = p->filename().native();
    if (!util::is_valid_utf8(name)) continue;
    // The length check comes first: it keeps size() - 5 from wrapping and stops prefix and
    // extension from overlapping. The shortest session name accepted is "session-.json".
    if (name.size() >= prefix.size() + 5 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - 5, 5, ".json") == 0)
      return name;
  }
  return std::nullopt;
}

std::optional<fs::path> next_json(fs::directory_iterator& it) {
  while (auto p = next_entry(it))
    if (p->extension().native() == ".json") return p;
  return std::nullopt;
}

// Runs the listing to its end, so a second scan needs a freshly opened iterator; reusing this one
// yields an empty vector.
template <class T, class F>
std::vector<T> drain(fs::directory_iterator& it, F next) {
  std::vector<T> out;
  while (auto v = next(it)) out.push_back(std::move(*v));
  return out;
}

}  // namespace

std::optional<fs::path> sessions_dir_for(const fs::path& config_file) {
  if (!config_file.has_parent_path()) return std::nullopt;
  return config_file.parent_path() / "sessions";
}

std::optional<fs::path> sessions_dir() { return sessions_dir_for(config::config_path()); }

std::optional<std::string> next_session_file_name(fs::directory_iterator& it) { return next_name(it, "session-"); }
std::optional<std::string> next_hand_file_name(fs::directory_iterator& it) { return next_name(it, "hand-"); }
std::vector<std::string> list_session_file_names(fs::directory_iterator& it) {
  return drain<std::string>(it, next_session_file_name);
}
std::vector<std::string> list_hand_file_names(fs::directory_iterator& it) {
  return drain<std::string>(it, next_hand_file_name);
}

std::optional<fs::path> next_session_json_path(fs::directory_iterator& it) { return next_json(it); }
std::optional<fs::path> next_hand_json_path(fs::directory_iterator& it) { return next_json(it); }
std::vector<fs::path> list_session_json_paths(fs::directory_iterator& it) {
  return drain<fs::path>(it, next_session_json_path);
}
std::vector<fs::path> list_hand_json_paths(fs::directory_iterator& it) {
  return drain<fs::path>(it, next_hand_json_path);
}

std::optional<fs::directory_iterator> open_listing(const fs::path& dir) {
  std::error_code ec;
  // The error_code overload reports a missing or unreadable folder through ec, where the plain
  // constructor would throw.
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  return it;
}

std::optional<game::SavedSession> parse_saved_session_file(std::string bytes) {
  std::string owned = std::move(bytes);  // released on return either way
  return game::read_saved_session(owned);
}

std::vector<game::SavedSession> load_saved_sessions(const std::vector<fs::path>& paths) {
  std::vector<game::SavedSession> out;
  for (const fs::path& p : paths) {
    auto bytes = util::read_file(p);
    if (!bytes) continue;
    // Skipped files leave no placeholder, so positions in the result need not match positions in
    // paths.
    if (auto s = parse_saved_session_file(std::move(*bytes))) out.push_back(std::move(*s));
  }
  return out;
}

std::string session_file_name(uint64_t saved_at, uint32_t n) {
  const std::string stem = "session-" + std::to_string(saved_at);
  // The unsuffixed name also sorts first within its second, because '.' comes before '_' in byte
  // order.
  if (n == 0) return stem + ".json";
  // Six digits: names of one second sort in the order they were taken.
  char suffix[16];
  // %06u sets a minimum width, not a maximum; the buffer has room for '_', the ten digits of the
  // largest 32-bit value and the terminator.
  std::snprintf(suffix, sizeof suffix, "_%06u", static_cast<unsigned>(n));
  return stem + suffix + ".json";
}

std::optional<std::string> free_session_file_name(const fs::path& dir, uint64_t saved_at) {
  auto listing = open_listing(dir);
  if (!listing) return std::nullopt;
  const std::vector<std::string> names = list_session_file_names(*listing);
  // After the greatest name this second already took: a gap the prune left
  // among the smallest names is never filled.
  const std::string stem = "session-" + std::to_string(saved_at);
  // n is the suffix to use next, and 0 means the plain name is free. With "session-100.json" and
  // "session-100_000004.json" present it ends at 5, giving "session-100_000005.json".
  uint32_t n = 0;
  for (const std::string& name : names) {
    if (name == session_file_name(saved_at, 0)) n = std::max<uint32_t>(n, 1);
    // stem, '_', six digits, ".json"
    if (name.size() != stem.size() + 12 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '_') continue;
    const std::string_view digits = std::string_view(name).substr(stem.size() + 1, 6);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (name.compare(stem.size() + 7, 5, ".json") != 0) continue;
    // The checks above leave exactly six digits, so stoul cannot throw. The largest, 999999, makes
    // n 1000000, which the limit after the loop turns into none.
    n = std::max<uint32_t>(n, static_cast<uint32_t>(std::stoul(std::string(digits))) + 1);
  }
  if (n > kMaxSessionFileSuffix) return std::nullopt;
  return session_file_name(saved_at, n);
}

std::optional<fs::path> save_session_file(const fs::path& dir, const game::SavedSession& session) {
  // The folder must exist before a name is sought, since free_session_file_name gives none for a
  // folder it cannot list.
  if (!util::ensure_dir(dir)) return std::nullopt;
  const std::optional<std::string> name = free_session_file_name(dir, session.saved_at);
  if (!name) return std::nullopt;
  fs::path file = dir / *name;
  if (!util::write_file_atomic(file, game::write_saved_session(session))) return std::nullopt;
  return file;
}

}  // namespace app::review
