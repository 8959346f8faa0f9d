#pragma once
// What the pages say of the service while a reply is missing: without a
// login they wait for the login, not for their replies.
#include <cstdint>
#include <string_view>

namespace app {
struct AppState;
}

namespace app::shell {

// What the login is doing. Without a stored login a guest login is always
// under way or waiting to be sent again after a failure.
enum class LoginWait : uint8_t {
  None,           // a login is held and nothing said it was refused
  LoggingIn,      // no login held, a guest login under way
  Failed,         // no login held, the last guest login failed: sent again after its wait
  Renewing,       // the service refused the login: a renewal is under way or due, or its new login untried
  RenewalFailed,  // the service refused a login that cannot be renewed here, or whose reissue failed
};
LoginWait login_wait(const AppState& app);
// "正在登录服务端…", "登录失败,稍后自动重试", "登录已失效,正在重新登录…",
// "登录已失效,请在「我的」页重新登录"; empty for None.
std::string_view login_wait_text(LoginWait wait);

// A card whose reply has not come: "正在加载…", or "等待登录服务端…" while
// no login is held (a renewal or a guest login under way or waiting to be
// sent again).
std::string_view loading_text(const AppState& app);

// The training centre's connecting notice, with its retry button: shown
// while no profile or no login is held.
bool connecting_notice_shown(const AppState& app);
// What the login is doing (login_wait_text), else "正在连接服务端…".
std::string_view connecting_text(const AppState& app);

}  // namespace app::shell
