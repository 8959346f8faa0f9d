#pragma once
// What the update banner shows, decided once per frame from the versions the
// service names and the download state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/reply_records.h"
#include "app/clock.h"
#include "app/colour.h"
#include "app/geometry.h"
#include "app/shell/update_state.h"

namespace app::shell {

struct UpdateBanner {
  std::string text;
  Rgba fill;
  Rgba text_colour;
  bool clickable = false;
  bool forced = false;
};

// " 1.5/10.0 MB(15%)" or " 1.5 MB".
std::string download_progress_text(const UpdateDownloading& d);
// Fraction of the bar: received / total kept in [0.02, 1]; none when the
// total is unknown (the bar pulses then).
std::optional<float> download_fraction(const UpdateDownloading& d);
// The bar as drawn: that fraction, or without a total a pulse between 0.2
// and 0.5 (3 radians a second of the time the program has run).
float download_bar_fraction(const UpdateDownloading& d, Duration running);

// None when no version info is held or its latest version is not newer than
// `own` (even when the minimum is).
std::optional<UpdateBanner> compute_update_banner(const std::optional<api::ClientVersionInfo>& info, const UpdateState& state,
                                                  std::string_view own);

// Where a point falls on the banner: on its "浏览器下载" link (when one is
// shown), elsewhere on the banner, or outside it.
enum class BannerSpot : uint8_t { Outside, Banner, Link };
BannerSpot banner_spot(Vec2 point, const Rect& banner, const std::optional<Rect>& link);
// A click acts where the button went down and came up again: a press dragged
// off the banner, or from the link to the rest of the banner or back, acts on
// nothing.
BannerSpot banner_click_spot(BannerSpot pressed, BannerSpot released);

}  // namespace app::shell
