/*
 * Turns service replies and plain numbers into the strings, colours and curve points that the
 * insights page and its leak map show. The reply readers take the held JSON, return nothing while
 * none is held, and fill missing members with defaults, so a partial reply still gives a full
 * card. The heat rows and the leak map share one loss colour scale, and signed figures share one
 * rounding rule, which rating.cpp and weekly.cpp use too. Nothing is cached here: results are
 * built anew from the arguments, and only play_for_data changes the app's state.
 */
#include "app/insights/insights.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/practice/session_control.h"
#include "game/texts.h"
#include "util/text.h"

namespace app::insights {

using namespace palette;

// The first bound above v wins, so a value on a bound takes the next step: 0.5 is already the
// second colour and 1.8 the last. Negative values take the first, which is why the leak map passes
// absolute values.
Rgba loss_heat_colour(double v) {
  if (v < 0.5) return rgb(46, 107, 79);
  if (v < 1.0) return rgb(138, 122, 47);
  if (v < 1.8) return rgb(176, 106, 42);
  return rgb(168, 58, 58);  // also NaN: every comparison above is false
}

std::string rounded_text(double v) { return std::to_string(util::saturate_cast<int64_t>(std::round(v))); }

// Compares the formatted strings, not the numbers, so the sign follows the same rounding as the
// text. With 1 decimal, -0.04 formats as "0.0" and gives 0, while -0.06 formats as "0.1" and gives
// -1.
int written_sign(double v, int decimals) {
  // A change that rounds to zero (-0.5, -0.04 to one decimal, -0.0) is
  // written as zero, whatever its sign.
  if (util::format_fixed(std::fabs(v), decimals) == util::format_fixed(0.0, decimals)) return 0;
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The magnitude is formatted without its sign and the sign is put in front, so -3.26 at 1 decimal
// becomes "-" and "3.3".
std::string signed_text(double v, int decimals) {
  // The sign goes with the number written: "+0", never "-0".
  return (written_sign(v, decimals) < 0 ? "-" : "+") + util::format_fixed(std::fabs(v), decimals);
}

namespace {

// A number of any kind as a double; anything else gives the default.
double number_or(const util::Json& obj, std::string_view key, double fallback) {
  return util::get_f64(obj, key).value_or(fallback);
}

// Rounded like the rating card: integers as they are, other numbers half
// away from zero.
std::string rounded_member(const util::Json& obj, std::string_view key, int64_t fallback) {
  // Unsigned is tested first so that a count beyond the int64 range is not read as a signed one.
  // Integers skip the double, which cannot hold each one above 2^53 exactly. A missing or
  // non-numeric member gives the fallback.
  const util::Json* v = util::get_member(obj, key);
  if (v && v->is_number_unsigned()) return std::to_string(v->get<uint64_t>());
  if (v && v->is_number_integer()) return std::to_string(v->get<int64_t>());
  if (v && v->is_number()) return rounded_text(v->get<double>());
  return std::to_string(fallback);
}

}  // namespace

// ---------------------------------------------------------------- improvement curve

std::vector<TrendPoint> read_trend_points(const util::Json& reply) {
  std::vector<TrendPoint> out;
  const util::Json* series = util::get_member(reply, "series");
  if (!series || !series->is_array()) return out;
  for (const util::Json& item : *series) {
    // The test is negated so that a NaN count is skipped along with zero and negative ones. An
    // absent n leaves the optional empty, and the item is kept.
    if (const std::optional<double> n = util::get_f64(item, "n"); n && !(*n > 0.0)) continue;
    out.push_back(TrendPoint{util::get_string(item, "date").value_or(""), number_or(item, "avg_ev_loss_bb", 0.0)});
  }
  return out;
}

std::string trend_caption(const util::Json& reply) {
  // A shared null value that the reference can bind to when the reply has no bucket; it is static
  // so that the reference stays valid. The lookups below then fall back to their defaults.
  static const util::Json kNull;
  const util::Json* b = util::get_member(reply, "bucket");
  const util::Json& bucket = b ? *b : kNull;
  const std::string street = util::get_string(bucket, "street").value_or("");
  const std::string position = util::get_string(bucket, "position").value_or("-");
  const std::string attribution = util::get_string(bucket, "attribution").value_or("");
  // A missing position and an explicit "-" are treated alike: the position part, with its trailing
  // space, is left out of the caption.
  const std::string pos_part = position == "-" ? std::string() : util::fill("{}位 ", position);
  return util::fill("「{} {}{}」平均 EV 损失/决策 · 按日", game::street_key_label(street), pos_part,
                    game::leak_kind_label(attribution));
}

std::optional<LeakTrend> read_leak_trend(const std::optional<util::Json>& reply) {
  if (!reply) return std::nullopt;
  return LeakTrend{read_trend_points(*reply), trend_caption(*reply)};
}

std::vector<Point> scale_curve_points(const std::vector<double>& values, float left, float top, float right,
                                      float bottom) {
  // These start values keep zero on the axis and the span at 0.01 or more, so a flat run of zeros
  // lies on the bottom edge instead of dividing by zero.
  double hi = 0.01, lo = 0.0;
  for (double v : values) {
    if (std::isnan(v)) continue;
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  std::vector<Point> out;
  const size_t n = values.size();
  for (size_t i = 0; i < n; ++i) {
    // The first value sits on the left edge and the last on the right; a lone value goes left, as
    // n - 1 would be zero.
    const float x = n > 1 ? left + (right - left) * static_cast<float>(i) / static_cast<float>(n - 1) : left;
    const double frac = (values[i] - lo) / std::max(hi - lo, 1e-9);
    // Screen y grows downwards, so the fraction is taken off the bottom. For values 0.5 and 1.0
    // between top 0 and bottom 100, the scale runs from 0 to 1 and the points land at y 50 and 0.
    const float y = bottom - static_cast<float>(frac) * (bottom - top);
    out.push_back(Point{x, y});
  }
  return out;
}

// The values are losses, so lower is better; an unchanged loss does not count as improving.
bool curve_improving(double first, double last) { return last < first; }

std::string curve_summary(double first, double last) {
  return util::fill("起点 {} → 最新 {}bb/决策 · {}", util::format_fixed(first, 2), util::format_fixed(last, 2),
                    curve_improving(first, last) ? "在改善,保持处方" : "未改善,考虑换练法");
}

// ---------------------------------------------------------------- decision totals

std::optional<std::vector<Tile>> overview_tiles(const std::optional<util::Json>& held) {
  // No reply held gives no tiles, whereas a held reply without counts gives tiles reading 0. A
  // zero count is muted, so the warning colours appear only when there is something to report.
  if (!held) return std::nullopt;
  const util::Json& overview = *held;
  auto count = [&](std::string_view key) { return util::get_u64(overview, key).value_or(0); };
  const uint64_t green = count("green"), yellow = count("yellow"), red = count("red");
  return std::vector<Tile>{
      Tile{std::to_string(count("total")), "总决策", kText},
      Tile{std::to_string(green), "稳健", green > 0 ? kGreen : kMuted},
      Tile{std::to_string(yellow), "可优化", yellow > 0 ? kAmber : kMuted},
      Tile{std::to_string(red), "显著偏离", red > 0 ? kRed : kMuted},
      Tile{util::format_shortest(number_or(overview, "avg_ev_loss_bb", 0.0)), "平均EV损失", kText},
  };
}

// ---------------------------------------------------------------- heat rows

std::string_view heat_street_label(std::string_view street) {
  if (street == "preflop") return "翻前";
  if (street == "flop") return "翻牌";
  if (street == "turn") return "转牌";
  return "河牌";
}

std::string heat_cell_text(double avg) { return util::format_fixed(avg, 2); }

HeatCell heat_cell(const api::StreetEvRow& row) {
  // The sample test comes first: a row without samples shows the dash even if it is also marked as
  // greyed out, since its average means nothing.
  if (row.samples == 0) return {"—", kRaised, kMuted};
  if (row.greyed_out) return {heat_cell_text(row.avg_ev_loss_bb), kDim, kBgDeep};
  return {heat_cell_text(row.avg_ev_loss_bb), loss_heat_colour(row.avg_ev_loss_bb), kBgDeep};
}

std::string heat_hover_text(const api::StreetEvRow& row) {
  if (row.samples == 0) return util::fill("热图格:{}还没有决策样本,打过这条街后才有平均 EV 损失。", heat_street_label(row.street));
  return util::fill("热图格:{}平均 EV 损失 {}bb/决策——颜色越红损失越大;EV 损失 = 你的动作与基准最优动作的期望值差距。",
                    heat_street_label(row.street), heat_cell_text(row.avg_ev_loss_bb));
}

std::string heat_samples_text(const api::StreetEvRow& row) {
  return util::fill(row.greyed_out ? "样本不足({})" : "{} 个决策", row.samples);
}

uint8_t heat_card_seats(uint8_t table_seats) {
  return (table_seats == 2 || table_seats == 8 || table_seats == 9) ? table_seats : 6;
}

void play_for_data(AppState& app) {
  // A running session is only brought back into view; starting a table here would put a new match
  // in its place.
  if (app.session) {
    app.page = shell::Page::of(shell::PageKind::Table);
    return;
  }
  practice::start_table_game(app, heat_card_seats(app.config.table_seats));
}

// ---------------------------------------------------------------- rating card

namespace {

// Returns a reference into the reply, or to a static null when there is no status, so the reply
// must outlive the result.
const util::Json& rating_status(const util::Json& reply) {
  static const util::Json kNull;
  const util::Json* s = util::get_member(reply, "status");
  return s ? *s : kNull;
}

}  // namespace

std::string rating_status_kind(const util::Json& reply) {
  return util::get_string(rating_status(reply), "kind").value_or("calibrating");
}

std::optional<InsightsRating> read_insights_rating(const std::optional<util::Json>& held) {
  if (!held) return std::nullopt;
  const util::Json& reply = *held;
  InsightsRating r;
  // These defaults look like real figures on the card. A caller that must tell a missing rating
  // from 1500 has to test the raw member, as shown_reply in rating.cpp does.
  r.rating = rounded_member(reply, "rating", 1500);
  r.rd = rounded_member(reply, "rd", 350);
  r.effective = util::get_u64(reply, "effective").value_or(0);
  // Divided as doubles, as integer division would give 0 up to the goal: 125 effective decisions
  // fill 0.25 of the bar, and 500 or more fill it.
  r.progress = static_cast<float>(std::min(static_cast<double>(r.effective) / 500.0, 1.0));
  const util::Json& status = rating_status(reply);
  const std::string kind = rating_status_kind(reply);
  if (kind == "calibrating") {
    r.status_line = util::fill("评级校准中 · 还需 {} 个有效决策", util::get_u64(status, "remaining").value_or(0));
  } else if (kind == "active") {
    r.status_line = util::fill("段位:{}", util::get_string(status, "dan").value_or("—"));
  } else {
    // Reached by any kind other than the two above, so an unfamiliar word from the service also
    // reads as resting.
    r.status_line = "休眠中:持续练习保持评级";
  }
  return r;
}

std::string rating_effective_text(const InsightsRating& r) {
  return util::fill("有效决策 {} 个 · 不确定度 ±{}", r.effective, r.rd);
}

// ---------------------------------------------------------------- resolved leaks

std::string resolved_age_text(std::optional<uint64_t> resolved_at, int64_t now_unix) {
  if (!resolved_at) return "本周";
  uint64_t age = 0;
  // The subtraction is unsigned, so it runs only when now is positive and later than the resolved
  // time. Otherwise the age stays 0 and reads as just now, as with a clock slightly behind the
  // service's.
  if (now_unix > 0 && static_cast<uint64_t>(now_unix) > *resolved_at) age = static_cast<uint64_t>(now_unix) - *resolved_at;
  if (age < 60) return "刚刚";
  // Divisions round down: 119 seconds is 1 minute, 7199 seconds 1 hour.
  if (age < 3600) return util::fill("{} 分钟前", age / 60);
  if (age < 86400) return util::fill("{} 小时前", age / 3600);
  return util::fill("{} 天前", age / 86400);
}

// ---------------------------------------------------------------- leak map

std::string_view leak_map_street_label(const std::optional<std::string>& street) {
  if (!street) return "—";
  return game::street_key_label(*street);
}

std::string_view leak_map_attribution_label(const std::optional<std::string>& attribution) {
  if (!attribution) return "—";
  return game::leak_kind_label(*attribution);
}

std::string leak_map_cell_text(const api::LeakCell& cell) {
  return util::format_fixed(std::fabs(cell.ev_loss_bb100.value_or(0.0)), 1);
}

// Dividing by 100 brings the value to the per-decision steps: -120 bb per 100 becomes 1.2 and
// takes the third colour. A cell without a value counts as 0 and takes the first.
Rgba leak_map_cell_colour(const api::LeakCell& cell) {
  return loss_heat_colour(std::fabs(cell.ev_loss_bb100.value_or(0.0)) / 100.0);
}

std::string leak_map_hover_text(const api::LeakCell& cell) {
  return util::fill("|{}| bb/百手 · 样本 {} 个决策——颜色=损失绝对值;点「去练这个弱项」从训练中心处方进入",
                    util::format_shortest(cell.ev_loss_bb100.value_or(0.0)), cell.n.value_or(0));
}

}  // namespace app::insights
