#pragma once
// What the pages say of the service while a reply is missing: without a
// login they wait for the login, not for their replies.
#include <string_view>

namespace app {
struct AppState;
}

namespace app::shell {

// A card whose reply has not come: "正在加载…", or "等待登录服务端…" while
// no login is held (a renewal or a guest login under way or waiting to be
// sent again).
std::string_view loading_text(const AppState& app);

// The training centre's connecting notice, with its retry button: shown
// while no profile or no login is held.
bool connecting_notice_shown(const AppState& app);
// "正在连接服务端…", or "正在登录服务端…" while no login is held.
std::string_view connecting_text(const AppState& app);

}  // namespace app::shell
