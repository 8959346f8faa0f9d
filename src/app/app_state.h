#pragma once
// Everything the window shows and the program knows while it runs. Only the
// main thread touches it.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/api_op.h"
#include "api/api_reply.h"
#include "api/login.h"
#include "api/reply_records.h"
#include "app/charts/page_state.h"
#include "app/clock.h"
#include "app/practice/drill_state.h"
#include "app/practice/pending_start.h"
#include "app/practice/session_halt.h"
#include "app/practice/table_keys.h"
#include "app/review/imported_hands.h"
#include "app/shell/dialog.h"
#include "app/shell/login_order.h"
#include "app/shell/page.h"
#include "app/shell/request_pacing.h"
#include "app/shell/toasts.h"
#include "app/shell/update_state.h"
#include "app/window_handle.h"
#include "app/solver/page_state.h"
#include "config/config.h"
#include "game/summary.h"
#include "game/table_model.h"
#include "proto/messages.h"
#include "session/session.h"
#include "util/channel.h"
#include "util/json.h"

namespace app {

using api::ApiOp;
using api::ApiReply;
using proto::ConnState;
using proto::SessionEvent;
using session::SessionCommand;

// The running session: commands out, events in.
struct SessionHandle {
  session::CommandSender commands;
  session::EventReceiver events;
};

// One entry of the paced queue: a game event or the player's turn, applied when due.
struct PacedEvent {
  Instant due;
  SessionEvent event;
  // A turn: when the service first offered it, which its clock counts from.
  std::optional<Instant> offered{};
};

struct AppState {
  // ---------------------------------------------------------------- settings
  config::Config config;

  // ---------------------------------------------------------------- solver page
  solver::SolverPageState solver;

  // ---------------------------------------------------------------- REST client and held replies
  api::ReplySender reply_tx;
  api::ReplyReceiver reply_rx;
  api::InFlightSet in_flight;
  shell::RequestPacing pacing;  // waits after failures; replies made old by play
  // Counts logins of another player stored since start; a bearer request
  // carries the count it was sent under, and its reply is dropped when the
  // count has moved on.
  uint64_t login_generation = 0;
  // The stamps of login requests and of the held login's, so a late login
  // reply never replaces a login stored from a later request.
  shell::LoginOrder login_order;
  // The latest REST reply came from no service: the connection failed or timed out.
  bool service_unreachable = false;
  std::optional<api::MeProfile> me;
  std::optional<api::ClientVersionInfo> client_versions;
  std::optional<std::string> notice;
  std::optional<api::BaselineMeta> baseline;
  std::optional<std::vector<api::CourseJson>> courses;
  std::optional<std::string> selected_course;
  std::optional<api::TodayJson> today;
  std::optional<api::RatingHistoryJson> rating_history;
  // The rating reply as shown (rating, RD and tier; rating_reply_shown) when
  // the history was last asked for: a history behind that reply is not
  // asked for again until another reply comes.
  std::optional<std::string> rating_history_asked_for;
  std::optional<std::vector<api::BenchmarkRow>> benchmark;
  std::optional<api::WeeklyJson> weekly;
  std::optional<api::LeakMapJson> leak_map;
  std::optional<std::vector<api::StreetEvRow>> heatmap_rows;
  std::optional<util::Json> overview_json;
  std::optional<util::Json> diagnosis_json;
  std::optional<util::Json> preflop_stats_json;
  std::optional<util::Json> leak_trend_json;
  std::optional<util::Json> rating_json;
  std::optional<std::pair<std::string, Instant>> rating_flash;
  std::optional<Instant> guest_renewed_at;
  std::optional<Instant> reissue_renewed_at;
  // The guest login the service rejected, dropped from `config` by the renewal.
  // While no login is held it is what the settings file keeps, so a program
  // that ends before the new guest login arrives does not lose it.
  std::optional<config::TokenSave> rejected_login;
  // The login count (`pacing.logins`) of a login the service refused (a REST
  // "invalid_token", a session start "unauthorized"), until a request sent
  // with a newer login succeeds.
  std::optional<uint64_t> login_refused;

  // ---------------------------------------------------------------- window
  WindowRef ctx;  // repaint, close and full-screen requests

  // ---------------------------------------------------------------- table, drill and session
  game::TableModel table;
  std::optional<practice::DrillState> drill;
  std::optional<SessionHandle> session;
  std::optional<ConnState> conn_state;
  std::optional<practice::SessionHalt> halt;  // the running session cannot go on over its connection
  std::optional<practice::PendingStart> pending_start;  // a start waiting for a login
  uint64_t session_login = 0;         // the login count the running session started with
  // The login the running session started with: a resume of its match or
  // drill carries it (or a renewal of it) whatever login is stored since.
  std::optional<config::TokenSave> session_start_login;
  bool session_start_renewed = false;  // the running session's start was sent again after a renewal
  std::deque<PacedEvent> paced;
  // The held summary and the hands of the match it was built from; a new
  // match empties the table and keeps both.
  std::vector<game::HandRec> hand_log;
  std::optional<game::SessionSummary> summary;
  bool session_saved = false;
  shell::Page match_started_from = shell::Page::home();  // where leaving a match without a hand goes back to
  bool match_ended_by_service = false;  // "session_ended" came for the running match; it finishes once no hand runs
  bool resumed_before_turn = false;     // a resume came; the next table turn may offer an untaken action's turn again
  bool replay_pending = false;          // the service answered a resume; the events it replays are not all read yet
  // The end of the match was asked while a resume was under way: it waits
  // for the resume (finish_when_due), from this moment on.
  std::optional<Instant> finish_asked_at;
  std::optional<std::string> last_start_error;
  std::optional<std::pair<Instant, std::string>> auto_action;  // "过牌" or "弃牌"
  std::optional<Instant> turn_started;
  // The newest turn offer with no game event received after it, and when it
  // came: the same set offered again (after a resume) is the same turn, whose
  // clock runs on.
  std::optional<std::pair<proto::LegalSet, Instant>> last_turn_offer;
  practice::OfferSight offer_sight;  // which of the table's offers the window shows
  std::optional<Instant> next_hand_timer;
  uint64_t bet_amount = 40;
  uint64_t action_timeout_ms = 30000;

  // ---------------------------------------------------------------- pages, dialogs, toasts
  shell::Page page = shell::Page::home();
  std::optional<shell::OpenDialog> dialog;
  std::vector<shell::Toast> toasts;
  // The action bars the page drew in this frame; the toasts keep clear of
  // them and forget them once drawn.
  std::vector<Rect> action_areas;
  std::string manual_import_text;
  std::string edit_nickname;
  bool edit_nickname_refused = false;  // the box left out characters it cannot hold
  std::optional<std::string> edit_level;
  bool consent_ticked = false;
  charts::ChartPageState chart;
  uint64_t review_index = 0;
  bool decision_from_table = false;  // the table's "复盘本手" opened the decision: it reads the table's hands
  // The decision a summary row named: the decision page of its hand shows and
  // analyses it in place of the hand's costliest.
  std::optional<game::DecisionRec> review_decision;
  bool page_scroll_to_top = false;  // the page just opened: its scroll area starts at the top

  // ---------------------------------------------------------------- review centre
  review::ImportedHandsState imported;  // the imported real hands panel; never saved
  bool saved_session_load_due = true;   // the review centre loads the newest saved session when it next draws

  // ---------------------------------------------------------------- browser login
  std::optional<std::string> login_nonce;
  std::optional<Instant> login_started;
  std::optional<Instant> login_last_poll;

  // ---------------------------------------------------------------- self-update
  shell::SharedUpdate update;

  // ---------------------------------------------------------------- timers and self-test
  Clock clock;  // monotonic; injected by tests
  WallClock wall_clock = system_wall_clock();  // replaced by tests
  Instant started_at;
  bool smoke = false;
  bool smoke_started = false;
  uint32_t smoke_step = 0;
  std::optional<Instant> smoke_result_seen_at;
  std::optional<Instant> smoke_finished_at;
  std::optional<Instant> smoke_began_at;  // the run's own start: its time limit counts from here

  Instant now() const { return clock(); }
  WallTime wall_now() const { return wall_clock(); }
};

// Builds the record with its start values (no file read, no request sent).
AppState make_app_state(config::Config config, bool smoke, WindowRef ctx, Clock clock = system_clock());

// Start-up: reads the settings file, builds the record and sends the first
// requests. The GUI side installs fonts and theme before calling it.
AppState init_app_state(bool smoke, WindowRef ctx);

// Exit hook: saves the settings, then a match played and not saved yet, as
// its end would (practice::save_match_at_exit). Waits for nothing.
void on_exit(AppState& app);

// Pushes a toast stamped with the state's clock.
void push_toast(AppState& app, std::string text, Rgba colour);

// Saves the settings after a change (failures are ignored). A rejected login
// stays in the file until a new login is held.
void save_settings(const AppState& app);

}  // namespace app
