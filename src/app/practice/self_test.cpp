/*
 * Drives an unattended run of the app as a small state machine that run_self_test_step advances
 * each frame, with its progress kept in the smoke_ fields of AppState. The frame step starts the
 * match and moves it from hand to hand, while the turn hooks answer the decisions as the session
 * offers them. A finished match or an error sets smoke_finished_at once, and that moment starts
 * the timed page walk, which closes the window. Until it is set, a time limit bounds the run.
 */
#include "app/practice/self_test.h"

#include <cstdlib>
#include <string>

#include "api/api_op.h"
#include "app/app_state.h"
#include "app/practice/action_bar.h"
#include "app/practice/drills.h"
#include "app/practice/session_control.h"
#include "app/shell/api_triggers.h"
#include "game/decision_log.h"
#include "proto/messages.h"
#include "util/log.h"
#include "util/text.h"

namespace app::practice {

namespace {

using namespace std::chrono_literals;

void smoke_line(std::string_view line) { util::log_line(line); }

void close_window(AppState& app) { app.ctx->request_close(); }

void start_run(AppState& app) {
  // The time limit counts from here: time spent at the consent gate is not the run's.
  if (!app.smoke_began_at) app.smoke_began_at = app.now();
  // The match waits for a login (the start-up guest login on a first run).
  if (!app.config.token) return;
  // Set before the start is tried, so a start that is refused is not repeated each frame; the time
  // limit then ends the run.
  app.smoke_started = true;
  const char* env = std::getenv("KELST_SMOKE_SEATS");
  const uint8_t seats = parse_smoke_seats(env ? std::optional<std::string_view>(env) : std::nullopt);
  smoke_line(util::fill("[smoke] 自动开始 {} 人桌对局", seats));
  start_table_game(app, seats);
}

// The first frame that sees a result only notes the time. Later frames wait out the delay, then
// clear the note so the next hand's result gets its own full delay.
void continue_hands(AppState& app, Instant now) {
  if (!app.table.hand_result) return;
  if (!app.smoke_result_seen_at) app.smoke_result_seen_at = now;
  if (now - *app.smoke_result_seen_at < kSmokeContinueDelay) return;
  app.smoke_result_seen_at.reset();
  if (app.table.hand_result->session_over) {
    finish_session(app);
    self_test_on_match_finished(app);
  } else {
    game::mark_deal_requested(app.table);
    if (app.session) app.session->commands.send(session::SessionCommand::start_hand());
  }
}

// The walk's thresholds in milliseconds after the finish moment.
constexpr long long kWalkAt[] = {1500, 5000, 8500, 12000, 15500, 17500, 19500, 21500, 23500};

// Takes at most one step per call, so a long frame delays steps but skips none. Each threshold
// must be passed, not just reached: step 0 runs at 1501 ms, not at 1500.
void walk_pages(AppState& app, Instant now) {
  if (!app.smoke_finished_at) return;
  // The finish moment can be later than this frame's `now`, which was read before continue_hands
  // set it; that counts as 0 ms.
  const long long ms =
      now <= *app.smoke_finished_at
          ? 0
          : std::chrono::duration_cast<std::chrono::milliseconds>(now - *app.smoke_finished_at).count();
  const uint32_t step = app.smoke_step;
  // The step is tested first because it indexes kWalkAt, whose last entry is 8.
  if (step > 8 || ms <= kWalkAt[step]) return;
  switch (step) {
    case 0:
      app.page = shell::Page::of(shell::PageKind::Review);
      break;
    case 1:
      shell::refresh_heatmap(app);
      shell::refresh_rating(app);
      shell::refresh_overview(app);
      if (!app.leak_map) shell::request_marked_op(app, api::ApiOp::LeakMap);
      shell::refresh_rating_progress(app);
      app.page = shell::Page::of(shell::PageKind::Insights);
      break;
    case 2:
      shell::refresh_profile(app);
      app.page = shell::Page::of(shell::PageKind::Account);
      break;
    case 3:
      app.page = shell::Page::of(shell::PageKind::Drills);
      start_drill_session(app, "flop", std::nullopt, std::nullopt);
      break;
    case 4:
      // Only a graded question is ended; the walk moves on either way. handle_drill_requests
      // carries the request out.
      if (app.drill && app.drill->graded) app.drill->end_requested = true;
      break;
    case 5:
      shell::refresh_rating_progress(app);
      app.page = shell::Page::of(shell::PageKind::Progress);
      break;
    case 6:
      app.page = shell::Page::of(shell::PageKind::Solver);
      break;
    case 7:
      app.page = shell::Page::of(shell::PageKind::Review);
      break;
    case 8:
      // Repeats every frame until the window has closed.
      smoke_line("[smoke] DONE");
      close_window(app);
      return;
  }
  app.smoke_step = step + 1;
}

// Stops applying once a finish moment is set, since the walk then closes the window by itself.
void check_time_limit(AppState& app, Instant now) {
  if (app.smoke_finished_at || !app.smoke_began_at) return;
  if (now - *app.smoke_began_at <= kSmokeTimeLimit) return;
  smoke_line("[smoke] TIMEOUT");
  close_window(app);
}

}  // namespace

uint8_t parse_smoke_seats(std::optional<std::string_view> value) {
  if (!value) return kDefaultSmokeSeats;
  std::string_view s = *value;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return kDefaultSmokeSeats;
  unsigned n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return kDefaultSmokeSeats;
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so n never exceeds 2559 and cannot overflow on long input. "+8"
    // gives 8, "007" gives 7, and "256" stops here with the default.
    if (n > 255) return kDefaultSmokeSeats;  // must fit 8 bits
  }
  if (n < 2 || n > 9) return kDefaultSmokeSeats;
  return static_cast<uint8_t>(n);
}

void run_self_test_step(AppState& app) {
  if (!app.smoke) return;
  if (!app.smoke_started) start_run(app);
  const Instant now = app.now();
  continue_hands(app, now);
  walk_pages(app, now);
  check_time_limit(app, now);
}

void self_test_on_table_turn(AppState& app) {
  if (!app.table.legal) return;
  smoke_line(util::fill("[smoke] hero act hand={} street={}", app.table.hand_no, app.table.street));
  // A copy, so the offer passed on does not depend on app.table.legal while the call changes the
  // app.
  const proto::LegalSet legal = *app.table.legal;
  take_table_decision(app, legal, legal.can_check ? game::DecisionKind::Check : game::DecisionKind::Call);
}

void self_test_on_drill_turn(AppState& app, const proto::LegalSet& legal) {
  smoke_line("[smoke] drill act");
  if (!app.session || !app.drill) return;
  const DrillAnswer answer = drill_call_answer(legal.can_check ? 0 : legal.call_amt.value_or(0));
  // A graded question keeps the answer it was graded on.
  if (app.drill->graded) {
    app.session->commands.send(session::SessionCommand::action(answer.action));
    return;
  }
  // As a click on the check-or-call button: the card then shows the answer
  // given, not the service's own action.
  answer_drill(app, *app.drill, answer);
}

void self_test_on_match_finished(AppState& app) {
  smoke_line(util::fill("[smoke] 打满 {} 手,生成小结", app.table.hand_no));
  if (!app.smoke_finished_at) app.smoke_finished_at = app.now();
}

// An error also starts the page walk, so the run still visits the pages; a finish moment already
// set is kept.
void self_test_on_error(AppState& app, std::string_view code) {
  smoke_line(util::fill("[smoke] ERROR:{}", proto::one_line(code)));
  if (!app.smoke_finished_at) app.smoke_finished_at = app.now();
}

}  // namespace app::practice
