#pragma once
// Request triggers: small calls that decide from AppState whether a REST
// request is due and start it on a worker. Main thread only; they return at
// once and report nothing (the reply dispatcher applies what comes back).
#include <optional>
#include <string>

#include "api/api_op.h"
#include "api/api_reply.h"

namespace app {
struct AppState;
}

namespace app::shell {

// The base address of the current `server` setting and a copy of the stored
// token; none without a stored login (an empty token still counts).
std::optional<api::ApiCredentials> clone_credentials(const AppState& app);

// Marks `op` pending and starts its request, unless it is pending already,
// waits after a failure (`RequestPacing`) or (for a bearer operation) no
// login is stored. For Me, Courses and the bearer
// GETs. A thread that could not be started leaves no mark. Returns whether a
// request was started.
bool request_marked_op(AppState& app, api::ApiOp op);

void refresh_profile(AppState& app);                 // Me
void refresh_overview(AppState& app);                // Overview
void refresh_heatmap(AppState& app);                 // Heatmap
void refresh_rating(AppState& app);                  // Rating
void refresh_preflop_and_leak_trend(AppState& app);  // PreflopStats, then LeakTrend
// RatingHistory, RatingBenchmark, ProgressWeekly: each only while its data
// is not held or play has made it old; the history also once for each new
// raw rating reply (its rating, RD and tier as shown) while the held
// history's newest point reads otherwise, and never again for the reply it
// was last asked for under, however long the two differ.
void refresh_rating_progress(AppState& app);
// The held history alone, on the same rule: once for each new rating reply
// while the history's newest point reads otherwise. Never a first history.
void refresh_rating_history_when_behind(AppState& app);
// `op` by `request_marked_op` when its reply is not held, or held but made
// old by play. Returns whether a request was started.
bool request_missing_or_old(AppState& app, api::ApiOp op, bool held);
// The guest login, one at a time and after its wait when the last one
// failed. Returns whether one was started.
bool send_guest_login(AppState& app);
// Run by the frame step whatever page is shown, each request after its wait:
// without a login, a guest login; with one, the profile while none is held,
// while it could not reach the service, once after each new login, and as
// the probe while no request reaches the service (`probe_due`), and the
// renewal of a refused guest login once the renewals' spacing allows; the
// metadata and the baseline again when they failed.
void reconnect_when_due(AppState& app);

// Switches the service ("prod", "local", "custom"): forgets what the old
// service said about the user, empties the pending set, saves the settings,
// logs in or asks for the profile again, asks for the metadata, and toasts.
void switch_server(AppState& app, const std::string& server);
// Drops the held replies about the user, which switching the service,
// clearing local data and a login of another player forget: the profile,
// overview, heat rows, rating and its flash, today's prescription, rating
// history, benchmark, weekly report, leak map, diagnosis, preflop statistics
// and leak trend. The nickname and level in the settings are this machine's
// and stay. Each caller names what it drops besides.
void forget_user_replies(AppState& app);
// Leaves the login stored until now (another player's login stored, or the
// local data cleared): its held replies are forgotten, and what it asked is
// let go: the login generation moves on, so replies to requests sent under
// it are dropped when they come, and their pending marks go, so the next
// login's requests go at once.
void leave_login(AppState& app);

// The first requests at start-up: a guest login without a stored login, else
// the profile; then the service metadata; then the scoring baseline. Each is
// marked pending while under way.
void send_startup_requests(AppState& app);

}  // namespace app::shell
