#pragma once
// The table keys F, C and R: a shortcut to the action bar's decision step.
#include <optional>

#include "game/decision_log.h"
#include "proto/legal_set.h"

namespace app {
struct AppState;
}

namespace app::practice {

// The decision of this frame's table keys: F before C before R, at most one.
// C calls when there is something to call, else checks.
std::optional<game::DecisionKind> table_key_decision(bool f, bool c, bool r, const proto::LegalSet& legal);

// The frame's table-key step: clears the auto-continue timer unless a hand
// result is shown on the table page; then, on the table page with no dialog,
// no hand result and a set offered, takes the keys' decision the same way a
// click on the action bar does. While a drill runs there is no table page.
void run_table_keys(AppState& app, bool f, bool c, bool r);

}  // namespace app::practice
