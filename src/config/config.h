#pragma once
// The settings file (config.json) and the service addresses derived from it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// The saved login of the training service.
struct TokenSave {
  std::string token;
  std::string kind;     // "guest" or "supabase"
  std::string user_id;
  std::optional<std::string> supa_refresh;

  bool operator==(const TokenSave&) const = default;
};

// Keys are written in this order.
struct Config {
  std::optional<TokenSave> token;
  bool law_confirmed = false;
  std::optional<std::string> nickname;
  std::optional<std::string> level;  // "new", "some" or "reg"
  std::string server = "prod";       // "prod", "local" or "custom"
  std::string custom_http;
  bool feedback_toasts = true;
  std::uint8_t table_seats = 6;
  bool auto_continue = false;
  std::optional<double> last_rating_seen;
  // The player the last rating was seen for (the login's user id); an older
  // file without it leaves the rating without one.
  std::optional<std::string> last_rating_user_id;

  bool operator==(const Config&) const = default;
};

// The last rating seen, when it was seen for the stored login's player: a
// rating of no known player, or a login without a user id, gives none.
std::optional<double> own_last_rating(const Config& cfg);
// Remembers `rating` as the last one seen for the stored login's player.
void remember_rating(Config& cfg, double rating);

Config default_config();
std::string default_server();  // "prod"

// Settings folder (see platform::settings_dir) joined with "config.json".
std::filesystem::path config_path();
inline constexpr std::string_view kConfigFileName = "config.json";

// Result of reading the file's text: the settings, or the reader's error text
// ("<message> at line L column C").
struct ConfigParse {
  Config config;
  std::optional<std::string> error;
};
ConfigParse parse_config(std::string_view text);
// Pretty JSON, two-space indent, keys in declared order, absent values as
// null, no line break after the final brace.
std::string serialize_config(const Config& cfg);

// Reads `file`: defaults when it cannot be read or is not valid UTF-8 (no
// message); defaults and the "[config]" line when it does not parse.
Config load_config_file(const std::filesystem::path& file);
// Writes `file` whole (temporary file, then rename), folder created 0700 and
// the file 0600 (it holds the login). Failures are ignored; returns whether
// the file was written.
bool save_config_file(const std::filesystem::path& file, const Config& cfg);

// The same on config_path().
Config load_config();
void save_config(const Config& cfg);

// Service addresses, no trailing slash.
std::string api_base_url(const Config& cfg);
std::string web_app_base_url(const Config& cfg);
std::string session_ws_url(const Config& cfg);

}  // namespace config
