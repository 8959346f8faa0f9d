#pragma once
// The reply dispatcher: the one place where a finished REST request reaches
// the application state. Main thread only, one reply at a time in arrival order.
#include <optional>
#include <string>

#include "api/api_reply.h"
#include "app/shell/login_order.h"
#include "config/config.h"

namespace app {
struct AppState;
}

namespace app::shell {

// Clears the operation's pending mark, then stores the reply's data, rewrites
// the saved login, chains follow-up requests, toasts and renews an expired
// login. Never fails: every problem ends in a toast, a line or nothing.
void apply_api_reply(AppState& app, api::ApiReply reply);

// A new login (guest, browser, import, renewal) replaces the stored one and
// the one a guest renewal is replacing; saved at once, it lets what the old
// one was refused go again and asks for the profile. A login of another
// player (another user id, or none to tell by) first forgets all that was
// held for the old one, and the replies still to come for it are dropped.
// `source`: the request it came from (by default one the player made now, an
// import), which the login replies still to come are ordered against.
void store_login(AppState& app, config::TokenSave login, LoginSource source = {});

// Renews the stored login the service refused: a new guest login for a
// guest, a reissue for a hosted login; each at most once a minute.
void renew_refused_login(AppState& app);

// "段位分上升 +12 → 1512 🎉" / "段位分下降 -1 → 1511(复盘今天的决策)" for a change
// of at least 1.0; nothing otherwise.
std::optional<std::string> rating_change_text(double old_rating, double new_rating);

}  // namespace app::shell
