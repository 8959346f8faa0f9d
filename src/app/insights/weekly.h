#pragma once
// The weekly progress report: the card's texts and the share text.
#include <string>
#include <vector>

#include "api/reply_records.h"
#include "app/colour.h"

namespace app::insights {

// Labels of the resolved leaks in list order (a missing key is the empty key).
std::vector<std::string> label_weekly_leaks(const std::vector<api::LeakResolved>& resolved);

std::string weekly_date_line(const api::WeeklyJson& w);  // "{} ~ {}" or "本周"

struct WeeklyTiles {
  std::string hands;         // decimal or "—"
  std::string bb100;         // signed, one decimal, or "—"
  std::string rating_delta;  // signed, no decimals, or "—"
};
WeeklyTiles weekly_tiles(const api::WeeklyJson& w);

struct ImprovedLine {
  std::string text;
  bool better = false;  // green with "√"; muted with "(继续观察)" otherwise
};
ImprovedLine improved_line(const api::LeakImproved& leak);

std::string resolved_line(const api::WeeklyJson& w);  // labels joined by " · "
// The card's no-data text is shown: no hands, no improving leaks, no suggestions.
bool weekly_has_no_data(const api::WeeklyJson& w);

std::string format_weekly_share_text(const api::WeeklyJson& w);

}  // namespace app::insights
