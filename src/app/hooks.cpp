#include "app/hooks.h"

#include "app/app_state.h"

namespace app {

// apply_session_event and release_due_events live in paced_queue.cpp,
// run_self_test_step in self_test.cpp.
session::SessionCommand make_action_command(const proto::TableAction& action) {
  return session::SessionCommand::action(action);
}

}  // namespace app
