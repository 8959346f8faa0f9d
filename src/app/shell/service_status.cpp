#include "app/shell/service_status.h"

#include "app/app_state.h"

namespace app::shell {

std::string_view loading_text(const AppState& app) {
  return app.config.token ? "正在加载…" : "等待登录服务端…";
}

bool connecting_notice_shown(const AppState& app) { return !app.me || !app.config.token; }

std::string_view connecting_text(const AppState& app) {
  return app.config.token ? "正在连接服务端…" : "正在登录服务端…";
}

}  // namespace app::shell
