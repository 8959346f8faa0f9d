#pragma once
// Starting, stopping and finishing practice sessions (matches and drills),
// with the resets that go with each, and saving finished matches.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/reply_records.h"
#include "app/clock.h"
#include "config/config.h"
#include "game/saved_session.h"
#include "session/session.h"

namespace app {
struct AppState;
}

namespace app::practice {

// The red toasts of a start refused because this program is too old.
inline constexpr const char* kMatchTooOldText = "当前客户端版本过旧,请下载新版本后再开局(顶部横幅可下载)";
inline constexpr const char* kDrillTooOldText = "当前客户端版本过旧,请下载新版本后再练习(顶部横幅可下载)";

// Hand limit of a match in the self-test run.
inline constexpr uint32_t kSelfTestHandLimit = 3;
// The sessions folder keeps this many saved matches.
inline constexpr size_t kKeptSessionFiles = 10;

// The table size the start buttons use for a stored `table_seats`: 2, 8 and 9
// as they are, everything else 6.
uint8_t match_seat_count(uint8_t table_seats);

// True when the service names a minimum client version newer than this one.
bool client_too_old(const std::optional<api::ClientVersionInfo>& versions);

// Starts a match (stopping any running session first); refused with a toast
// when the client is too old; while no login is held it waits for one
// (`AppState::pending_start`).
void start_table_game(AppState& app, uint8_t seats);
// Starts a drill on a street scope, optionally one scenario with its label;
// refused as a match is.
void start_drill_session(AppState& app, const std::string& street, const std::optional<std::string>& scenario,
                         const std::optional<std::string>& label);
// Drops the running session without telling the service.
void stop_session(AppState& app);
// The rule of every start button: while a session runs it only goes back to
// the table. True when it did (and nothing is to be started).
bool return_to_running_session(AppState& app);
// A start waiting for a login goes once one is stored (a newer one when its
// login was refused); it is dropped once its page is left. Run every frame.
void start_pending_when_due(AppState& app);
// The service refused the running session's start for its login
// ("unauthorized"): the login is renewed, and the start, dropped here, waits
// for the new login and is sent again once. False for a start already sent
// again, which stays refused and renews nothing (the login it carried is
// not marked refused).
bool renew_refused_start(AppState& app);
// The line of the page a start waits on: why it waits, and that it goes by
// itself. None without a waiting start, or on another page.
std::optional<std::string> pending_start_line(const AppState& app);

// Ends the running match, keeps its summary and hand log, saves it once and
// opens the summary page. Game events received and still queued are applied
// first. A match without a hand record or a decision leaves nothing to keep:
// the held summary stays, nothing is saved, and the page the match was
// started from opens again; or, when a hand was dealt and grades may be
// missing, the training centre with kNoRecordGradesMayBeMissingText.
// While a resume of the match is under way the end waits for it
// (finish_when_due): the grades the service made while the connection was
// down come with its replay. Meanwhile the table offers no turn and deals
// no hand, and says kFetchingDropGradesText.
void finish_session(AppState& app);

// The warning of an end that holds no record while grades of its dealt
// hands may be with the service only: the training centre opens instead of
// a summary, and nothing is saved.
inline constexpr std::string_view kNoRecordGradesMayBeMissingText =
    "断线期间的评分可能缺失:结束时连接未能恢复,本局没有可保存的记录";
// How long the end of a match waits for a resume under way, from the press.
inline constexpr std::chrono::seconds kFinishWaitLimit{5};
// What the table says while the end waits.
inline constexpr std::string_view kFetchingDropGradesText = "正在取回断线期间的评分…";
// A resume of the running match is under way: its connection is down or
// being made again, or the service has answered the resume and its replay is
// not all read.
bool resume_under_way(const AppState& app);
// The end of the running match waits for its resume.
bool finish_waiting(const AppState& app);
// A waiting end goes once the resume is done, the session has given up, or
// kFinishWaitLimit has passed (then the summary is marked as maybe missing
// grades). Run every frame after the session events.
void finish_when_due(AppState& app);
// The exit hook's part: what the session reported and the frame loop has
// not read is taken (take_received_at_exit), then a match with anything
// played and not saved yet is saved as its end would save it, marked when a
// resume is under way or the session gave up. Nothing waits: the service is told the match ends, the
// process does not wait for that to reach it.
void save_match_at_exit(AppState& app);

// What the page dispatch does after drawing the drill table: the next
// question, or the end of the drill, when the drill screens asked for it.
// The end drops a next question still waiting for a login.
void handle_drill_requests(AppState& app);

// Ways on from a session that cannot go on (take_halt_way, session_halt.h).
// "回到训练中心": the session ends (a match with a dealt hand is finished and
// saved as at every end) and the training centre opens.
void home_after_halt(AppState& app);
// The login a resume of the running session carries: the one it started
// with, or the login stored now when that is a renewal of it (the same user
// id); none when the session started without one.
std::optional<config::TokenSave> resume_login(const AppState& app);
// "重新连接": a new session takes the match up again where the old one gave
// up, with the login it started with (resume_login), or, when no match was
// named, makes the same start again with the login stored now.
void reconnect_after_halt(AppState& app);

// Writes "session-{saved_at}.json" into `dir`, then prunes the folder.
// Failures are silent; returns whether the file was written.
bool save_finished_session(const std::filesystem::path& dir, const game::SavedSession& saved);
// Deletes the smallest "session-*.json" names until at most 10 remain.
// Other files are neither counted nor touched.
void prune_session_files(const std::filesystem::path& dir);

// How a session thread is started; tests put a loopback in its place.
using SessionSpawner = std::function<std::pair<session::CommandSender, session::EventReceiver>(
    std::string url, session::SessionStart start, std::optional<std::string> token)>;
// The spawner in use (session::spawn_session unless replaced).
SessionSpawner& session_spawner();

}  // namespace app::practice
