/*
 * Checks the functions that decide what the update banner shows and what a click on it means.
 * compute_update_banner takes the version info, the download state and the running version, and
 * gives nothing or a text, its colours and whether it can be clicked. The download helpers turn
 * byte counts and running time into a bar, and the spot helpers judge a press and a release
 * together. Each result depends on the arguments alone, so no window or download is needed.
 */
#include "app/shell/update_banner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

namespace {

using api::ClientVersionInfo;

// The .invalid domain is reserved and never resolves, so this address cannot lead anywhere.
ClientVersionInfo info(std::string latest, std::optional<std::string> min = std::nullopt) {
  return ClientVersionInfo{std::move(latest), "https://example.invalid/x.exe", std::move(min)};
}

// Only the latest version decides whether the banner appears. "0.4" counts as 0.4.0 and is newer
// than 0.3.3, while "0.3.4-beta" counts as 0.3.0, because a part that is not a plain number
// becomes 0.
TEST(UpdateBanner, ShowsOnlyForANewerLatestVersion) {
  struct Case {
    std::optional<ClientVersionInfo> info;
    bool shown;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {info("0.3.3"), false},
      {info("0.3.3", "0.4.0"), false},  // a newer minimum alone shows nothing
      {info("0.3.10"), true},
      {info("0.4"), true},
      {info("0.3.4-beta"), false},
  };
  for (const auto& c : cases) {
    const auto b = app::shell::compute_update_banner(c.info, app::shell::UpdateIdle{}, "0.3.3");
    EXPECT_EQ(b.has_value(), c.shown) << (c.info ? c.info->latest : "none");
  }
}

// The forced text comes from a minimum above the running version, 0.3.4 over 0.3.3. A megabyte is
// 1048576 bytes, so 1572864 of 10485760 reads 1.5/10.0 MB and 15%. A declared size of zero is
// handled like an unknown one, which avoids a division by zero and shows no percentage.
TEST(UpdateBanner, TextsByState) {
  struct Case {
    const char* what;
    ClientVersionInfo info;
    app::shell::UpdateState state;
    std::string text;
    bool clickable;
  };
  const Case cases[] = {
      {"idle", info("0.3.10"), app::shell::UpdateIdle{}, "有新版本 v0.3.10 可用(当前 v0.3.3)——点击应用内更新", true},
      {"forced", info("0.4.0", "0.3.4"), app::shell::UpdateIdle{}, "当前版本 v0.3.3 过旧,已停止新对局——点击立即更新 v0.4.0", true},
      {"downloading, size known", info("0.4.0"), app::shell::UpdateDownloading{10485760, 1572864},
       "正在下载 v0.4.0… 1.5/10.0 MB(15%)", false},
      {"downloading, size unknown", info("0.4.0"), app::shell::UpdateDownloading{std::nullopt, 3670016},
       "正在下载 v0.4.0… 3.5 MB", false},
      {"downloading, size zero", info("0.4.0"), app::shell::UpdateDownloading{0, 0}, "正在下载 v0.4.0… 0.0 MB", false},
      {"ready", info("0.4.0"), app::shell::UpdateReady{"/tmp/x.exe"}, "v0.4.0 已下载完成——点击立即更新(退出并自动安装)", true},
      {"failed", info("0.4.0"), app::shell::UpdateFailed{"下载中断"}, "更新包下载失败(下载中断)——点击重试", true},
  };
  for (const auto& c : cases) {
    const auto b = app::shell::compute_update_banner(c.info, c.state, "0.3.3");
    ASSERT_TRUE(b.has_value()) << c.what;
    EXPECT_EQ(b->text, c.text) << c.what;
    EXPECT_EQ(b->clickable, c.clickable) << c.what;
  }
}

// The minimum 0.3.10 is above 0.3.3 only when compared as numbers, so the red case checks that as
// well as the failed state.
TEST(UpdateBanner, ColoursFollowTheForcedFlagInEveryState) {
  const auto plain = app::shell::compute_update_banner(info("0.4.0"), app::shell::UpdateDownloading{}, "0.3.3");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->fill, app::palette::kGreen);
  EXPECT_EQ(plain->text_colour, app::rgb(6, 35, 26));
  const auto forced = app::shell::compute_update_banner(info("0.4.0", "0.3.10"), app::shell::UpdateFailed{"x"}, "0.3.3");
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->fill, app::palette::kRed);
  EXPECT_EQ(forced->text_colour, app::rgb(255, 255, 255));
}

// A known size gives a fraction held between 0.02 and 1: 1 of 100 bytes would be 0.01 and becomes
// 0.02, 150 of 100 becomes 1.0.
TEST(UpdateBanner, ProgressBarFraction) {
  EXPECT_FALSE(app::shell::download_fraction(app::shell::UpdateDownloading{std::nullopt, 5}).has_value());
  EXPECT_FALSE(app::shell::download_fraction(app::shell::UpdateDownloading{0, 5}).has_value());
  EXPECT_FLOAT_EQ(*app::shell::download_fraction(app::shell::UpdateDownloading{100, 1}), 0.02f);
  EXPECT_FLOAT_EQ(*app::shell::download_fraction(app::shell::UpdateDownloading{100, 50}), 0.5f);
  EXPECT_FLOAT_EQ(*app::shell::download_fraction(app::shell::UpdateDownloading{100, 150}), 1.0f);
  // More than declared: the bar stays full while the percentage passes 100.
  EXPECT_EQ(app::shell::download_progress_text(app::shell::UpdateDownloading{1048576, 1572864}), " 1.5/1.0 MB(150%)");
}

// The pulse is 0.35 + 0.15 × sin(3t), with t in seconds. At 523 ms the sine of 1.569 is almost 1
// and gives about 0.50; at 1571 ms the sine of 4.713 is almost -1 and gives about 0.20.
TEST(UpdateBanner, BarWithoutATotalPulsesByTheRunningTime) {
  using std::chrono::milliseconds;
  const app::shell::UpdateDownloading unknown{std::nullopt, 5};
  struct Case {
    milliseconds running;
    float fraction;
  } cases[] = {
      {milliseconds(0), 0.35f},
      {milliseconds(523), 0.35f + 0.15f * std::sin(1.569f)},  // near the top
      {milliseconds(1571), 0.35f + 0.15f * std::sin(4.713f)},  // near the bottom
  };
  for (const Case& c : cases)
    EXPECT_NEAR(app::shell::download_bar_fraction(unknown, c.running), c.fraction, 1e-4f) << c.running.count();
  EXPECT_GT(app::shell::download_bar_fraction(unknown, milliseconds(523)), 0.49f);
  EXPECT_LT(app::shell::download_bar_fraction(unknown, milliseconds(1571)), 0.21f);
  // A known total: the fraction, whatever the time.
  EXPECT_FLOAT_EQ(app::shell::download_bar_fraction(app::shell::UpdateDownloading{100, 50}, milliseconds(523)), 0.5f);
}

// A click counts only when press and release hit the same spot. The link lies inside the banner,
// so it has to win over the banner while it is shown; without it the point (1200, 15) is plain
// banner. The bottom edge at y = 30 is already outside.
TEST(UpdateBanner, AClickActsWhereItWasPressedAndReleased) {
  using app::shell::BannerSpot;
  const app::Rect banner{212.0f, 0.0f, 1240.0f, 30.0f};
  const app::Rect link{1150.0f, 5.0f, 1240.0f, 25.0f};
  struct Case {
    const char* what;
    app::Vec2 pressed, released;
    bool failed;  // the link is shown
    BannerSpot spot;
  };
  const Case cases[] = {
      {"on the banner", {400, 15}, {420, 18}, false, BannerSpot::Banner},
      {"dragged off the banner", {400, 15}, {400, 200}, false, BannerSpot::Outside},
      {"dragged onto the banner", {400, 200}, {400, 15}, false, BannerSpot::Outside},
      {"on the link", {1200, 15}, {1210, 12}, true, BannerSpot::Link},
      {"from the link to the banner", {1200, 15}, {600, 15}, true, BannerSpot::Outside},
      {"from the banner to the link", {600, 15}, {1200, 15}, true, BannerSpot::Outside},
      {"the link's corner without a link", {1200, 15}, {1210, 12}, false, BannerSpot::Banner},
      {"the bottom edge belongs below", {400, 30}, {400, 30}, false, BannerSpot::Outside},
  };
  for (const Case& c : cases) {
    const std::optional<app::Rect> shown = c.failed ? std::optional(link) : std::nullopt;
    const BannerSpot pressed = app::shell::banner_spot(c.pressed, banner, shown);
    const BannerSpot released = app::shell::banner_spot(c.released, banner, shown);
    EXPECT_EQ(app::shell::banner_click_spot(pressed, released), c.spot) << c.what;
  }
}

}  // namespace
