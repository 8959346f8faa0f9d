#include "app/shell/reply_dispatch.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "api/http_client.h"
#include "api/login.h"
#include "api/reply_records.h"
#include "api/workers.h"
#include "app/app_state.h"
#include "app/shell/api_triggers.h"
#include "config/config.h"
#include "util/log.h"
#include "util/text.h"

namespace app::shell {

namespace {

using api::ApiOp;
using api::Decoded;
namespace colour = app::toast_colour;

constexpr std::chrono::seconds kRenewalSpacing{60};
constexpr std::chrono::seconds kStartupGrace{2};

// The decoded reply replaces the held one; one that fails to decode leaves
// none held. Returns whether it decoded.
template <class T>
bool hold(std::optional<T>& held, Decoded<T> d) {
  if (!d.ok()) {
    held.reset();
    return false;
  }
  held = std::move(d.value());
  return true;
}

// ---------------------------------------------------------------- errors

// Any request the service refused for an invalid token renews the login.
void renew_after_invalid_token(AppState& app, const std::string& error) {
  if (error.find("invalid_token") != std::string::npos) renew_refused_login(app);
}

// A failed renewal may still have spent the stored refresh token; keep its successor.
void keep_refresh_successor(AppState& app) {
  if (!app.config.token || !app.config.token->supa_refresh) return;
  if (std::optional<std::string> next = api::take_refresh_successor(*app.config.token->supa_refresh)) {
    app.config.token->supa_refresh = std::move(*next);
    app::save_settings(app);
  }
}

void apply_error(AppState& app, ApiOp op, const std::string& error) {
  switch (op) {
    case ApiOp::Guest:
      app::push_toast(app, util::fill("服务端连接失败:{}", error), colour::kError);
      break;
    case ApiOp::Me:
      renew_after_invalid_token(app, error);
      if (!app.me && app.now() - app.started_at > kStartupGrace)
        app::push_toast(app, util::fill("服务端连接失败:{}", error), colour::kError);
      break;
    case ApiOp::ProfilePut:
      renew_after_invalid_token(app, error);
      app::push_toast(app, util::fill("资料保存失败:{}", error), colour::kError);
      break;
    case ApiOp::Reissue:
      keep_refresh_successor(app);
      app::push_toast(app, util::fill("登录态失效且自动续期失败({}),请在「我的」页重新登录", error), colour::kError);
      break;
    default:
      // What is held stays.
      if (api::api_op_spec(op).bearer) renew_after_invalid_token(app, error);
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------- successes

void store_login(AppState& app, config::TokenSave login, LoginSource source) {
  // Without a user id on either side the player cannot be told the same.
  const std::optional<config::TokenSave>& before = app.config.token ? app.config.token : app.rejected_login;
  const bool another_player =
      !before || before->user_id.empty() || login.user_id.empty() || before->user_id != login.user_id;
  app.config.token = std::move(login);
  app.rejected_login.reset();
  note_login_stored(app.login_order, source);
  if (another_player) leave_login(app);
  app::save_settings(app);
  note_new_login(app.pacing);
  app::shell::refresh_profile(app);
}

namespace {

bool apply_guest(AppState& app, const util::Json& body, LoginSource source) {
  std::optional<std::string> token = util::get_string(body, "token");
  if (!token) return false;
  const bool renewal = app.rejected_login.has_value();
  store_login(app,
              config::TokenSave{std::move(*token), util::get_string(body, "kind").value_or("guest"),
                                util::get_string(body, "user_id").value_or(std::string()), std::nullopt},
              source);
  if (renewal) app::push_toast(app, "已自动以游客身份重连 √", colour::kSuccess);
  return true;
}

void apply_me(AppState& app, const util::Json& body) {
  api::MeProfile me = api::parse_me_reply(body);
  if (me.nickname && !me.nickname->empty() && !app.config.nickname) app.config.nickname = *me.nickname;
  if (me.level && !me.level->empty() && !app.config.level) app.config.level = *me.level;
  app.me = std::move(me);
  app::shell::refresh_overview(app);
}

void apply_heatmap(AppState& app, const util::Json& body) {
  std::vector<api::StreetEvRow> rows;
  if (const util::Json* cells = util::get_member(body, "cells"); cells && cells->is_array()) {
    for (const util::Json& cell : *cells)
      if (std::optional<api::StreetEvRow> row = api::read_street_ev_row(cell)) rows.push_back(std::move(*row));
  }
  app.heatmap_rows = std::move(rows);
}

void apply_rating_change(AppState& app, const util::Json& body) {
  const util::Json* rating = util::get_member(body, "rating");
  if (!rating || !rating->is_number()) return;
  const double now_rating = rating->get<double>();
  // Only a rating this player was told about is measured against.
  const std::optional<double> seen = config::own_last_rating(app.config);
  if (!seen) {
    config::remember_rating(app.config, now_rating);
    app::save_settings(app);
    return;
  }
  const double old_rating = *seen;
  if (std::optional<std::string> text = rating_change_text(old_rating, now_rating)) {
    app.rating_flash = std::make_pair(*text, app.now());
    app::push_toast(app, std::move(*text), now_rating - old_rating > 0 ? colour::kSuccess : colour::kWarning);
  }
  if (now_rating != old_rating || std::isnan(now_rating) || std::isnan(old_rating)) {
    config::remember_rating(app.config, now_rating);
    app::save_settings(app);
  }
}

// The service hands a browser login back once: when that reply was
// overtaken, nothing more comes for the wait.
void end_overtaken_browser_login(AppState& app) {
  app.login_nonce.reset();
  if (app.dialog == OpenDialog::BrowserLoginWait) app.dialog.reset();
}

void apply_desktop_poll(AppState& app, const util::Json& body, LoginSource source) {
  const util::Json* status = util::get_member(body, "status");
  if (!status || !status->is_string() || status->get_ref<const std::string&>() != "ok") return;
  std::optional<config::TokenSave> login = api::parse_login_data(util::get_string(body, "blob").value_or(std::string()));
  if (!login) {
    app::push_toast(app, "回传数据无法识别:可展开「手动粘贴导入」兜底", colour::kWarning);
    return;
  }
  const bool hosted = login->kind == "supabase";
  store_login(app, std::move(*login), source);
  app.login_nonce.reset();
  app.dialog.reset();
  app::push_toast(app, hosted ? "登录成功:已绑定 Google 账号 √" : "登录成功:游客身份", colour::kSuccess);
}

void apply_reissue(AppState& app, const util::Json& body, LoginSource source) {
  std::optional<std::string> token = util::get_string(body, "token");
  if (!token) return;
  std::optional<std::string> refresh = util::get_string(body, "supa_refresh");
  if (!refresh && app.config.token) refresh = app.config.token->supa_refresh;
  app.reissue_renewed_at.reset();
  store_login(app,
              config::TokenSave{std::move(*token), "supabase",
                                util::get_string(body, "user_id").value_or(std::string()), std::move(refresh)},
              source);
  app::push_toast(app, "登录态已自动续期 √", colour::kSuccess);
}

bool apply_courses(AppState& app, const util::Json& body) {
  Decoded<std::vector<api::CourseJson>> list = api::parse_course_list(body);
  if (!list.ok()) {
    util::log_line(util::fill("[api] 课程目录解析失败:{}", list.error()));
    return false;
  }
  if (app.selected_course) {
    bool found = false;
    for (const api::CourseJson& c : list.value()) found = found || c.id == *app.selected_course;
    if (!found) app.selected_course.reset();
  }
  app.courses = std::move(list.value());
  return true;
}

// Applies a successful reply; false when its body did not decode, which
// counts as a failure for when it is asked again. `login`: where a login
// the reply carries comes from.
bool apply_success(AppState& app, ApiOp op, util::Json body, LoginSource login) {
  switch (op) {
    case ApiOp::Guest:
      return apply_guest(app, body, login);
    case ApiOp::Me:
      apply_me(app, body);
      break;
    case ApiOp::ProfilePut:
      app::push_toast(app, "资料已保存 √", colour::kSuccess);
      app::shell::refresh_profile(app);
      break;
    case ApiOp::Overview:
      app.overview_json = std::move(body);
      break;
    case ApiOp::Diagnosis:
      app.diagnosis_json = std::move(body);
      break;
    case ApiOp::PreflopStats:
      app.preflop_stats_json = std::move(body);
      break;
    case ApiOp::LeakTrend:
      app.leak_trend_json = std::move(body);
      break;
    case ApiOp::Heatmap:
      apply_heatmap(app, body);
      break;
    case ApiOp::Rating:
      app.rating_json = body;
      apply_rating_change(app, body);
      break;
    case ApiOp::Meta:
      app.client_versions = api::read_client_version(body);
      app.notice = api::read_notice(body);
      break;
    case ApiOp::Baseline:
      app.baseline = api::parse_baseline_meta(body);
      break;
    case ApiOp::DesktopPoll:
      apply_desktop_poll(app, body, login);
      break;
    case ApiOp::Reissue:
      apply_reissue(app, body, login);
      break;
    case ApiOp::Courses:
      return apply_courses(app, body);
    case ApiOp::Today:
      return hold(app.today, api::parse_today_reply(body));
    case ApiOp::RatingHistory:
      return hold(app.rating_history, api::parse_rating_history(body));
    case ApiOp::RatingBenchmark:
      return hold(app.benchmark, api::parse_benchmark_rows(body));
    case ApiOp::ProgressWeekly:
      return hold(app.weekly, api::parse_weekly_report(body));
    case ApiOp::LeakMap:
      return hold(app.leak_map, api::parse_leak_map(body));
  }
  return true;
}

}  // namespace

std::optional<std::string> rating_change_text(double old_rating, double new_rating) {
  const double change = new_rating - old_rating;
  if (!(std::fabs(change) >= 1.0)) return std::nullopt;  // NaN does not count
  // The change to the nearest whole number, halves to even; the rating halves away from zero.
  std::string delta = util::format_fixed(std::nearbyint(change), 0);
  if (change > 0) delta = "+" + delta;
  const std::string shown = util::format_fixed(std::round(new_rating), 0);
  if (change > 0) return util::fill("段位分上升 {} → {} 🎉", delta, shown);
  return util::fill("段位分下降 {} → {}(复盘今天的决策)", delta, shown);
}

void renew_refused_login(AppState& app) {
  const app::Instant now = app.now();
  if (app.config.token && app.config.token->kind == "guest") {
    if (!app.guest_renewed_at || now - *app.guest_renewed_at > kRenewalSpacing) {
      app.guest_renewed_at = now;
      // Dropped in memory only: the settings file keeps it until the new
      // guest login replaces it, so nothing needs saving here.
      app.rejected_login = std::move(app.config.token);
      app.config.token.reset();
      // Sent again after its wait until a login is stored (reconnect_when_due).
      app::shell::send_guest_login(app);
      app::push_toast(app, "登录状态已过期,正在以游客身份重新登录…", colour::kInfo);
    }
  }

  if (app.config.token && api::can_reissue_token(*app.config.token)) {
    if (!app.reissue_renewed_at || now - *app.reissue_renewed_at > kRenewalSpacing) {
      app.reissue_renewed_at = now;
      // Noted as sent, so that its failure is known (login_wait).
      if (std::optional<api::ApiCredentials> creds = app::shell::clone_credentials(app);
          creds && api::request_reissue(app.reply_tx, std::move(creds->base_url), *app.config.token->supa_refresh,
                                        next_login_stamp(app.login_order)))
        note_sent(app.pacing, ApiOp::Reissue);
    }
  }
}

void apply_api_reply(AppState& app, api::ApiReply reply) {
  // Asked for under another player's login: says nothing of this one, and
  // its pending mark already went with that login.
  if (api::api_op_spec(reply.op).bearer && reply.login_generation != app.login_generation) return;
  app.in_flight.remove(reply.op);
  const LoginSource login{reply.login_stamp, login_chosen_by_player(reply.op)};
  if (carries_login(reply.op) && !may_store_login(app.login_order, login)) {
    // A login stored since its request went has overtaken it: neither the
    // login nor a failure of it concerns the player any more.
    if (reply.op == ApiOp::DesktopPoll && reply.json() && util::get_string(*reply.json(), "status") == "ok")
      end_overtaken_browser_login(app);
    return;
  }
  const bool bearer = api::api_op_spec(reply.op).bearer;
  if (util::Json* body = std::get_if<util::Json>(&reply.result)) {
    app.service_unreachable = false;
    // A request with a login newer than the refused one went through.
    if (app.login_refused && bearer && sent_with_current_login(app.pacing, reply.op) &&
        app.pacing.logins > *app.login_refused)
      app.login_refused.reset();
    if (apply_success(app, reply.op, std::move(*body), login)) {
      note_success(app.pacing, reply.op);
    } else {
      note_failure(app.pacing, reply.op, app.now());
    }
  } else if (const std::string* error = reply.error()) {
    // A renewal's first request goes to the hosted authentication service,
    // whose failure says nothing of the training service.
    const bool unreached = api::is_transport_error(*error);
    if (reply.op != ApiOp::Reissue) app.service_unreachable = unreached;
    // The login stored now was refused (not one a renewal has replaced already).
    if (bearer && app.config.token && error->find("invalid_token") != std::string::npos &&
        sent_with_current_login(app.pacing, reply.op))
      app.login_refused = app.pacing.logins;
    note_failure(app.pacing, reply.op, app.now(), unreached);
    apply_error(app, reply.op, *error);
  }
}

}  // namespace app::shell
