#include "app/review/saved_sessions.h"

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
    if (auto s = parse_saved_session_file(std::move(*bytes))) out.push_back(std::move(*s));
  }
  return out;
}

std::optional<fs::path> save_session_file(const fs::path& dir, const game::SavedSession& session) {
  if (!util::ensure_dir(dir)) return std::nullopt;
  fs::path file = dir / ("session-" + std::to_string(session.saved_at) + ".json");
  if (!util::write_file_atomic(file, game::write_saved_session(session))) return std::nullopt;
  return file;
}

}  // namespace app::review
