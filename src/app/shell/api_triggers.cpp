#include "app/shell/api_triggers.h"

#include <initializer_list>
#include <utility>

#include "api/workers.h"
#include "app/app_state.h"
#include "app/colour.h"
#include "app/insights/rating.h"
#include "app/shell/reply_dispatch.h"
#include "config/config.h"
#include "util/text.h"

namespace app::shell {

using api::ApiOp;

std::optional<api::ApiCredentials> clone_credentials(const AppState& app) {
  if (!app.config.token) return std::nullopt;
  return api::ApiCredentials{config::api_base_url(app.config), app.config.token->token, app.login_generation};
}

namespace {

bool start_request(AppState& app, ApiOp op, const api::ApiCredentials& creds) {
  switch (op) {
    case ApiOp::Me:
      return api::request_me(app.reply_tx, creds.base_url, creds.token, creds.login_generation);
    case ApiOp::Courses:
      return api::request_courses(app.reply_tx, creds.base_url);
    default:
      return api::spawn_api_get(app.reply_tx, op, creds.base_url, creds.token,
                                std::string(api::api_op_spec(op).path), creds.login_generation);
  }
}

// Marks `op` pending unless it waits after a failure or is under way.
bool claim(AppState& app, ApiOp op) {
  if (!may_send(app.pacing, op, app.now())) return false;  // failed lately: waits its turn
  return !app.in_flight.insert(op);                        // false: already under way
}

// Marks and starts `op` with credentials already obtained.
bool mark_and_start(AppState& app, ApiOp op, const api::ApiCredentials& creds) {
  if (!api::takes_pending_mark(op)) return false;  // those have starters of their own
  if (!claim(app, op)) return false;
  if (start_request(app, op, creds)) {
    note_sent(app.pacing, op);
    return true;
  }
  app.in_flight.remove(op);  // no reply will ever come to remove it
  return false;
}

// The common order: the login is checked before anything is marked.
void trigger(AppState& app, std::initializer_list<ApiOp> ops) {
  std::optional<api::ApiCredentials> creds = clone_credentials(app);
  if (!creds) return;
  for (ApiOp op : ops) mark_and_start(app, op, *creds);
}

// The guest login, the metadata and the baseline: sent without a token and
// retried by the frame step, so a thread that could not start counts as a
// failed attempt (it is tried again after its wait).
bool start_own_request(AppState& app, ApiOp op) {
  if (!claim(app, op)) return false;
  const std::string base = config::api_base_url(app.config);
  bool started = false;
  switch (op) {
    case ApiOp::Guest:
      started = api::request_guest_login(app.reply_tx, base, next_login_stamp(app.login_order));
      break;
    case ApiOp::Meta:
      started = api::request_meta(app.reply_tx, base);
      break;
    case ApiOp::Baseline:
      started = api::request_baseline(app.reply_tx, base);
      break;
    default:
      break;
  }
  if (started) {
    note_sent(app.pacing, op);
    return true;
  }
  app.in_flight.remove(op);
  note_failure(app.pacing, op, app.now());
  return false;
}

}  // namespace

bool send_guest_login(AppState& app) { return start_own_request(app, ApiOp::Guest); }

bool request_marked_op(AppState& app, ApiOp op) {
  if (!api::api_op_spec(op).bearer) {
    return mark_and_start(app, op, api::ApiCredentials{config::api_base_url(app.config), std::string()});
  }
  std::optional<api::ApiCredentials> creds = clone_credentials(app);
  if (!creds) return false;
  return mark_and_start(app, op, *creds);
}

void refresh_profile(AppState& app) { trigger(app, {ApiOp::Me}); }
void refresh_overview(AppState& app) { trigger(app, {ApiOp::Overview}); }
void refresh_heatmap(AppState& app) { trigger(app, {ApiOp::Heatmap}); }
void refresh_rating(AppState& app) { trigger(app, {ApiOp::Rating}); }
void refresh_preflop_and_leak_trend(AppState& app) { trigger(app, {ApiOp::PreflopStats, ApiOp::LeakTrend}); }

bool request_missing_or_old(AppState& app, ApiOp op, bool held) {
  if (held && !held_is_old(app.pacing, op)) return false;
  return request_marked_op(app, op);
}

namespace {

// The history that comes answers the rating reply held now: it is not asked
// again for that reply, however long it stays behind it.
void ask_history(AppState& app, const api::ApiCredentials& creds) {
  if (mark_and_start(app, ApiOp::RatingHistory, creds))
    app.rating_history_asked_for = insights::rating_reply_shown(app);
}

// Graded decisions moved the rating reply (its rating, RD or tier) since the
// held history came: ask once more for each new reply, not on every frame
// while they differ. One that failed goes again after its wait.
void ask_history_again_when_behind(AppState& app, const api::ApiCredentials& creds) {
  const std::optional<std::string> behind = insights::rating_history_behind(app);
  if (!behind) return;
  if (behind != app.rating_history_asked_for || last_failed(app.pacing, ApiOp::RatingHistory)) ask_history(app, creds);
}

}  // namespace

void refresh_rating_history_when_behind(AppState& app) {
  std::optional<api::ApiCredentials> creds = clone_credentials(app);
  if (creds) ask_history_again_when_behind(app, *creds);
}

void refresh_rating_progress(AppState& app) {
  std::optional<api::ApiCredentials> creds = clone_credentials(app);
  if (!creds) return;
  if (!app.rating_history || held_is_old(app.pacing, ApiOp::RatingHistory)) {
    ask_history(app, *creds);
  } else {
    ask_history_again_when_behind(app, *creds);
  }
  if (!app.benchmark) mark_and_start(app, ApiOp::RatingBenchmark, *creds);  // an empty list counts as held
  if (!app.weekly || held_is_old(app.pacing, ApiOp::ProgressWeekly)) mark_and_start(app, ApiOp::ProgressWeekly, *creds);
}

void reconnect_when_due(AppState& app) {
  if (!app.config.token) {
    // Never no login and none asked for: a guest login whenever none is
    // under way, after its wait when the last one failed.
    send_guest_login(app);
  } else {
    // The profile as a probe while none is held or it could not reach the
    // service itself, after its wait as any request; once for each new login;
    // and while no request reaches the service, with the probes' own waits,
    // so the footer hears of its return on a page that asks nothing.
    const bool probe = app.service_unreachable && probe_due(app.pacing, app.now());
    if (probe || !app.me || last_unreached(app.pacing, ApiOp::Me) || !sent_with_current_login(app.pacing, ApiOp::Me))
      if (request_marked_op(app, ApiOp::Me) && app.service_unreachable) note_probe(app.pacing, app.now());
    // A refused guest login whose renewal was held back by the renewals'
    // spacing is renewed once the spacing allows.
    if (app.login_refused == app.pacing.logins && app.config.token->kind == "guest") renew_refused_login(app);
  }
  for (ApiOp op : {ApiOp::Meta, ApiOp::Baseline})
    if (last_failed(app.pacing, op)) start_own_request(app, op);
}

void switch_server(AppState& app, const std::string& server) {
  app.config.server = server;
  // What the old service said about this user, and, unlike clearing local
  // data, its notice and the requests under way.
  forget_user_replies(app);
  app.notice.reset();
  app.in_flight.clear();
  app.pacing = RequestPacing{};  // the old service's failures say nothing of the new one
  app.service_unreachable = false;
  app.login_refused.reset();  // counted against the old service's logins
  save_settings(app);
  if (!app.config.token) {
    send_guest_login(app);
  } else {
    refresh_profile(app);
  }
  start_own_request(app, ApiOp::Meta);
  push_toast(app, util::fill("已切换环境:{}", config::api_base_url(app.config)), toast_colour::kSuccess);
}

void forget_user_replies(AppState& app) {
  app.me.reset();
  app.overview_json.reset();
  app.heatmap_rows.reset();
  app.rating_json.reset();
  app.today.reset();
  app.rating_history.reset();
  app.benchmark.reset();
  app.weekly.reset();
  app.leak_map.reset();
  app.diagnosis_json.reset();
  app.preflop_stats_json.reset();
  app.leak_trend_json.reset();
  app.rating_flash.reset();
  app.rating_history_asked_for.reset();
}

void leave_login(AppState& app) {
  forget_user_replies(app);
  ++app.login_generation;
  for (int i = 0; i < api::kApiOpCount; ++i) {
    const ApiOp op = static_cast<ApiOp>(i);
    if (api::api_op_spec(op).bearer) app.in_flight.remove(op);
  }
}

void send_startup_requests(AppState& app) {
  if (!app.config.token) {
    send_guest_login(app);
  } else {
    refresh_profile(app);
  }
  start_own_request(app, ApiOp::Meta);
  start_own_request(app, ApiOp::Baseline);
}

}  // namespace app::shell
