/*
 * Keeps a pacing record for each REST operation and answers from it whether a request may go and
 * whether a held reply is old. note_sent has to come before note_success or note_failure, since
 * both use the counts it stored. Plays and new logins advance shared counters, and those stored
 * counts are compared with them.
 */
#include "app/shell/request_pacing.h"

#include <algorithm>

namespace app::shell {

namespace {

OpPace& pace(RequestPacing& p, api::ApiOp op) { return p.ops[static_cast<size_t>(op)]; }
const OpPace& pace(const RequestPacing& p, api::ApiOp op) { return p.ops[static_cast<size_t>(op)]; }

}  // namespace

Duration retry_wait(uint32_t failures) {
  // Doubling stops well before the shift could overflow.
  const uint32_t doublings = std::min<uint32_t>(failures == 0 ? 0 : failures - 1, 8);
  // One failure waits 1 s and the fifth in a row 16 s; the sixth would give 32 s and is held at 30
  // s.
  return std::min<Duration>(kFirstRetryWait * (1 << doublings), kLongestRetryWait);
}

bool may_send(const RequestPacing& p, api::ApiOp op, Instant now) {
  const OpPace& o = pace(p, op);
  return !o.retry_at || now >= *o.retry_at;
}

bool last_failed(const RequestPacing& p, api::ApiOp op) { return pace(p, op).failures > 0; }

void note_sent(RequestPacing& p, api::ApiOp op) {
  OpPace& o = pace(p, op);
  o.asked_at_play = p.plays;
  o.sent_with_login = p.logins;
}

void note_success(RequestPacing& p, api::ApiOp op) {
  OpPace& o = pace(p, op);
  if (o.failures > 0 && o.unreached) {
    p.probes = 0;
    p.probe_at.reset();
  }
  o.failures = 0;
  o.retry_at.reset();
  // Takes the count from when the request was sent, not the current one: a play made while it was
  // under way leaves the reply old.
  o.held_at_play = o.asked_at_play;
}

void note_failure(RequestPacing& p, api::ApiOp op, Instant now, bool unreached) {
  OpPace& o = pace(p, op);
  if (o.sent_with_login != p.logins) return;  // sent with a login since replaced
  if (o.failures < UINT32_MAX) ++o.failures;
  o.retry_at = now + retry_wait(o.failures);
  o.unreached = unreached;
}

bool last_unreached(const RequestPacing& p, api::ApiOp op) {
  const OpPace& o = pace(p, op);
  return o.failures > 0 && o.unreached;
}

bool sent_with_current_login(const RequestPacing& p, api::ApiOp op) { return pace(p, op).sent_with_login == p.logins; }

bool probe_due(RequestPacing& p, Instant now) {
  if (!p.probe_at) {
    // The first call only starts the clock and answers no. Once due, it keeps answering yes until
    // note_probe sets the next time.
    p.probe_at = now + retry_wait(p.probes + 1);
    return false;
  }
  return now >= *p.probe_at;
}

void note_probe(RequestPacing& p, Instant now) {
  if (p.probes < UINT32_MAX) ++p.probes;
  p.probe_at = now + retry_wait(p.probes + 1);
}

void send_at_once(RequestPacing& p, api::ApiOp op) { pace(p, op).retry_at.reset(); }

void note_new_login(RequestPacing& p) {
  ++p.logins;
  // Only the waits go; the failure counts stay, so last_failed still answers true until a success.
  for (OpPace& o : p.ops) o.retry_at.reset();
}

bool changed_by_play(api::ApiOp op) {
  switch (op) {
    case api::ApiOp::Overview:
    case api::ApiOp::Heatmap:
    case api::ApiOp::LeakTrend:
    case api::ApiOp::PreflopStats:
    case api::ApiOp::Rating:
    case api::ApiOp::RatingHistory:
    case api::ApiOp::ProgressWeekly:
    case api::ApiOp::Today:
    case api::ApiOp::Diagnosis:
    case api::ApiOp::LeakMap:
      return true;
    default:
      return false;
  }
}

void note_play(RequestPacing& p) { ++p.plays; }

bool held_is_old(const RequestPacing& p, api::ApiOp op) {
  return changed_by_play(op) && pace(p, op).held_at_play < p.plays;
}

}  // namespace app::shell

