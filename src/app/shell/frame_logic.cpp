#include "app/shell/frame_logic.h"

#include <chrono>
#include <vector>

#include "api/login.h"
#include "api/workers.h"
#include "app/practice/paced_queue.h"
#include "app/practice/session_control.h"
#include "app/practice/table_keys.h"
#include "app/review/imported_hands.h"
#include "app/shell/api_triggers.h"
#include "app/shell/reply_dispatch.h"
#include "config/config.h"
#include "util/text.h"

namespace app::shell {

namespace {
constexpr auto kLoginPollSpacingSeconds = 2;
constexpr std::chrono::seconds kLoginPollLimit{300};
constexpr std::chrono::seconds kRatingFlashLife{5};
}  // namespace

void poll_browser_login(AppState& app) {
  if (!app.login_nonce) return;
  const Instant now = app.now();
  if (app.login_last_poll && whole_seconds(*app.login_last_poll, now) < kLoginPollSpacingSeconds) return;
  if (app.login_started && now - *app.login_started > kLoginPollLimit) {
    app.login_nonce.reset();
    app.dialog.reset();
    push_toast(app, "登录等待超时:请重试,或在 我的 → 开发者 → 手动导入登录 里粘贴导入", toast_colour::kError);
    return;
  }
  app.login_last_poll = now;
  api::request_desktop_poll(app.reply_tx, config::api_base_url(app.config), *app.login_nonce,
                            next_login_stamp(app.login_order));
}

void take_solve_result(AppState& app) {
  if (!app.solver.running) return;
  std::optional<solver::SolveOutcome> got = app.solver.running->rx.try_recv();
  if (!got) return;
  if (auto* err = std::get_if<std::string>(&*got)) {
    app.solver.message = *err;
    push_toast(app, *err, toast_colour::kError);
  } else {
    app.solver.result = std::get<solve::WorkbenchResult>(std::move(*got));
    // The form stays editable during a solve: the result is labelled with what it ran.
    app.solver.result_spec = std::move(app.solver.running->spec);
    push_toast(app, "求解完成,结果在下方热表 √", toast_colour::kSuccess);
  }
  app.solver.running.reset();
  app.ctx->request_repaint();
}

void handle_table_keys(AppState& app, const FrameKeys& keys) { practice::run_table_keys(app, keys.f, keys.c, keys.r); }

bool run_frame_prelude(AppState& app, const FrameKeys& keys, bool fullscreen) {
  // This pass has drawn no offer yet. Its keys and clicks may answer only the
  // offer the frame on screen drew, whatever comes before they are taken.
  practice::begin_offer_sight(app);

  // 1. full screen
  if (keys.f11) app.ctx->request_fullscreen(!fullscreen);

  // 2. REST replies, each followed by a repaint; then, whatever page is
  // shown, the login, the profile, the metadata and the baseline asked for
  // again when due, and a start that waited for the login
  while (auto reply = app.reply_rx.try_recv()) {
    shell::apply_api_reply(app, std::move(*reply));
    app.ctx->request_repaint();
  }
  reconnect_when_due(app);
  // a start that waited for the login goes once it is stored
  practice::start_pending_when_due(app);

  // 3. session events, collected first, then applied in arrival order
  if (app.session) {
    std::vector<SessionEvent> batch;
    while (auto ev = app.session->events.try_recv()) batch.push_back(std::move(*ev));
    for (auto& ev : batch) practice::apply_session_event(app, std::move(ev));
    if (!batch.empty()) app.ctx->request_repaint();
  }
  // an end of the match that waited for its resume goes once that is done
  practice::finish_when_due(app);

  // 4. browser-login poll
  poll_browser_login(app);

  // 5. paced queue
  practice::release_due_events(app, app.now());

  // 6. finished solve
  take_solve_result(app);

  // 7. finished hand import
  review::take_finished_hand_import(app);

  // 8. table keys
  handle_table_keys(app, keys);

  // 9. consent: the gate, with its Enter key, or the normal layout
  const bool gate = gate_active(app);
  if (gate && keys.enter) gate_enter(app);
  return gate;
}

void confirm_consent(AppState& app) {
  app.config.law_confirmed = true;
  save_settings(app);
  refresh_profile(app);
  push_toast(app, util::fill("欢迎,{}", api::resolve_display_name(app.config.nickname, app.me ? &*app.me : nullptr)), toast_colour::kSuccess);
}

void gate_enter(AppState& app) {
  if (app.consent_ticked) {
    confirm_consent(app);
  } else {
    app.consent_ticked = true;
  }
}

bool rating_flash_visible(AppState& app) {
  if (!app.rating_flash) return false;
  if (app.now() - app.rating_flash->second > kRatingFlashLife) {
    app.rating_flash.reset();
    return false;
  }
  return true;
}

std::chrono::milliseconds next_repaint_delay(const AppState& app, bool gate_branch) {
  if (gate_branch) return kIdleRepaint;
  const bool busy = !app.paced.empty() || (app.session.has_value() && !app.halt) || app.finish_asked_at.has_value() ||
                    !app.toasts.empty() || app.dialog.has_value() ||
                    (app.update && app.update->downloading()) || app.rating_flash.has_value() ||
                    app.solver.running.has_value() || app.imported.importing.has_value();
  return busy ? kFastRepaint : kIdleRepaint;
}

}  // namespace app::shell
