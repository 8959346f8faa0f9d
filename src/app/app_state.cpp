/*
 * Builds the application state, starts it up and saves it at exit. Start-up loads the settings,
 * fills the record, then sends the first requests, which need the reply channel made in between.
 */
#include "app/app_state.h"

#include "app/practice/session_control.h"
#include "app/shell/api_triggers.h"
#include "solve/range.h"

namespace app {

AppState make_app_state(config::Config config, bool smoke, WindowRef ctx, Clock clock) {
  AppState s;
  s.config = std::move(config);
  s.clock = clock ? std::move(clock) : system_clock();
  // Must follow the clock assignment, since it calls that clock.
  s.started_at = s.clock();
  s.smoke = smoke;
  s.ctx = ctx ? std::move(ctx) : std::make_shared<WindowHandle>();
  s.update = std::make_shared<shell::SharedUpdateState>();
  auto [tx, rx] = util::make_channel<ApiReply>();
  s.reply_tx = std::move(tx);
  s.reply_rx = std::move(rx);
  return s;
}

AppState init_app_state(bool smoke, WindowRef ctx) {
  AppState s = make_app_state(config::load_config(), smoke, std::move(ctx));
  shell::send_startup_requests(s);
  return s;
}

void on_exit(AppState& app) {
  save_settings(app);
  practice::save_match_at_exit(app);
}

void push_toast(AppState& app, std::string text, Rgba colour) {
  push_toast(app.toasts, std::move(text), colour, app.now());
}

void save_settings(const AppState& app) {
  if (app.config.token || !app.rejected_login) {
    config::save_config(app.config);
    return;
  }
  // No login is held but a rejected one is remembered: it goes into a copy, so the file keeps it
  // while the running state stays logged out.
  config::Config kept = app.config;
  kept.token = app.rejected_login;
  config::save_config(kept);
}

}  // namespace app
