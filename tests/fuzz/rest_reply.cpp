// REST replies: the first byte names the operation, the rest is the body as
// the HTTP client reads it. The reply goes through the dispatcher into the
// application state, and everything the pages read from what it stored is
// read as they read it. Only read, never written back.
#include "api/api_op.h"
#include "api/reply_records.h"
#include "api/workers.h"
#include "app/app_state.h"
#include "app/insights/insights.h"
#include "app/insights/rating.h"
#include "app/insights/weekly.h"
#include "app/practice/drills.h"
#include "app/practice/home.h"
#include "app/shell/reply_dispatch.h"
#include "fuzz.h"
#include "util/json.h"

namespace {

namespace ins = app::insights;

// Calls the page readers on whatever the dispatcher stored and discards the results, since
// reaching the end is the test. Readers outside an if also run when their reply was never stored,
// so they must cope with the initial state.
void read_held_replies(const app::AppState& app) {
  (void)app::practice::weakness_view(app.overview_json);
  (void)app::practice::today_counts(app.overview_json);
  const auto top_leak = app::practice::first_top_leak(app);
  (void)app::practice::weakness_text(app.overview_json, top_leak);
  (void)ins::overview_tiles(app.overview_json);
  // The curve is built from the average losses alone; a trend read without points hands over an
  // empty vector.
  if (const auto trend = ins::read_leak_trend(app.leak_trend_json)) {
    std::vector<double> values;
    for (const ins::TrendPoint& p : trend->points) values.push_back(p.avg_ev_loss_bb);
    (void)ins::scale_curve_points(values, 0, 0, 100, 100);
  }
  if (const auto rating = ins::read_insights_rating(app.rating_json)) (void)ins::rating_effective_text(*rating);
  const ins::RatingSource source = ins::rating_card_source(app);
  (void)ins::medallion_caption(app, source);
  (void)ins::shown_tier(app);
  (void)ins::rd_line(source);
  if (app.rating_history)
    for (const auto& ev : app.rating_history->events) (void)ins::history_row(ev);
  // The form choice is not enough to enter here: app.today must also hold a value, because both
  // readers dereference it.
  if (app.today && app::practice::use_today_form(app.today)) {
    (void)app::practice::today_title(*app.today);
    (void)app::practice::today_drill_street(*app.today);
  }
  (void)app::practice::fallback_button(app);
  if (app.weekly) {
    (void)ins::weekly_date_line(*app.weekly);
    (void)ins::weekly_tiles(*app.weekly);
    (void)ins::resolved_line(*app.weekly);
    (void)ins::format_weekly_share_text(*app.weekly);
    for (const auto& leak : app.weekly->leaks_improved) (void)ins::improved_line(leak);
    // A constant is passed rather than the clock, so the same input makes the same call on each
    // run.
    for (const auto& leak : app.weekly->leaks_resolved) (void)ins::resolved_age_text(leak.resolved_at, 1700000000);
  }
  if (app.leak_map)
    for (const api::LeakCell& cell : app.leak_map->cells) {
      (void)ins::leak_map_cell_text(cell);
      (void)ins::leak_map_cell_colour(cell);
      (void)ins::leak_map_hover_text(cell);
    }
  if (app.heatmap_rows)
    for (const api::StreetEvRow& row : *app.heatmap_rows) {
      (void)ins::heat_cell_text(row.avg_ev_loss_bb);
      (void)ins::heat_hover_text(row);
      (void)ins::heat_samples_text(row);
    }
  if (app.courses)
    for (const api::CourseJson& course : *app.courses)
      for (const api::ScenarioJson& s : course.scenarios) (void)app::practice::difficulty_stars(s.difficulty);
  (void)app::practice::selected_course_of(app);
  if (app.baseline) (void)api::format_baseline_label(*app.baseline);
}

}  // namespace

// The settings folder and the start hook are set before the state is built and the reply
// dispatched, so both are in place when either needs them.
void fuzz_one(std::string_view input) {
  if (input.empty()) return;
  fuzz::use_private_settings_folder();
  // Requests the dispatcher chains are noted, never sent.
  api::testing::set_start_hook([](api::ApiOp) { return true; });
  // The remainder turns any byte into a valid operation. A byte below kApiOpCount selects the
  // operation of that number, which is what the choice byte led in by --api-ops relies on. The
  // unsigned cast keeps bytes from 0x80 up from giving a negative remainder.
  const auto op = static_cast<api::ApiOp>(static_cast<unsigned char>(input[0]) % api::kApiOpCount);
  // A one-byte input leaves an empty body, which is not a JSON text and so takes the error branch.
  const std::string_view body = input.substr(1);

  config::Config cfg;
  cfg.law_confirmed = true;
  cfg.token = config::TokenSave{"fuzz-token", "guest", "u-1", std::nullopt};
  app::AppState app = app::make_app_state(std::move(cfg), false, nullptr);
  // Marked as though its request had been sent, so the check after the dispatch can tell that the
  // reply cleared the mark, whichever branch ran.
  app.in_flight.insert(op);
  util::JsonParsed parsed = util::parse_json(body);
  if (parsed.ok()) {
    app::shell::apply_api_reply(app, api::ApiReply{op, std::move(parsed.value)});
  } else {
    app::shell::apply_api_reply(app, api::ApiReply{op, api::ApiError{"解析失败"}});
  }
  FUZZ_CHECK(!app.in_flight.contains(op));
  read_held_replies(app);
}
