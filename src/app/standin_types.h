#pragma once
// Types of subsystems that are not built yet. Each block is replaced by the
// owning subsystem's real type (then its alias in namespace app is pointed at
// it); members are the ones the App shell reads or writes.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/dispatch_records.h"
#include "app/charts/page_state.h"
#include "app/clock.h"
#include "app/drill_state.h"
#include "proto/drill_scene.h"
#include "proto/legal_set.h"
#include "app/solver/page_state.h"
#include "solve/range.h"
#include "util/channel.h"
#include "util/json.h"

namespace app {

// ---------------------------------------------------------------- REST replies (subsystem 2)

using api::BaselineMeta;
using api::ClientVersionInfo;
using api::StreetEvRow;

// ---------------------------------------------------------------- range charts (subsystem 7)

// ChartFocus and ChartPageState: app/charts/page_state.h.

}  // namespace app
