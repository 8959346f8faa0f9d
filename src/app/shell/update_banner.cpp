/*
 * Turns the service's version info and the download state into the banner's text, colours and
 * click behaviour. `compute_update_banner` first decides whether a banner exists and whether the
 * update is forced, then picks the wording from the state's variant. The progress helpers share
 * one rule: a total that is missing or zero counts as unknown, so nothing divides by it. Click
 * handling compares the spot at press with the spot at release.
 */
#include "app/shell/update_banner.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/shell/version.h"
#include "util/text.h"

namespace app::shell {

namespace {
constexpr float kMiB = 1048576.0f;
}

std::string download_progress_text(const UpdateDownloading& d) {
  const float received = static_cast<float>(d.received) / kMiB;
  if (d.total && *d.total != 0) {
    const float total = static_cast<float>(*d.total) / kMiB;
    const float pct = static_cast<float>(d.received) / static_cast<float>(*d.total) * 100.0f;
    return util::fill(" {}/{} MB({}%)", util::format_fixed(received, 1), util::format_fixed(total, 1),
                      util::format_fixed(pct, 0));
  }
  return util::fill(" {} MB", util::format_fixed(received, 1));
}

std::optional<float> download_fraction(const UpdateDownloading& d) {
  if (!d.total || *d.total == 0) return std::nullopt;
  const float f = static_cast<float>(d.received) / static_cast<float>(*d.total);
  // The floor keeps a sliver of bar in view at the start, so 0 of 10 MB gives 0.02; the cap holds
  // when more arrives than was declared.
  return std::clamp(f, 0.02f, 1.0f);
}

float download_bar_fraction(const UpdateDownloading& d, Duration running) {
  if (auto known = download_fraction(d)) return *known;
  const double seconds = std::chrono::duration<double>(running).count();
  return 0.35f + 0.15f * static_cast<float>(std::sin(3.0 * seconds));
}

std::optional<UpdateBanner> compute_update_banner(const std::optional<api::ClientVersionInfo>& info, const UpdateState& state,
                                                  std::string_view own) {
  if (!info || !is_newer_version(info->latest, own)) return std::nullopt;
  UpdateBanner b;
  // Reached only when the latest version is newer, so a minimum above `own` cannot force an update
  // by itself.
  b.forced = info->min && is_newer_version(*info->min, own);
  if (b.forced) {
    b.fill = palette::kRed;
    b.text_colour = palette::kWhite;
  } else {
    b.fill = palette::kGreen;
    b.text_colour = palette::kOnGreen;
  }
  b.clickable = true;
  if (std::holds_alternative<UpdateIdle>(state)) {
    b.text = b.forced ? util::fill("当前版本 v{} 过旧,已停止新对局——点击立即更新 v{}", own, info->latest)
                      : util::fill("有新版本 v{} 可用(当前 v{})——点击应用内更新", info->latest, own);
  } else if (const auto* d = std::get_if<UpdateDownloading>(&state)) {
    b.text = util::fill("正在下载 v{}…{}", info->latest, download_progress_text(*d));
    b.clickable = false;
  } else if (std::holds_alternative<UpdateReady>(state)) {
    b.text = util::fill("v{} 已下载完成——点击立即更新(退出并自动安装)", info->latest);
  } else if (const auto* f = std::get_if<UpdateFailed>(&state)) {
    b.text = util::fill("更新包下载失败({})——点击重试", f->message);
  }
  return b;
}

BannerSpot banner_spot(Vec2 point, const Rect& banner, const std::optional<Rect>& link) {
  // The link goes first: a point inside both rectangles must count as the link.
  if (link && link->contains(point)) return BannerSpot::Link;
  return banner.contains(point) ? BannerSpot::Banner : BannerSpot::Outside;
}

BannerSpot banner_click_spot(BannerSpot pressed, BannerSpot released) {
  return pressed == released ? released : BannerSpot::Outside;
}

}  // namespace app::shell
