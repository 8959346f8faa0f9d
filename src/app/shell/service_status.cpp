#include "app/shell/service_status.h"

#include "api/login.h"
#include "app/app_state.h"

namespace app::shell {

LoginWait login_wait(const AppState& app) {
  if (!app.config.token) {
    if (last_failed(app.pacing, api::ApiOp::Guest) && !app.in_flight.contains(api::ApiOp::Guest))
      return LoginWait::Failed;
    return app.login_refused ? LoginWait::Renewing : LoginWait::LoggingIn;
  }
  // Also a new login stored in its place, until a request with it goes through.
  if (!app.login_refused) return LoginWait::None;
  const config::TokenSave& t = *app.config.token;
  // A hosted login whose reissue failed waits for the player to log in again.
  const bool renewable = t.kind == "guest" || (api::can_reissue_token(t) && !last_failed(app.pacing, api::ApiOp::Reissue));
  return renewable ? LoginWait::Renewing : LoginWait::RenewalFailed;
}

std::string_view loading_text(const AppState& app) {
  return app.config.token ? "正在加载…" : "等待登录服务端…";
}

bool connecting_notice_shown(const AppState& app) { return !app.me || !app.config.token; }

std::string_view login_wait_text(LoginWait wait) {
  switch (wait) {
    case LoginWait::LoggingIn: return "正在登录服务端…";
    case LoginWait::Failed: return "登录失败,稍后自动重试";
    case LoginWait::Renewing: return "登录已失效,正在重新登录…";
    case LoginWait::RenewalFailed: return "登录已失效,请在「我的」页重新登录";
    case LoginWait::None: break;
  }
  return {};
}

std::string_view connecting_text(const AppState& app) {
  const LoginWait wait = login_wait(app);
  return wait == LoginWait::None ? "正在连接服务端…" : login_wait_text(wait);
}

}  // namespace app::shell
