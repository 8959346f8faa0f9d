#pragma once
// Saved practice sessions and imported hands next to the settings file:
// the sessions folder, folder scans by name pattern (pruning) and by
// extension (loading), and the saved-session loader. Nothing here reports an
// error: whatever cannot be listed, read or parsed is left out.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/saved_session.h"

namespace app::review {

namespace fs = std::filesystem;

// "sessions" beside the settings file; none when that path has no parent folder.
std::optional<fs::path> sessions_dir_for(const fs::path& config_file);
std::optional<fs::path> sessions_dir();  // for config::config_path()

// Name scans: names starting with "session-" / "hand-" and ending with ".json",
// byte for byte; names that are not valid UTF-8 are skipped.
std::optional<std::string> next_session_file_name(fs::directory_iterator& listing);
std::optional<std::string> next_hand_file_name(fs::directory_iterator& listing);
std::vector<std::string> list_session_file_names(fs::directory_iterator& listing);
std::vector<std::string> list_hand_file_names(fs::directory_iterator& listing);

// Extension scans: every entry whose extension is exactly "json" (a name that
// is only ".json" has none); the entry's kind is not examined.
std::optional<fs::path> next_session_json_path(fs::directory_iterator& listing);
std::optional<fs::path> next_hand_json_path(fs::directory_iterator& listing);
std::vector<fs::path> list_session_json_paths(fs::directory_iterator& listing);
std::vector<fs::path> list_hand_json_paths(fs::directory_iterator& listing);

// Opens the folder's listing; a folder that cannot be opened gives none.
std::optional<fs::directory_iterator> open_listing(const fs::path& dir);

std::optional<game::SavedSession> parse_saved_session_file(std::string bytes);
// In the order of the paths; unreadable or unparsable files are skipped.
std::vector<game::SavedSession> load_saved_sessions(const std::vector<fs::path>& paths);

// "session-{saved_at}.json"; the n-th further name of the same second
// "session-{saved_at}_{n}.json" with n in six digits, so that names sort in
// the order they were taken and every build lists, reads and prunes them.
inline constexpr uint32_t kMaxSessionFileSuffix = 999999;
std::string session_file_name(uint64_t saved_at, uint32_t n);
// The name the next file saved at `saved_at` takes in `dir`: after every
// name of that second already there. None when the folder cannot be listed
// or the second's names are used up.
std::optional<std::string> free_session_file_name(const fs::path& dir, uint64_t saved_at);

// The free name for `saved_at` in `dir` (created first), written whole through
// a temporary "….json.tmp-XXXXXX" that neither scan picks up: no saved session
// replaces another. Returns the path, or none on any failure.
std::optional<fs::path> save_session_file(const fs::path& dir, const game::SavedSession& session);

}  // namespace app::review
