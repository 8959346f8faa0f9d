/*
 * Decides from the app state what a page shows, which data it asks for and when another page must
 * take its place. The request functions look at what is already held, so they can run again in
 * every frame. A decision page rests on three pieces of shared state: the index in the page, the
 * flag that picks the hand list, and an optional named decision. Opening one sets all three before
 * the hand is read back through the same lookup that drawing uses. The fallbacks change the
 * current page and return true, so the caller can stop there.
 */
#include "app/shell/page_rules.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <vector>

#include "api/api_op.h"
#include "app/app_state.h"
#include "app/practice/summary_page.h"
#include "app/review/saved_sessions.h"
#include "app/shell/api_triggers.h"
#include "app/shell/login_flow.h"
#include "game/texts.h"
#include "util/text.h"

namespace app::shell {

using api::ApiOp;

std::string_view greeting_for_unix_seconds(int64_t seconds) {
  if (seconds < 0) return "早上好";
  // Shifts by eight hours, then keeps the second of the day: 0 becomes 28800, which is 08:00 and a
  // morning greeting, while 57600 wraps to 0, midnight. Negative input has returned already, so
  // the remainder is never negative.
  const int64_t s = (seconds + 28800) % 86400;
  if (s < 21600) return "夜深了";
  if (s < 43200) return "早上好";
  if (s < 64800) return "下午好";
  return "晚上好";
}

std::string_view greeting_at(std::chrono::system_clock::time_point t) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return greeting_for_unix_seconds(static_cast<int64_t>(secs));
}

std::string home_subtitle(const AppState& app, std::string_view greeting) {
  const api::MeProfile* me = app.me ? &*app.me : nullptr;
  return util::fill("{},{}", greeting, shell::resolve_display_name(app, me));
}

std::string result_bb_text(std::optional<double> result_bb) {
  if (!result_bb) return "—";
  // A negative zero reads as a plain 0: "+-0bb" would make no sense.
  const double v = *result_bb == 0.0 ? 0.0 : *result_bb;
  return util::fill("{}{}bb", v >= 0.0 ? "+" : "", util::format_shortest(v));
}

std::string decision_title(const game::HandRec& hand) { return util::fill("手牌 #{}", hand.hand_no); }

std::string decision_subtitle(const game::HandRec& hand) {
  return util::join_known({game::position_text(hand.pos), util::fill("终池 {}bb", util::format_shortest(hand.pot_bb)),
                           util::fill("结果 {}", result_bb_text(hand.result_bb))},
                          " · ");
}

size_t decision_street_index(uint64_t review_index, const game::HandRec& hand) {
  // Must come before the clamp: with no streets, size() - 1 would wrap to a huge value. With three
  // streets, a review index of 5 gives 2.
  if (hand.streets.empty()) return 0;
  return static_cast<size_t>(std::min<uint64_t>(review_index, hand.streets.size() - 1));
}

// Looks for the street log by name first, since a log's position need not equal the decision's
// street number. Only when no name matches is that number used, clamped to the logs there are.
size_t decision_opening_street(const game::HandRec& hand) {
  if (!hand.worst) return 0;
  for (size_t i = 0; i < hand.streets.size(); ++i)
    if (hand.streets[i].name == hand.worst->street_name) return i;
  return decision_street_index(hand.worst->street, hand);
}

std::string_view summary_subtitle(const AppState& app) {
  return practice::previous_match_line(app) ? kLastSummarySubtitle : kSummarySubtitle;
}

void home_page_requests(AppState& app) {
  if (app.me) request_missing_or_old(app, ApiOp::Overview, app.overview_json.has_value());
  // The header's tier badge reads the rating reply, and the held history
  // once it lags the reply: asked again, so the pages read one rating,
  // tier and RD.
  if (app.me) request_missing_or_old(app, ApiOp::Rating, app.rating_json.has_value());
  refresh_rating_history_when_behind(app);
  // Today and the diagnosis are asked for even without a profile, unlike the overview and rating
  // above.
  request_missing_or_old(app, ApiOp::Today, app.today.has_value());
  request_missing_or_old(app, ApiOp::Diagnosis, app.diagnosis_json.has_value());
}

void insights_page_requests(AppState& app) {
  if (!app.me) return;
  request_missing_or_old(app, ApiOp::Overview, app.overview_json.has_value());
  request_missing_or_old(app, ApiOp::Heatmap, app.heatmap_rows.has_value());
  request_missing_or_old(app, ApiOp::Rating, app.rating_json.has_value());
  // Each on its own: one that keeps failing must not send the other again
  // on every frame.
  request_missing_or_old(app, ApiOp::PreflopStats, app.preflop_stats_json.has_value());
  request_missing_or_old(app, ApiOp::LeakTrend, app.leak_trend_json.has_value());
  request_missing_or_old(app, ApiOp::LeakMap, app.leak_map.has_value());
  // The Glicko card reads the history, the resolved leaks the weekly report.
  refresh_rating_progress(app);
}

void progress_page_requests(AppState& app) {
  refresh_rating_progress(app);
  // The benchmark line reads the last rating seen, which only this reply moves.
  request_missing_or_old(app, ApiOp::Rating, app.rating_json.has_value());
}

void charts_page_requests(AppState& app) {
  // The charts show the statistics the insights page asked for; they only
  // keep them up to date after play.
  if (app.preflop_stats_json && held_is_old(app.pacing, ApiOp::PreflopStats))
    request_marked_op(app, ApiOp::PreflopStats);
}

void refresh_insights_rating_card(AppState& app) {
  // The waits are lifted for all three before any refresh is tried, otherwise an earlier failure
  // could still hold one back.
  for (ApiOp op : {ApiOp::Heatmap, ApiOp::Rating, ApiOp::Overview}) send_at_once(app.pacing, op);
  refresh_heatmap(app);
  refresh_rating(app);
  refresh_overview(app);
}

// The lists are static, so the returned span stays valid after the call. A page without a list
// gets an empty span, which makes sending its requests at once do nothing.
std::span<const ApiOp> page_operations(PageKind kind) {
  static constexpr ApiOp kHome[] = {ApiOp::Guest,     ApiOp::Me,     ApiOp::Overview,     ApiOp::Today,
                                   ApiOp::Diagnosis, ApiOp::Rating, ApiOp::RatingHistory};
  static constexpr ApiOp kDrills[] = {ApiOp::Courses};
  static constexpr ApiOp kInsights[] = {ApiOp::PreflopStats, ApiOp::LeakTrend,       ApiOp::Heatmap,
                                        ApiOp::Rating,       ApiOp::Overview,        ApiOp::LeakMap,
                                        ApiOp::RatingHistory, ApiOp::RatingBenchmark, ApiOp::ProgressWeekly};
  static constexpr ApiOp kProgress[] = {ApiOp::RatingHistory, ApiOp::RatingBenchmark, ApiOp::ProgressWeekly,
                                        ApiOp::Rating};
  static constexpr ApiOp kAccount[] = {ApiOp::Me};
  static constexpr ApiOp kCharts[] = {ApiOp::PreflopStats};
  switch (kind) {
    case PageKind::Home:
      return kHome;
    case PageKind::Drills:
      return kDrills;
    case PageKind::Insights:
      return kInsights;
    case PageKind::Progress:
      return kProgress;
    case PageKind::Account:
      return kAccount;
    case PageKind::Charts:
      return kCharts;
    default:
      return {};
  }
}

void send_page_requests_at_once(AppState& app, PageKind kind) {
  for (ApiOp op : page_operations(kind)) send_at_once(app.pacing, op);
}

// Returns a reference into the app state, not a copy: it follows later changes to that list. The
// from-table flag counts only on a decision page, so a value left over from an earlier decision
// does not affect other pages.
const std::vector<game::HandRec>& page_hands(const AppState& app, const Page& page) {
  const bool table = page.is(PageKind::Table) || (page.is(PageKind::Decision) && app.decision_from_table);
  return table ? app.table.hands : app.hand_log;
}

const game::HandRec* decision_hand(const AppState& app) {
  if (!app.page.is(PageKind::Decision)) return nullptr;
  const std::vector<game::HandRec>& hands = page_hands(app, app.page);
  // Compared at full 64-bit width before the cast, so a large index cannot be cut down to a valid
  // one. An empty list fails here too.
  if (app.page.decision_index >= hands.size()) return nullptr;
  return &hands[static_cast<size_t>(app.page.decision_index)];
}

std::optional<game::HandRec> decision_page_hand(const AppState& app) {
  const game::HandRec* hand = decision_hand(app);
  if (!hand) return std::nullopt;
  // A copy, so that putting in the named decision leaves the stored hand record unchanged.
  game::HandRec shown = *hand;
  // A named decision with another hand number is ignored, and the hand is shown as recorded.
  if (app.review_decision && app.review_decision->hand_no == hand->hand_no) {
    const game::DecisionRec& d = *app.review_decision;
    shown.worst = d;
    // A decision without a verdict keeps the hand's; one without an ev shows 0.
    shown.verdict = d.verdict.value_or(hand->verdict);
    shown.ev = d.ev.value_or(0.0);
  }
  return shown;
}

void open_decision_page(AppState& app, size_t index, bool from_table, std::optional<game::DecisionRec> named) {
  app.decision_from_table = from_table;
  app.review_decision = std::move(named);
  app.page = Page::decision(index);
  app.page_scroll_to_top = true;
  // The lookup reads the page, the from-table flag and the named decision, so all three must be
  // set by now. An index past the end gives no hand and street 0, and the fallback then leads to
  // the review centre.
  const std::optional<game::HandRec> shown = decision_page_hand(app);
  app.review_index = shown ? decision_opening_street(*shown) : 0;
}

void open_summary_decision(AppState& app, size_t index) { open_decision_page(app, index, false, std::nullopt); }

void decision_back(AppState& app) {
  // Once the match has ended, the review centre opens even for a decision that came from the
  // table. The flag is then left set, which does no harm: opening the next decision sets it anew.
  if (app.decision_from_table && !app.table.ended) {
    app.decision_from_table = false;
    app.page = Page::of(PageKind::Table);
  } else {
    app.page = Page::of(PageKind::Review);
  }
}

bool fall_back_from_summary(AppState& app) {
  if (app.summary) return false;
  app.page = Page::home();
  return true;
}

bool fall_back_from_decision(AppState& app) {
  if (decision_hand(app)) return false;
  app.page = Page::of(PageKind::Review);
  return true;
}

bool fall_back_from_table(AppState& app) {
  if (!app.drill) return false;
  app.page = Page::of(PageKind::Drills);
  return true;
}

bool load_newest_saved_session(AppState& app) {
  if (app.summary) return false;
  const std::optional<std::filesystem::path> dir = review::sessions_dir();
  if (!dir) return false;
  auto listing = review::open_listing(*dir);
  if (!listing) return false;
  std::vector<std::filesystem::path> paths = review::list_session_json_paths(*listing);
  // Greatest name first (path comparison goes component by component).
  std::sort(paths.begin(), paths.end());
  // Newest here means the greatest path, not the file time, so the order relies on how the files
  // are named.
  std::reverse(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::vector<game::SavedSession> read = review::load_saved_sessions({path});
    // A file that yields no session is passed over and the next lower name is tried.
    if (read.empty()) continue;
    game::SavedSession& s = read.front();
    // Summary and hand log are replaced together, because decision indexes opened from the summary
    // count into this log.
    app.summary = std::move(s.summary);
    app.hand_log = std::move(s.hand_log);
    return true;
  }
  return false;
}

bool load_saved_session_when_due(AppState& app) {
  if (!app.page.is(PageKind::Review)) {
    // Each frame on another page sets this again, so coming back to the review centre allows one
    // new attempt.
    app.saved_session_load_due = true;
    return false;
  }
  // A held summary leaves the load due, so it can still happen on this page if the summary goes
  // away.
  if (!app.saved_session_load_due || app.summary) return false;
  // Cleared before the attempt, so a load that finds nothing is not repeated in the next frame.
  app.saved_session_load_due = false;
  return load_newest_saved_session(app);
}

DrillsView drills_view(const std::optional<practice::DrillState>& drill) {
  if (!drill) return DrillsView::Library;
  if (drill->scene) return DrillsView::DrillTable;
  // Without a scene: the first question is still coming, or it came without one.
  return drill->legal ? DrillsView::Library : DrillsView::DrillTable;
}

}  // namespace app::shell
