#include "app/shell/dialogs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "api/login.h"
#include "api/workers.h"
#include "app/app_state.h"
#include "app/practice/session_control.h"
#include "app/shell/api_triggers.h"
#include "app/shell/nickname_box.h"
#include "app/shell/reply_dispatch.h"
#include "config/config.h"
#include "platform/platform.h"
#include "util/text.h"
#include "util/unicode.h"

namespace app::shell {

std::optional<std::string> cut_nickname(std::string_view text) {
  const std::string_view trimmed = util::trim_white_space(text);
  size_t end = 0;
  for (size_t n = 0; n < kNicknameMaxChars && end < trimmed.size(); ++n) util::decode_utf8(trimmed, end);
  if (end == 0) return std::nullopt;
  return std::string(trimmed.substr(0, end));
}

void close_dialog(AppState& app) { app.dialog.reset(); }

void open_profile_editor(AppState& app) {
  app.edit_nickname.clear();
  app.edit_nickname_refused = false;
  app.edit_level.reset();
  app.dialog = OpenDialog::EditProfile;
}

void prefill_profile_editor(AppState& app) {
  if (app.edit_nickname.empty() && app.config.nickname) {
    NicknameBoxText fit = fit_nickname_box(*app.config.nickname);
    app.edit_nickname = std::move(fit.text);
    app.edit_nickname_refused = app.edit_nickname_refused || fit.refused;
  }
  if (!app.edit_level) app.edit_level = app.config.level;
}

void cancel_profile_editor(AppState& app) {
  app.edit_nickname.clear();
  app.edit_nickname_refused = false;
  close_dialog(app);
}

void save_profile_editor(AppState& app) {
  // Only characters the player gave: never the box's stand-in for one it could not hold.
  const std::optional<std::string> nickname = cut_nickname(fit_nickname_box(app.edit_nickname).text);
  app.config.nickname = nickname;
  if (app.edit_level) app.config.level = app.edit_level;
  save_settings(app);
  if (const auto creds = clone_credentials(app)) {
    // The nickname always goes out, empty when it was cleared.
    api::request_profile_put(app.reply_tx, creds->base_url, creds->token, nickname.value_or(std::string()),
                             app.edit_level, creds->login_generation);
  }
  app.edit_nickname.clear();
  app.edit_nickname_refused = false;
  close_dialog(app);
}

void open_manual_import(AppState& app) {
  app.manual_import_text.clear();
  app.dialog = OpenDialog::ManualLoginImport;
}

void import_manual_login(AppState& app) {
  std::optional<config::TokenSave> login = api::parse_login_data(app.manual_import_text);
  if (!login) {
    push_toast(app, "导入数据无法识别:请复制完整 JSON", toast_colour::kError);
    return;
  }
  const bool google = login->kind == "supabase";
  store_login(app, std::move(*login));
  app.manual_import_text.clear();
  close_dialog(app);
  push_toast(app, google ? "导入成功:已绑定 Google 账号 √" : "导入成功:游客身份", toast_colour::kSuccess);
}

std::optional<uint64_t> login_wait_seconds(const AppState& app) {
  if (!app.login_nonce || !app.login_started) return std::nullopt;
  const auto since = app.now() - *app.login_started;
  if (since.count() <= 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

float spinner_angle(Duration running) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  const double seconds = std::chrono::duration<double>(running).count();
  return static_cast<float>(std::fmod(std::max(seconds, 0.0) * 6.0, kTurn));
}

void reopen_browser_login(AppState& app) {
  if (!app.login_nonce) return;
  (void)platform::open_url(util::fill("{}/?desktop_login={}", config::web_app_base_url(app.config), *app.login_nonce));
}

void cancel_browser_login(AppState& app) {
  app.login_nonce.reset();
  close_dialog(app);
}

void confirm_end_practice(AppState& app) {
  close_dialog(app);
  practice::finish_session(app);
}

void clear_local_data(AppState& app) {
  const config::Config before = std::move(app.config);
  app.config = config::default_config();
  // The consent and the service chosen stay: a custom address cannot be
  // entered again on the page.
  app.config.law_confirmed = before.law_confirmed;
  app.config.server = before.server;
  app.config.custom_http = before.custom_http;
  // The login a guest renewal is replacing goes too. Clearing stores none:
  // a login requested before is stored when it comes.
  app.rejected_login.reset();
  note_logins_cleared(app.login_order);
  // Only this machine's login and preferences go, and what that login
  // asked: no reply to it is applied. The notice and the requests bound to
  // no login stay (a switch of the service drops them too).
  leave_login(app);
  app.login_refused.reset();
  save_settings(app);
  // A new guest login at once on the service kept, as after a switch of the
  // service: every start waits for a login.
  send_at_once(app.pacing, api::ApiOp::Guest);
  send_guest_login(app);
  close_dialog(app);
  push_toast(app, "本地数据已清除", toast_colour::kSuccess);
}

}  // namespace app::shell
