#include "app/shell/service_status.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "shell_pages_support.h"

namespace app::shell {
namespace {

class ServiceStatus : public testing::ShellState {};

// Without a login the pages wait for the login, with its own words, and the
// training centre's notice with its retry button shows even beside a profile
// still held from the login being renewed.
TEST_F(ServiceStatus, WithoutALoginThePagesSaySo) {
  const struct {
    bool login;
    bool profile;
    std::string_view loading;
    bool notice;
    std::string_view connecting;
  } cases[] = {
      {true, true, "正在加载…", false, "正在连接服务端…"},
      {true, false, "正在加载…", true, "正在连接服务端…"},
      {false, true, "等待登录服务端…", true, "正在登录服务端…"},
      {false, false, "等待登录服务端…", true, "正在登录服务端…"},
  };
  for (const auto& c : cases) {
    reset(c.login);
    if (c.profile) app.me = api::MeProfile{"u", std::nullopt, std::nullopt};
    EXPECT_EQ(loading_text(app), c.loading) << c.login << c.profile;
    EXPECT_EQ(connecting_notice_shown(app), c.notice) << c.login << c.profile;
    EXPECT_EQ(connecting_text(app), c.connecting) << c.login << c.profile;
  }
}

}  // namespace
}  // namespace app::shell
