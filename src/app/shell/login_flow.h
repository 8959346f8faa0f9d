#pragma once
// The login steps that touch the application: starting the browser login and
// the name shown to the signed-in player.
#include <string>

#include "api/login.h"

namespace app {
struct AppState;
}

namespace app::shell {

// Opens the web application with a new nonce, stores the nonce for the frame
// loop's poll and opens the wait dialog. Without a nonce: a red toast, nothing else.
void start_browser_login(AppState& app);

// The name from the nickname setting and the held profile (api::resolve_display_name).
std::string resolve_display_name(const AppState& app, const api::MeProfile* me);

}  // namespace app::shell
