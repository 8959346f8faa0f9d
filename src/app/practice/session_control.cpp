#include "app/practice/session_control.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/colour.h"
#include "app/practice/paced_queue.h"
#include "app/practice/session_halt.h"
#include "app/review/saved_sessions.h"
#include "app/shell/api_triggers.h"
#include "app/shell/reply_dispatch.h"
#include "app/shell/service_status.h"
#include "app/shell/version.h"
#include "config/config.h"
#include "game/summary.h"
#include "util/text.h"

namespace app::practice {

namespace fs = std::filesystem;

uint8_t match_seat_count(uint8_t table_seats) {
  switch (table_seats) {
    case 2:
    case 8:
    case 9:
      return table_seats;
    default:
      return 6;
  }
}

bool client_too_old(const std::optional<api::ClientVersionInfo>& versions) {
  if (!versions || !versions->min) return false;
  return shell::parse_version_triple(*versions->min) > shell::parse_version_triple(shell::own_version());
}

SessionSpawner& session_spawner() {
  static SessionSpawner spawner = [](std::string url, session::SessionStart start, std::optional<std::string> token) {
    return session::spawn_session(std::move(url), std::move(start), std::move(token));
  };
  return spawner;
}

namespace {

// No session starts without a login: it would carry no token and count for
// no player. The start waits for the login, which is sent by itself, and
// goes once one is stored.
bool waits_for_login(AppState& app, PendingStart pending) {
  if (app.config.token) return false;
  pending.page = app.page;
  app.pending_start = std::move(pending);
  return true;
}

PendingStart pending_match(uint8_t seats) {
  PendingStart p;
  p.kind = PendingStart::Kind::Match;
  p.seats = seats;
  return p;
}

PendingStart pending_drill(const std::string& street, const std::optional<std::string>& scenario,
                           const std::optional<std::string>& label) {
  PendingStart p;
  p.kind = PendingStart::Kind::Drill;
  p.street = street;
  p.scenario = scenario;
  p.label = label;
  return p;
}

// The version gate: a start refused says why and changes nothing else.
bool too_old(AppState& app, bool drill) {
  if (!client_too_old(app.client_versions)) return false;
  push_toast(app, drill ? kDrillTooOldText : kMatchTooOldText, toast_colour::kError);
  return true;
}

// Starts the session thread with `login`'s token (none without a login).
void spawn(AppState& app, session::SessionStart start, std::optional<config::TokenSave> login) {
  std::optional<std::string> token;
  if (login) token = login->token;
  auto [tx, rx] = session_spawner()(config::session_ws_url(app.config), std::move(start), std::move(token));
  app.session = SessionHandle{std::move(tx), std::move(rx)};
  // The count says which stored login the session carries; one it carries
  // that is no longer stored keeps the count it started with.
  if (login == app.config.token) app.session_login = app.pacing.logins;
  app.session_start_login = std::move(login);
  app.session_start_renewed = false;
}

// A new match or drill goes with the login stored now.
void spawn(AppState& app, session::SessionStart start) { spawn(app, std::move(start), app.config.token); }

// The resets every start shares.
void reset_session_state(AppState& app) {
  app.paced.clear();
  app.conn_state.reset();
  app.halt.reset();
  app.last_start_error.reset();
  app.match_ended_by_service = false;
  app.resumed_before_turn = false;
  app.replay_pending = false;
  app.finish_asked_at.reset();
  app.table.timeout_grade_due = false;  // a drill start keeps the table
  app.table.clock_action_due = false;
}

}  // namespace

void start_table_game(AppState& app, uint8_t seats) {
  app.pending_start.reset();  // the start pressed last is the one that goes
  if (too_old(app, false)) return;
  if (waits_for_login(app, pending_match(seats))) return;
  stop_session(app);
  app.table = game::TableModel{};
  // reset_table needs at least one seat; callers pass 2 to 9.
  game::reset_table(app.table, std::max<uint8_t>(seats, 1));
  if (app.smoke) app.table.hand_limit = kSelfTestHandLimit;
  // A drill left over would swallow every game event of the new match.
  app.drill.reset();
  reset_session_state(app);
  app.session_saved = false;
  spawn(app, session::SessionStart::match(seats));
  if (!app.page.is(shell::PageKind::Table)) app.match_started_from = app.page;
  app.page = shell::Page::of(shell::PageKind::Table);
}

void start_drill_session(AppState& app, const std::string& street, const std::optional<std::string>& scenario,
                         const std::optional<std::string>& label) {
  app.pending_start.reset();
  if (too_old(app, true)) return;
  if (waits_for_login(app, pending_drill(street, scenario, label))) return;
  stop_session(app);
  DrillState d;
  d.street = street;
  d.scenario = scenario;
  d.label = label;
  app.drill = std::move(d);
  reset_session_state(app);
  spawn(app, session::SessionStart::drill(street, scenario));
}

void stop_session(AppState& app) {
  app.match_ended_by_service = false;
  app.halt.reset();
  if (!app.session) return;
  SessionHandle h = std::move(*app.session);
  app.session.reset();
  h.commands.send(session::SessionCommand::disconnect());
  // Both ends drop here; undrained events are lost.
}

bool return_to_running_session(AppState& app) {
  if (!app.session) return false;
  app.page = shell::Page::of(shell::PageKind::Table);
  return true;
}

void prune_session_files(const fs::path& dir) {
  auto listing = review::open_listing(dir);
  if (!listing) return;
  std::vector<std::string> names = review::list_session_file_names(*listing);
  std::sort(names.begin(), names.end());  // byte order: oldest first while digit counts agree
  if (names.size() <= kKeptSessionFiles) return;
  const size_t excess = names.size() - kKeptSessionFiles;
  for (size_t i = 0; i < excess; ++i) {
    std::error_code ec;
    fs::remove(dir / names[i], ec);  // a failed delete does not stop the rest
  }
}

bool save_finished_session(const fs::path& dir, const game::SavedSession& saved) {
  const bool written = review::save_session_file(dir, saved).has_value();
  prune_session_files(dir);
  return written;
}

namespace {

bool nothing_played(const game::TableModel& table) { return table.hands.empty() && table.decisions.empty(); }

// Grades the service made while the connection was down may not have come:
// a resume is still under way, or the session gave up on its connection (a
// refused start has played nothing).
bool grades_may_be_missing(const AppState& app) {
  return resume_under_way(app) || (app.halt && app.halt->kind != HaltKind::StartRefused);
}

// Writes the match's file, once per match: `summary` and the table's hand
// records. The one writer of a match's file, at its end and at exit.
void save_match_once(AppState& app, const game::SessionSummary& summary) {
  if (app.session_saved) return;
  app.session_saved = true;
  const std::optional<fs::path> dir = review::sessions_dir();
  if (!dir) return;
  game::SavedSession saved;
  saved.saved_at = unix_seconds(app.wall_now());
  saved.summary = summary;
  saved.hand_log = app.table.hands;
  if (save_finished_session(*dir, saved)) app.saved_session_load_due = true;
}

// The summary of the match as it stands, with its mark.
game::SessionSummary match_summary(const AppState& app, bool grades_incomplete) {
  game::SessionSummary s = game::build_session_summary(app.table);
  s.grades_incomplete = grades_incomplete;
  return s;
}

// The service is told the match ends; nothing waits for it.
void send_end_session(AppState& app) {
  if (!app.session) return;
  SessionHandle h = std::move(*app.session);
  app.session.reset();
  h.commands.send(session::SessionCommand::end_session());
}

void end_match(AppState& app, bool grades_incomplete) {
  // A summary rebuilt after the match was saved keeps the mark its file has.
  if (app.session_saved && app.summary && app.summary->grades_incomplete) grades_incomplete = true;
  send_end_session(app);
  shell::note_play(app.pacing);
  // What came before the end is the match's: its deals, streets and actions
  // stand in its records, however far the paced table had got.
  apply_received_game_events(app);
  app.paced.clear();
  app.match_ended_by_service = false;
  app.halt.reset();
  app.replay_pending = false;
  app.finish_asked_at.reset();
  app.table.ended = true;
  app.table.legal.reset();
  app.table.to_act = -1;  // no seat is left to act on an ended table
  app.turn_started.reset();
  app.table.hand_result.reset();
  if (nothing_played(app.table)) {
    // Nothing was played: no summary of "no hand" replaces the last one.
    app.session_saved = true;
    if (grades_incomplete && app.table.hand_no != 0) {
      // Dealt, but its grades may all be with the service: no other match's
      // summary may stand in for it.
      push_toast(app, std::string(kNoRecordGradesMayBeMissingText), toast_colour::kWarning);
      app.page = shell::Page::home();
      return;
    }
    app.page = app.match_started_from;
    return;
  }
  app.summary = match_summary(app, grades_incomplete);
  app.hand_log = app.table.hands;
  save_match_once(app, *app.summary);
  app.page = shell::Page::of(shell::PageKind::Summary);
}

}  // namespace

bool resume_under_way(const AppState& app) {
  if (app.drill) return false;
  return table_awaits_connection(app) || (app.session && !app.halt && app.replay_pending);
}

bool finish_waiting(const AppState& app) { return app.finish_asked_at.has_value(); }

void finish_session(AppState& app) {
  if (finish_waiting(app)) return;  // already ends once its resume is done
  if (resume_under_way(app)) {
    app.finish_asked_at = app.now();
    // Nothing is answered or dealt meanwhile: the match is ending. The
    // session asks for no hand again at the end of the resume's replay.
    withdraw_offered_turn(app);
    app.next_hand_timer.reset();
    if (app.session) app.session->commands.send(session::SessionCommand::end_coming());
    return;
  }
  end_match(app, grades_may_be_missing(app));
}

void finish_when_due(AppState& app) {
  if (!app.finish_asked_at) return;
  if (resume_under_way(app) && app.now() - *app.finish_asked_at < kFinishWaitLimit) return;
  end_match(app, grades_may_be_missing(app));
}

void save_match_at_exit(AppState& app) {
  if (app.session_saved) return;
  take_received_at_exit(app);
  if (nothing_played(app.table)) return;
  const bool grades_incomplete = grades_may_be_missing(app);
  send_end_session(app);
  save_match_once(app, match_summary(app, grades_incomplete));
}

namespace {

// A new question of the drill's kind: the scenario with its label, else the street alone.
void start_same_drill(AppState& app) {
  const DrillState old = *app.drill;
  const bool both = old.scenario.has_value() && old.label.has_value();
  start_drill_session(app, old.street, both ? old.scenario : std::nullopt, both ? old.label : std::nullopt);
}

}  // namespace

void handle_drill_requests(AppState& app) {
  if (!app.drill) return;
  if (app.drill->next_requested) {
    start_same_drill(app);
    // Refused by the version gate: the drill is still the old one. Without
    // clearing the request the restart and its toast would repeat every frame.
    if (app.drill) app.drill->next_requested = false;
    return;
  }
  if (app.drill->end_requested) {
    stop_session(app);
    app.drill.reset();
    // The page stays: a next question still waiting for a login would start
    // a drill nobody asked for any more.
    app.pending_start.reset();
    shell::note_play(app.pacing);
    shell::refresh_overview(app);
    shell::refresh_profile(app);
  }
}

void home_after_halt(AppState& app) {
  const std::vector<HaltWay> ways = halt_ways(app);
  if (std::find(ways.begin(), ways.end(), HaltWay::Summary) != ways.end()) {
    finish_session(app);  // the hands dealt are kept as at every end of a match
  } else {
    stop_session(app);
  }
  app.drill.reset();
  app.page = shell::Page::home();
  shell::refresh_overview(app);
  shell::refresh_profile(app);
}

std::optional<config::TokenSave> resume_login(const AppState& app) {
  const std::optional<config::TokenSave>& own = app.session_start_login;
  const std::optional<config::TokenSave>& stored = app.config.token;
  // Without a user id on either side a login cannot be told a renewal.
  if (own && stored && !own->user_id.empty() && stored->user_id == own->user_id) return stored;
  return own;
}

void reconnect_after_halt(AppState& app) {
  if (!app.halt) return;
  std::optional<proto::ResumePoint> resume = app.halt->resume;
  const auto seats = static_cast<uint8_t>(std::min<uint32_t>(app.table.seat_count, 9));
  if (!resume) {
    // No match was named: the same start once more.
    if (app.drill) {
      start_same_drill(app);
    } else {
      start_table_game(app, seats);
    }
    return;
  }
  app.pending_start.reset();
  // The match goes on under its own player: a login stored since for
  // another (a new guest after clearing local data, an import, a sign-in)
  // would be refused it.
  std::optional<config::TokenSave> login = resume_login(app);
  if (!login) {
    PendingStart again;
    again.kind = PendingStart::Kind::Reconnect;
    if (waits_for_login(app, std::move(again))) return;
    login = app.config.token;
  }
  session::SessionStart start = app.drill ? session::SessionStart::drill(app.drill->street, app.drill->scenario)
                                          : session::SessionStart::match(seats);
  start.resume = std::move(resume);
  stop_session(app);
  // The table, the drill and the events still queued stay: the service
  // replays what came after them, and offers a turn still open again.
  withdraw_offered_turn(app);
  app.conn_state.reset();
  app.replay_pending = false;
  spawn(app, std::move(start), std::move(login));
}

void start_pending_when_due(AppState& app) {
  if (!app.pending_start) return;
  if (!(app.pending_start->page == app.page)) {
    app.pending_start.reset();  // its page was left
    return;
  }
  if (!app.config.token) return;
  const std::optional<uint64_t> refused = app.pending_start->refused_login;
  if (refused && app.pacing.logins <= *refused) return;  // the refused login is not renewed yet
  const PendingStart p = std::move(*app.pending_start);
  app.pending_start.reset();
  switch (p.kind) {
    case PendingStart::Kind::Match:
      start_table_game(app, p.seats);
      break;
    case PendingStart::Kind::Drill:
      start_drill_session(app, p.street, p.scenario, p.label);
      break;
    case PendingStart::Kind::Reconnect:
      reconnect_after_halt(app);
      break;
  }
  if (refused && app.session) app.session_start_renewed = true;
}

bool renew_refused_start(AppState& app) {
  if (!app.session) return false;
  // Sent again once only: refused again after its renewal, it is halted. The
  // login it carried is the renewed one, which nothing else was refused: it
  // is not marked refused, or it would be renewed again once the spacing
  // allows, for a start that stays halted.
  if (app.session_start_renewed) return false;
  // Refused with the login stored now: it has expired, renew it (unless a
  // refused request has started that already). A login stored since the
  // start was sent needs no renewal.
  if (app.session_login == app.pacing.logins && app.config.token) {
    app.login_refused = app.pacing.logins;
    shell::renew_refused_login(app);
  }
  if (app.smoke) return false;
  PendingStart p = app.drill ? pending_drill(app.drill->street, app.drill->scenario, app.drill->label)
                             : pending_match(static_cast<uint8_t>(std::clamp<uint32_t>(app.table.seat_count, 2, 9)));
  p.page = app.page;
  p.refused_login = app.session_login;  // goes with a newer login
  stop_session(app);
  app.pending_start = std::move(p);
  return true;
}

std::optional<std::string> pending_start_line(const AppState& app) {
  if (!app.pending_start || !(app.pending_start->page == app.page)) return std::nullopt;
  const PendingStart& p = *app.pending_start;
  const bool again = p.refused_login.has_value();
  std::string_view goes;
  switch (p.kind) {
    case PendingStart::Kind::Match:
      goes = again ? "登录后自动重新开局" : "登录后自动开局";
      break;
    case PendingStart::Kind::Drill:
      goes = again ? "登录后自动重新出题" : "登录后自动开始练习";
      break;
    case PendingStart::Kind::Reconnect:
      goes = "登录后自动重新连接";
      break;
  }
  shell::LoginWait wait = shell::login_wait(app);
  if (wait == shell::LoginWait::None) wait = shell::LoginWait::LoggingIn;  // a login is held: it goes this frame
  return util::fill("{} · {}", shell::login_wait_text(wait), goes);
}

}  // namespace app::practice

