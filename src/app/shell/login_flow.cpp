/*
 * Starts the browser sign-in by opening the web application with a fresh nonce and leaving that
 * nonce and the start time in the state, where the frame loop's poll picks them up.
 */
#include "app/shell/login_flow.h"

#include "app/app_state.h"
#include "config/config.h"
#include "platform/platform.h"
#include "util/log.h"
#include "util/text.h"

namespace app::shell {

void start_browser_login(AppState& app) {
  std::optional<std::string> nonce = api::generate_login_nonce();
  if (!nonce) {
    app::push_toast(app, "浏览器登录失败:系统随机数不可用,请用手动粘贴导入", app::toast_colour::kError);
    return;
  }
  const std::string web = config::web_app_base_url(app.config);
  (void)platform::open_url(util::fill("{}/?desktop_login={}", web, *nonce));
  // Only the base address is logged, not the nonce.
  util::log_line(util::fill("[dlogin] open browser:{}", web));
  app.login_nonce = std::move(*nonce);
  app.login_started = app.now();
  // With no last poll recorded, the next poll step skips its two-second spacing.
  app.login_last_poll.reset();
  app.dialog = app::shell::OpenDialog::BrowserLoginWait;
}

std::string resolve_display_name(const AppState& app, const api::MeProfile* me) {
  return api::resolve_display_name(app.config.nickname, me);
}

}  // namespace app::shell
