#pragma once
// The account page's logic: texts it derives and what its controls change.
#include <string>
#include <string_view>

namespace config {
struct Config;
}

namespace app {
struct AppState;
}

namespace app::shell {

// A login bound to a Google account: a saved login whose kind is exactly "supabase".
bool login_is_google(const config::Config& cfg);

// Ids longer than 18 bytes are cut at the last character boundary at or
// before the 18th byte, and "…" is added.
inline constexpr size_t kShownIdBytes = 18;
std::string shorten_user_id(std::string_view id);

// The decision-toast switch, saved at once.
void set_feedback_toasts(AppState& app, bool on);

// The environment choice: switches only when `server` is not the one in use.
void choose_server(AppState& app, std::string_view server);

// "澜石德扑AI · {system} 原生桌面版 v{version}".
std::string about_version_line();

}  // namespace app::shell
