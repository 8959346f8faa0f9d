#pragma once
// Entry points that later subsystems fill in. Each has its final signature;
// the bodies here are the least the shell needs until then.
#include <optional>
#include <string>

#include "api/api_reply.h"
#include "app/standin_types.h"
#include "proto/messages.h"
#include "proto/table_action.h"
#include "session/session.h"

namespace app {

struct AppState;

// Immediate effect of a session event, or its entry into the paced queue.
void apply_session_event(AppState& app, proto::SessionEvent event);
// Applies every paced entry due by `now`.
void release_due_events(AppState& app, Instant now);
// The session command that carries the player's action.
session::SessionCommand make_action_command(const proto::TableAction& action);

// The self-test run's step in each frame of the normal layout.
void run_self_test_step(AppState& app);

// Defined with the REST request triggers (api_triggers): the account
// profile request, and the first requests at start-up (a guest login without
// a stored login, else the profile; then the service metadata and the
// scoring baseline).
void refresh_profile(AppState& app);
void send_startup_requests(AppState& app);

}  // namespace app
