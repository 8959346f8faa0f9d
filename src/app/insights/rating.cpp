#include "app/insights/rating.h"

#include "app/app_state.h"
#include "app/insights/insights.h"
#include "app/shell/tier_label.h"
#include "util/text.h"
#include "util/unicode.h"

namespace app::insights {

using namespace palette;

RatingSource rating_card_source(const AppState& app) {
  RatingSource src;
  if (app.rating_json) src.status_kind = rating_status_kind(*app.rating_json);
  // The history's newest point while the rating reply agrees with it as
  // shown; once play has moved the reply past it (its rating, RD or tier,
  // even across a tier's edge within one rounded point), the reply is the
  // newer word: rating, RD and tier all from it, so no page lags another.
  if (app.rating_history && app.rating_history->current && !rating_history_behind(app)) {
    const api::RatingCurrent& cur = *app.rating_history->current;
    src.rating = cur.rating;
    src.rd = cur.rd;
    src.tier = cur.tier.value_or("");
    return src;
  }
  if (app.rating_json) {
    const util::Json& r = *app.rating_json;
    src.rating = util::get_f64(r, "rating");
    src.rd = util::get_f64(r, "rd");
    if (r.is_object()) {
      auto it = r.find("status");
      if (it != r.end()) src.tier = util::get_string(*it, "dan").value_or("");
    }
  }
  return src;
}

std::string medallion_text(const RatingSource& src) { return src.rating ? rounded_text(*src.rating) : "—"; }

ShownTier shown_tier(const std::optional<std::string>& level, const RatingSource& src) {
  const std::string_view label = shell::tier_label_for_level(level).text;
  if (!src.rating) return {shell::tier_badge_text(label), std::string(label)};
  if (src.status_kind != "active") {
    // A rating still calibrating (or resting) names no tier: its word is
    // the service's default until enough decisions are graded.
    std::string badge = shell::tier_badge_text(label);
    const bool resting = src.status_kind && *src.status_kind != "calibrating";
    std::string caption = util::fill("{} · {}", badge, resting ? "评级休眠中" : "评级校准中");
    return {std::move(badge), std::move(caption)};
  }
  const std::string tier(util::trim_white_space(src.tier));
  if (tier.empty()) return {"", "服务端评级"};
  return {tier, util::fill("{} · 服务端评级", tier)};
}

ShownTier shown_tier(const AppState& app) { return shown_tier(app.config.level, rating_card_source(app)); }

namespace {

// The reply as the pages write it; an RD or tier word it lacks is none.
struct ShownReply {
  std::string rating;
  std::optional<std::string> rd;
  std::optional<std::string> tier;
};

std::optional<ShownReply> shown_reply(const AppState& app) {
  if (!app.rating_json || !util::get_f64(*app.rating_json, "rating")) return std::nullopt;
  const std::optional<InsightsRating> card = read_insights_rating(app.rating_json);
  if (!card) return std::nullopt;
  ShownReply shown{card->rating, std::nullopt, std::nullopt};
  if (util::get_f64(*app.rating_json, "rd")) shown.rd = card->rd;
  if (const util::Json* status = util::get_member(*app.rating_json, "status"))
    if (std::optional<std::string> dan = util::get_string(*status, "dan"))
      shown.tier = std::string(util::trim_white_space(*dan));
  return shown;
}

std::string shown_text(const ShownReply& r) {
  return util::fill("{} · ±{} · {}", r.rating, r.rd.value_or(""), r.tier.value_or(""));
}

}  // namespace

std::optional<std::string> rating_reply_shown(const AppState& app) {
  const std::optional<ShownReply> reply = shown_reply(app);
  if (!reply) return std::nullopt;
  return shown_text(*reply);
}

std::optional<std::string> rating_history_behind(const AppState& app) {
  if (!app.rating_history || !app.rating_history->current) return std::nullopt;
  const std::optional<ShownReply> reply = shown_reply(app);
  if (!reply) return std::nullopt;
  const api::RatingCurrent& cur = *app.rating_history->current;
  RatingSource newest;
  newest.rating = cur.rating;
  const bool rating_differs = medallion_text(newest) != reply->rating;
  // A history without an RD writes no RD line: that differs from any RD.
  const bool rd_differs = reply->rd && (!cur.rd || rounded_text(*cur.rd) != *reply->rd);
  const bool tier_differs = reply->tier && util::trim_white_space(cur.tier.value_or("")) != *reply->tier;
  if (!rating_differs && !rd_differs && !tier_differs) return std::nullopt;
  return shown_text(*reply);
}

std::string medallion_caption(const AppState& app, const RatingSource& src) {
  if (!src.rating) return "未评级 · 对局后由服务端校准";
  return shown_tier(app.config.level, src).caption;
}

std::optional<std::string> rd_line(const RatingSource& src) {
  if (!src.rd) return std::nullopt;
  return util::fill("不确定度 ±{} · {}", rounded_text(*src.rd),
                    *src.rd < 80.0 ? "已收敛(±小 = 样本足够,分数可信)" : "校准中(±大 = 多打有效决策会更准)");
}

HistoryRow history_row(const api::RatingEvent& ev) {
  HistoryRow row;
  const double delta = ev.delta.value_or(0.0);
  // The mark and the colour go with the change as written: -0.5 reads "+0".
  const int sign = written_sign(delta, 0);
  if (sign > 0) {
    row.mark = "▲";
    row.colour = kGreen;
  } else if (sign < 0) {
    row.mark = "▼";
    row.colour = kRed;
  } else {
    row.mark = "—";
    row.colour = kMuted;
  }
  row.period = ev.period.value_or("—");
  row.change = util::fill("{}(→ {})", signed_text(delta, 0), rounded_text(ev.after.value_or(0.0)));
  row.summary = ev.summary.value_or("");
  if (ev.effective_decisions) row.effective = util::fill("有效决策 {} 个", *ev.effective_decisions);
  return row;
}

std::optional<std::string> last_rating_line(std::optional<double> last_rating_seen) {
  if (!last_rating_seen) return std::nullopt;
  return util::fill("当前 {} 分", rounded_text(*last_rating_seen));
}

}  // namespace app::insights
