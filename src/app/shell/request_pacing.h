#pragma once
// When a REST operation may be asked for again. A failed one waits before it
// is sent again (1 s, doubling to 30 s), so a failing or absent service is
// not asked on every frame; play makes some held replies old, and a page
// asks for an old one once more.
#include <array>
#include <cstdint>
#include <optional>

#include "api/api_op.h"
#include "app/clock.h"

namespace app::shell {

inline constexpr Duration kFirstRetryWait = std::chrono::seconds(1);
inline constexpr Duration kLongestRetryWait = std::chrono::seconds(30);

struct OpPace {
  uint32_t failures = 0;            // in a row since the last success
  std::optional<Instant> retry_at;  // none: may be sent at once
  uint64_t asked_at_play = 0;       // the play count when the request under way was sent
  uint64_t held_at_play = 0;        // the play count the held reply is as new as
  uint64_t sent_with_login = 0;     // the login count when the request under way was sent
  bool unreached = false;           // the latest failure reached no service (refused, closed, timed out)
};

struct RequestPacing {
  std::array<OpPace, api::kApiOpCount> ops{};
  uint64_t plays = 0;   // graded decisions and ended matches or drills so far
  uint64_t logins = 0;  // logins stored since start
  // The profile sent as a probe while no request reaches the service: how
  // many since a request that had failed to connect went through, and when
  // the next may go.
  uint32_t probes = 0;
  std::optional<Instant> probe_at;
};

// The wait after `failures` failures in a row (at least one).
Duration retry_wait(uint32_t failures);

bool may_send(const RequestPacing& p, api::ApiOp op, Instant now);
// The latest attempt of `op` failed (and no success came since).
bool last_failed(const RequestPacing& p, api::ApiOp op);
void note_sent(RequestPacing& p, api::ApiOp op);
void note_success(RequestPacing& p, api::ApiOp op);
// `unreached`: the connection failed or timed out, no service answered.
void note_failure(RequestPacing& p, api::ApiOp op, Instant now, bool unreached = false);
// The latest attempt of `op` failed without reaching the service.
bool last_unreached(const RequestPacing& p, api::ApiOp op);
// The latest request of `op` was sent with the login stored now.
bool sent_with_current_login(const RequestPacing& p, api::ApiOp op);
// While no request reaches the service, one probe at a time: the first 1 s
// after this is first asked, then each after the wait of as many failures
// as probes went (doubling to 30 s). A probe that reaches the service does
// not shorten the next wait, so others' failures never send it sooner; the
// waits start again once a request that had failed to connect goes through.
bool probe_due(RequestPacing& p, Instant now);
void note_probe(RequestPacing& p, Instant now);
// Entering a page again, or its retry button: the next request goes at once.
void send_at_once(RequestPacing& p, api::ApiOp op);
// A new login is stored: what the old one was refused goes at once, and a
// refusal of a request sent with the old one does not count as a failure.
void note_new_login(RequestPacing& p);

// The replies that play changes: the overview, the heat rows, the leak
// trend, the preflop statistics, the raw rating, the rating history, the
// weekly report, today's prescription, the diagnosis and the leak map.
bool changed_by_play(api::ApiOp op);
// A graded decision, or the end of a match or drill: those replies are old.
void note_play(RequestPacing& p);
// The held reply of `op` came before the latest play (only for those replies).
bool held_is_old(const RequestPacing& p, api::ApiOp op);

}  // namespace app::shell
