// The frame loop's handling of a live match (paced queue, session control,
// start buttons, the figures the pages show after play) with real session
// threads against the stand-in. The clock of
// the application is moved by hand, so queued entries wait exactly as long as
// a test wants; the network runs in real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/reply_records.h"
#include "app/app_state.h"
#include "app/insights/insights.h"
#include "app/insights/rating.h"
#include "app/practice/action_bar.h"
#include "app/practice/drills.h"
#include "app/practice/home.h"
#include "app/practice/paced_queue.h"
#include "app/practice/session_control.h"
#include "app/practice/session_halt.h"
#include "app/practice/table_layout.h"
#include "app/practice/summary_page.h"
#include "app/practice/table_page.h"
#include "app/review/review_texts.h"
#include "app/review/saved_sessions.h"
#include "app/shell/api_triggers.h"
#include "app/shell/dialogs.h"
#include "app/shell/nav.h"
#include "app/shell/page_rules.h"
#include "app/shell/reply_dispatch.h"
#include "e2e/guest_settings.h"
#include "game/decision_log.h"
#include "game/saved_session.h"
#include "game/summary.h"
#include "game/texts.h"
#include "e2e/standin_process.h"
#include "session/session.h"
#include "util/channel.h"

using namespace std::chrono_literals;
using nlohmann::json;
using proto::SessionEvent;

namespace {

namespace fs = std::filesystem;

class LivePlay : public testing::Test {
 protected:
  LivePlay() = default;
  // A stand-in dealing and grading from `seed`.
  explicit LivePlay(uint64_t seed) : standin(standin_options(seed)) {}

  void SetUp() override {
    ASSERT_TRUE(standin.ok()) << standin.error();
    dir_ = fs::temp_directory_path() / ("vm-live-e2e-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    if (const char* old = std::getenv("VELMOR_CONFIG_DIR")) old_config_dir_ = old;
    ::setenv("VELMOR_CONFIG_DIR", dir_.c_str(), 1);

    saved_spawner_ = app::practice::session_spawner();
    app::practice::session_spawner() = [this](std::string url, session::SessionStart start,
                                              std::optional<std::string> token) {
      return session::spawn_session(std::move(url), std::move(start), std::move(token), session_options);
    };

    const std::optional<config::Config> cfg = e2e::guest_settings(standin);
    ASSERT_TRUE(cfg) << "no guest login";
    app = app::make_app_state(*cfg, false, nullptr, app_clock());
    // The session thread stamps what it receives on the same clock.
    session_options.monotonic = app_clock();
  }

  void TearDown() override {
    app::practice::stop_session(app);
    app::practice::session_spawner() = saved_spawner_;
    if (old_config_dir_) {
      ::setenv("VELMOR_CONFIG_DIR", old_config_dir_->c_str(), 1);
    } else {
      ::unsetenv("VELMOR_CONFIG_DIR");
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Step 3 of a frame: what the session reported, applied in order, and an
  // end of the match that waited for it.
  void drain() {
    if (!app.session) return;
    std::vector<SessionEvent> batch;
    while (auto ev = app.session->events.try_recv()) batch.push_back(std::move(*ev));
    for (auto& ev : batch) {
      if (const auto* g = std::get_if<SessionEvent::Game>(&ev.data))
        if (const auto* a = std::get_if<proto::ActionTaken>(&g->event.data); a && a->seat == 0)
          players_actions.push_back(*a);
      if (const auto* f = std::get_if<SessionEvent::DecisionFeedback>(&ev.data); f && f->number)
        grades_taken.push_back(*f->number);
      app::practice::apply_session_event(app, std::move(ev));
    }
    app::practice::finish_when_due(app);
  }
  // Step 5: the entries due by the application's clock.
  void release() { app::practice::release_due_events(app, app.now()); }
  void advance(std::chrono::milliseconds d) { now_->store(now_->load() + d); }
  // The application's clock, moved by hand; the session thread reads it too.
  app::Clock app_clock() const {
    return [now = now_] { return now->load(); };
  }

  // Polls in real time until `pred` holds; false at the limit.
  bool poll(const std::function<bool()>& pred, std::chrono::milliseconds limit = 15000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (pred()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(2ms);
    }
  }

  bool turn_queued() const {
    for (const auto& p : app.paced)
      if (std::holds_alternative<SessionEvent::YourTurn>(p.event.data)) return true;
    return false;
  }

  // One step of a player at the table: acts on an offered turn (check or
  // call, or `shove` all in), continues after a hand, else lets time pass.
  void play_step(bool shove = false) {
    drain();
    release();
    if (app.table.legal) {
      const proto::LegalSet legal = *app.table.legal;
      if (shove && legal.range) {
        app.bet_amount = std::max(legal.range->min_to, legal.range->max_to);
        app::practice::take_table_decision(app, legal, game::DecisionKind::BetOrRaise);
      } else {
        app::practice::take_table_decision(app, legal, legal.can_check ? game::DecisionKind::Check : game::DecisionKind::Call);
      }
    } else if (app.table.hand_result && !app.table.hand_result->session_over) {
      app::practice::continue_after_hand(app);
    } else {
      advance(100ms);
      std::this_thread::sleep_for(1ms);
    }
  }

  // Plays the match to its end, checking or calling, through to its summary.
  bool play_to_end(std::chrono::milliseconds limit) {
    return poll([&] {
      if (app.table.hand_result && app.table.hand_result->session_over) {
        app::practice::continue_after_hand(app);
      } else {
        play_step();
      }
      return app.table.ended;
    }, limit);
  }

  // Plays on until the player's turn is offered and leaves it to the test:
  // lets time pass and continues after each hand.
  bool until_turn() {
    return poll([&] {
      drain();
      release();
      if (app.table.legal) return true;
      if (app.table.hand_result && !app.table.hand_result->session_over) {
        app::practice::continue_after_hand(app);
      } else {
        advance(100ms);
        std::this_thread::sleep_for(1ms);
      }
      return false;
    });
  }

  // Lets the hand play out, answering nothing, until its result is shown.
  bool until_hand_result() {
    return poll([&] {
      drain();
      release();
      advance(100ms);
      return app.table.hand_result.has_value();
    });
  }

  // Answers the offered turn: check when that is free, else call.
  void answer() {
    const proto::LegalSet legal = *app.table.legal;
    app::practice::take_table_decision(app, legal, legal.can_check ? game::DecisionKind::Check : game::DecisionKind::Call);
  }
  // Plays on, answering turns, until the player is offered a turn facing a
  // bet (one the service's clock folds).
  bool until_facing_turn() {
    for (;;) {
      if (!until_turn()) return false;
      if (app.table.legal->call_amt.value_or(0) > 0) return true;
      answer();
    }
  }
  // Index of the first record at or after `from` with a verdict, or none.
  std::optional<size_t> graded_from(size_t from) const {
    for (size_t i = from; i < app.table.decisions.size(); ++i)
      if (app.table.decisions[i].verdict) return i;
    return std::nullopt;
  }
  bool timed_out() const { return standin.control("ws/timeout", {{"match_id", app.table.match_id}}).value("ok", false); }
  size_t graded_records() const {
    return static_cast<size_t>(std::count_if(app.table.decisions.begin(), app.table.decisions.end(),
                                             [](const game::DecisionRec& d) { return d.verdict.has_value(); }));
  }
  // The service has offered the player a turn that is open now.
  bool service_offers_turn() const {
    const json s = state();
    if (s.is_object())
      for (const auto& m : s["matches"])
        if (m.value("match_id", "") == app.table.match_id) return m.value("turn_open", false) && m.value("to_act", -1) == 0;
    return false;
  }
  // Plays on (checking or calling) until the player has a turn with nothing
  // to call, queued behind the events before it (`shown` false) or shown at
  // the table, and lets the service's clock answer it with a check; `before`
  // runs first. True once the service has offered the player the next turn at
  // once (the hand came back to the player); otherwise plays on and tries
  // again, with `after` run once the try is over.
  bool clock_checks_with_a_turn_to_come(bool shown, const std::function<void()>& before = {},
                                        const std::function<void()>& after = {}) {
    for (int tries = 0; tries < 30; ++tries) {
      const bool found = poll([&] {
        drain();
        if (!shown) {
          for (const auto& p : app.paced)
            if (const auto* t = std::get_if<SessionEvent::YourTurn>(&p.event.data); t && t->legal.can_check)
              return true;
        }
        release();
        if (shown && app.table.legal && app.table.legal->can_check) return true;
        if (app.table.legal) {
          answer();
        } else if (app.table.hand_result && !app.table.hand_result->session_over) {
          app::practice::continue_after_hand(app);
        } else {
          advance(100ms);
          std::this_thread::sleep_for(1ms);
        }
        return false;
      });
      if (!found) return false;
      if (before) before();
      const size_t acted = players_actions.size();
      if (!timed_out()) return false;
      if (service_offers_turn()) return true;
      if (after) after();
      // The try plays out: the automatic check arrives and what is queued is applied.
      if (!poll([&] {
            drain();
            release();
            advance(100ms);
            std::this_thread::sleep_for(1ms);
            return players_actions.size() > acted && app.paced.empty();
          }))
        return false;
    }
    return false;
  }

  json state() const { return json::parse(standin.request("GET", "/__test/state").body, nullptr, false); }
  size_t accepted_match_actions() const {
    size_t n = 0;
    const json s = state();
    if (s.is_object())
      for (const auto& u : s["users"]) n += u.value("match_decisions", size_t{0});
    return n;
  }
  // The stand-in's log entries of one kind, in order.
  std::vector<json> log_entries(const std::string& kind) const {
    std::vector<json> out;
    const json log = standin.log();
    for (const auto& e : log["entries"])
      if (e.value("kind", "") == kind) out.push_back(e);
    return out;
  }
  size_t frames_of_type(const std::string& type) const {
    const std::vector<json> frames = log_entries("ws_frame");
    return static_cast<size_t>(
        std::count_if(frames.begin(), frames.end(), [&](const json& e) { return e.value("type", "") == type; }));
  }
  bool logged(const std::string& kind) const { return !log_entries(kind).empty(); }
  void remove_saved_sessions() {
    std::error_code ec;
    fs::remove_all(dir_ / "sessions", ec);
  }
  std::vector<game::SavedSession> saved_sessions() const {
    std::vector<fs::path> paths;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "sessions", ec))
      if (e.is_regular_file()) paths.push_back(e.path());
    return app::review::load_saved_sessions(paths);
  }
  size_t saved_files() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "sessions", ec)) n += e.is_regular_file();
    return n;
  }

  // The sessions' timings: short retry delays; tests shorten more.
  session::SessionOptions session_options = [] {
    session::SessionOptions o;
    o.timing.retry_delay = 30ms;
    return o;
  }();
  static e2e::StandinOptions standin_options(uint64_t seed) {
    e2e::StandinOptions o;
    o.seed = seed;
    o.extra_args = {"--action-timeout-ms", "600000"};  // the service never acts for the player here
    return o;
  }
  e2e::StandinProcess standin{standin_options(1)};
  app::AppState app;
  // Every action of the player's seat the service reported, in order.
  std::vector<proto::ActionTaken> players_actions;
  // The number of every grade the session took, in order.
  std::vector<uint64_t> grades_taken;

  // Plays a match at `seats` in which the opponents `shoving` go all in at
  // every turn and the player checks or folds, and checks each hand's labels
  // and blind words against the service's. Gives, per number of seats dealt
  // in, how many hands were dealt to that many.
  void play_a_table_that_busts(uint8_t seats, const std::vector<int>& shoving, std::map<long, size_t>& hands_dealt_to);

 private:
  fs::path dir_;
  std::optional<std::string> old_config_dir_;
  app::practice::SessionSpawner saved_spawner_;
  std::shared_ptr<std::atomic<app::Instant>> now_ = std::make_shared<std::atomic<app::Instant>>(app::Instant{} + 1000s);
};

// The player's turn still waits in the paced queue when the connection
// drops: after the resume only the service's new offer counts, and the
// decision is taken once and graded on its record.
TEST_F(LivePlay, TurnWaitingInTheQueueAtADropIsAnsweredOnce) {
  // Every turn is answered the moment it is applied, as the self-test run does.
  app.smoke = true;
  app::practice::start_table_game(app, 6);
  // Play until a turn arrives and waits behind the events before it.
  ASSERT_TRUE(poll([&] {
    drain();
    if (turn_queued()) return true;
    play_step();
    return false;
  }));
  const size_t decisions_before = app.table.decisions.size();
  ASSERT_EQ(standin.control("ws/drop", {{"match_id", app.table.match_id}}).value("dropped", 0), 1);
  // Nothing is released meanwhile: the old offer stays queued until the resume.
  ASSERT_TRUE(poll([&] {
    drain();
    return app.conn_state == proto::ConnState::Resumed && turn_queued();
  }));
  // Answer every turn offered from here until the decision is graded.
  ASSERT_TRUE(poll([&] {
    play_step();
    return app.table.decisions.size() > decisions_before && app.table.decisions.back().verdict.has_value();
  }));
  EXPECT_EQ(app.table.decisions.size(), decisions_before + 1);
  EXPECT_NE(app.table.status, "等待其他玩家行动…");
  // Every action the service received was taken: none refused as not the player's turn.
  EXPECT_TRUE(poll([&] { return frames_of_type("action") == accepted_match_actions(); }, 3000ms))
      << frames_of_type("action") << " actions sent, " << accepted_match_actions() << " taken";
}

// A call lost with its connection: the service never took it and offers the
// turn again after the resume. Its record goes; the answer to the new offer is
// graded on its own record, and a later time-out gets the "超时自动行动"
// record with its own grade: one record per decision the service graded.
TEST_F(LivePlay, ADecisionLostWithTheConnectionLeavesNoRecord) {
  app::practice::start_table_game(app, 6);
  // One decision as usual.
  ASSERT_TRUE(until_turn());
  answer();
  ASSERT_TRUE(until_turn());
  ASSERT_EQ(app.table.decisions.size(), 1u);
  EXPECT_TRUE(app.table.decisions[0].verdict);

  // The next one is lost on its way, then the connection drops.
  standin.control("faults", {{"drop_on_type", "action"}});
  const uint32_t hand = app.table.hand_no;
  const uint8_t street = app.table.street;
  answer();
  ASSERT_EQ(app.table.decisions.size(), 2u);
  ASSERT_TRUE(poll([&] { return logged("ws_eaten"); }));
  ASSERT_EQ(standin.control("ws/drop", {{"match_id", app.table.match_id}}).value("dropped", 0), 1);
  ASSERT_TRUE(until_turn());
  EXPECT_EQ(app.conn_state, proto::ConnState::Resumed);
  EXPECT_EQ(app.table.hand_no, hand);
  EXPECT_EQ(app.table.street, street);
  EXPECT_EQ(app.table.decisions.size(), 1u);  // the lost call's record is gone

  // Answered on the offer made again; the turn after it runs out.
  answer();
  ASSERT_TRUE(until_turn());
  ASSERT_EQ(app.table.decisions.size(), 2u);
  EXPECT_TRUE(app.table.decisions[1].verdict);
  ASSERT_TRUE(timed_out());
  ASSERT_TRUE(poll([&] {
    drain();
    return app.table.decisions.size() == 3u && app.table.decisions.back().verdict.has_value();
  }));
  const auto& d = app.table.decisions;
  EXPECT_FALSE(d[1].is_auto);
  EXPECT_TRUE(d[2].is_auto);
  EXPECT_EQ(d[2].act_text, "超时自动行动");
  for (const auto& r : d) EXPECT_TRUE(r.verdict) << r.act_text;
  // The service graded exactly these three.
  EXPECT_TRUE(poll([&] { return accepted_match_actions() == 3u; }, 3000ms)) << accepted_match_actions();
  EXPECT_EQ(frames_of_type("action"), 3u);  // two taken, one eaten
}

// The connection drops after the player's action was taken and before its
// grade. The resume brings the grade again, onto its record; a later turn
// runs out, and the time-out's grade gets its own automatic record.
TEST_F(LivePlay, AGradeCutInADropComesAgainAndTheTimeOutHasItsOwnRecord) {
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_turn());
  standin.control("faults", {{"drop_before_type", "decision_feedback"}});
  answer();
  ASSERT_EQ(app.table.decisions.size(), 1u);
  // Past the resume to the next turn, which runs out.
  ASSERT_TRUE(until_turn());
  EXPECT_TRUE(logged("ws_cut"));
  EXPECT_EQ(app.conn_state, proto::ConnState::Resumed);
  ASSERT_EQ(app.table.decisions.size(), 1u);
  EXPECT_TRUE(app.table.decisions[0].verdict);  // sent again after the resume
  ASSERT_TRUE(timed_out());
  ASSERT_TRUE(poll([&] {
    drain();
    return graded_from(1).has_value();
  }));
  const auto& d = app.table.decisions;
  ASSERT_EQ(d.size(), 2u);
  EXPECT_FALSE(d[0].is_auto);
  EXPECT_TRUE(d[1].is_auto);
  EXPECT_EQ(d[1].act_text, "超时自动行动");
  EXPECT_TRUE(d[1].verdict);
}

// The player calls, the call is lost on its way, and the service's clock
// folds for the player while no connection is attached ("timeout_fired" and
// its grade are not delivered on that connection). The replay applies the
// fold: the call's record takes it, marked as the clock's, the fold's grade
// sent again after the resume lands on it, and the hand's record does not
// hold the call.
TEST_F(LivePlay, TheClockFoldingDuringAReconnectIsTheCallsRecord) {
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_facing_turn());
  const std::vector<game::DecisionRec> before = app.table.decisions;
  const uint32_t hand = app.table.hand_no;
  standin.control("faults", {{"drop_on_type", "action"}});
  answer();
  ASSERT_EQ(app.table.decisions.size(), before.size() + 1);
  const game::DecisionRec call = app.table.decisions.back();
  ASSERT_TRUE(poll([&] { return logged("ws_eaten"); }));
  // The connection goes down as the clock runs out.
  standin.control("faults", {{"drop_before_type", "timeout_fired"}});
  ASSERT_TRUE(timed_out());
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    advance(100ms);
    return app.conn_state == proto::ConnState::Resumed && app.table.hand_no == hand && app.table.hand_result;
  }));
  EXPECT_TRUE(app.table.seats[0].folded);
  EXPECT_FALSE(app.auto_action);  // no "timeout_fired" arrived
  ASSERT_EQ(app.table.decisions.size(), before.size() + 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), app.table.decisions.begin()));
  const game::DecisionRec& fold = app.table.decisions.back();
  EXPECT_EQ(fold.act_text, "弃牌");
  EXPECT_TRUE(fold.is_auto);
  EXPECT_TRUE(fold.verdict);  // sent again after the resume
  // Nor does the hand's record hold the call.
  ASSERT_FALSE(app.table.hands.empty());
  const auto& worst = app.table.hands.back().worst;
  EXPECT_TRUE(!worst || *worst != call);
}

// The player clicks just as the turn runs out: the record is written, then
// "timeout_fired", the automatic fold's grade and the refusal of the late
// call arrive. The refusal takes the call's record away at once (before the
// fold is applied); the fold's grade has its own automatic record.
TEST_F(LivePlay, ALateClickRefusedAfterATimeOutLeavesOnlyTheAutomaticRecord) {
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_facing_turn());
  const std::vector<game::DecisionRec> before = app.table.decisions;
  ASSERT_TRUE(timed_out());  // the service folds for the player now
  answer();                  // on the offer still shown: too late
  ASSERT_EQ(app.table.decisions.size(), before.size() + 1);
  auto refused = [&] {
    for (const auto& t : app.toasts)
      if (t.text == "动作未生效:当前不在你的行动回合") return true;
    return false;
  };
  ASSERT_TRUE(poll([&] {
    drain();
    return refused();
  }));
  auto check = [&] {
    const auto& d = app.table.decisions;
    ASSERT_EQ(d.size(), before.size() + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), d.begin()));
    EXPECT_TRUE(d.back().is_auto);
    EXPECT_EQ(d.back().act_text, "超时自动行动");
    EXPECT_TRUE(d.back().verdict);
  };
  check();
  // The fold and the rest of the hand change nothing.
  ASSERT_TRUE(until_hand_result());
  check();
}

// The service's clock checks for the player while the offer of that turn
// still waits behind the events before it, the hand comes back to the
// player at once, and the service's frames come slowly (a frame loop may
// apply what is queued between "timeout_fired" and the automatic check). The
// waiting offer is void: the first turn shown is the new one, the fold
// pressed there is taken on it, and every grade has a record of its own.
TEST_F(LivePlay, ATurnTheClockAnsweredWhileItWaitedIsNeverShown) {
  app::practice::start_table_game(app, 2);
  auto slow = [&] { standin.control("faults", {{"frame_delay_ms", 400}}); };
  auto fast = [&] { standin.control("faults/clear", json::object()); };
  ASSERT_TRUE(clock_checks_with_a_turn_to_come(/*shown=*/false, slow, fast));
  const size_t acted = players_actions.size();
  // A frame that has heard "timeout_fired" and not yet the automatic check.
  ASSERT_TRUE(poll([&] {
    drain();
    return app.auto_action.has_value();
  }));
  ASSERT_EQ(players_actions.size(), acted);
  // The first turn offered from here is answered with a fold.
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    if (app.table.legal) return true;
    advance(100ms);
    return false;
  }));
  const uint32_t hand = app.table.hand_no;
  const std::string street(game::street_index_label(app.table.street));
  app::practice::take_table_decision(app, *app.table.legal, game::DecisionKind::Fold);
  ASSERT_TRUE(until_hand_result());
  fast();
  // The clock's check, then the fold, on the hand and street shown.
  ASSERT_EQ(players_actions.size(), acted + 2);
  EXPECT_EQ(players_actions[acted].action, proto::TableAction::check());
  const proto::ActionTaken& fold = players_actions[acted + 1];
  EXPECT_EQ(fold.action, proto::TableAction::fold());
  EXPECT_EQ(fold.hand_no, hand);
  EXPECT_EQ(game::street_label(fold.street), street);
  // Every grade the service gave has its record.
  EXPECT_TRUE(poll([&] {
    drain();
    return graded_records() == accepted_match_actions();
  }, 3000ms)) << graded_records() << " graded records, " << accepted_match_actions() << " graded by the service";
  const auto& d = app.table.decisions;
  ASSERT_GE(d.size(), 2u);
  EXPECT_TRUE(d[d.size() - 2].is_auto);
  EXPECT_EQ(d.back().act_text, "弃牌");
  EXPECT_TRUE(d.back().verdict);
}

// The player folds on a shown turn just as the service's clock checks for
// them: the fold crosses "timeout_fired" on the wire, and the service, whose
// actions name no turn, takes it on the turn it offered next, which the
// player has not seen. The fold cannot be called back; its record keeps the
// grade the service gave it (the automatic check has its own record), and
// the turn it answered is never offered.
TEST_F(LivePlay, AFoldThatCrossedTheClockOnTheWireKeepsItsGrade) {
  app::practice::start_table_game(app, 2);
  ASSERT_TRUE(clock_checks_with_a_turn_to_come(/*shown=*/true));
  const size_t graded = graded_records();
  const size_t logged = app.table.decisions.size();
  const size_t acted = players_actions.size();
  ASSERT_EQ(accepted_match_actions(), graded + 1);  // with the clock's check
  // Pressed before the frame loop has heard of the time-out.
  app::practice::take_table_decision(app, *app.table.legal, game::DecisionKind::Fold);
  ASSERT_TRUE(poll([&] { return accepted_match_actions() == graded + 2; }, 3000ms)) << accepted_match_actions();
  // Both grades arrive before the automatic check is applied.
  ASSERT_TRUE(poll([&] {
    drain();
    return graded_records() == graded + 2;
  }));
  bool offered = false;
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    offered = offered || app.table.legal.has_value();
    advance(100ms);
    return app.table.hand_result.has_value();
  }));
  EXPECT_FALSE(offered);
  ASSERT_EQ(players_actions.size(), acted + 2);
  EXPECT_EQ(players_actions[acted].action, proto::TableAction::check());
  EXPECT_EQ(players_actions[acted + 1].action, proto::TableAction::fold());
  EXPECT_EQ(graded_records(), accepted_match_actions());
  const auto& d = app.table.decisions;
  ASSERT_EQ(d.size(), logged + 2);
  EXPECT_EQ(d[logged].act_text, "弃牌");
  EXPECT_TRUE(d[logged].verdict);
  EXPECT_TRUE(d[logged + 1].is_auto);
  EXPECT_TRUE(d[logged + 1].verdict);
}

// "timeout_fired" arrives and the connection drops before the automatic
// action's grade, which comes after the resume onto its own automatic record;
// the player's next grade lands on the player's own record.
TEST_F(LivePlay, ATimeOutWhoseGradeIsCutHasItsRecordAndTheNextGradeIsThePlayers) {
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_turn());
  const size_t before = app.table.decisions.size();
  standin.control("faults", {{"drop_before_type", "decision_feedback"}});
  ASSERT_TRUE(timed_out());
  ASSERT_TRUE(poll([&] {
    drain();
    return app.auto_action.has_value();
  }));
  ASSERT_TRUE(until_turn());
  EXPECT_EQ(app.conn_state, proto::ConnState::Resumed);
  answer();
  ASSERT_TRUE(poll([&] {
    drain();
    return app.table.decisions.size() == before + 2 && app.table.decisions.back().verdict;
  }));
  const auto& d = app.table.decisions;
  EXPECT_TRUE(d[before].is_auto);
  EXPECT_TRUE(d[before].verdict);
  EXPECT_FALSE(d.back().is_auto);
  EXPECT_TRUE(d.back().verdict);
}

// Grades over drops: a match played with a short clock and dropped
// connections, compared with what the service graded.
class GradesOverDrops : public LivePlay {
 protected:
  void clock_ms(int ms) { ASSERT_EQ(standin.control("config", {{"action_timeout_ms", ms}}), json({{"ok", true}})); }
  // Every grade the service made in the running match, sent or not, in order.
  json service_grades() const {
    return standin.control("ws/grades", {{"match_id", app.table.match_id}}).value("grades", json::array());
  }
  // The grades of a match the service still holds; none once it has closed it.
  std::optional<json> open_match_grades(const std::string& match_id) const {
    const json r = standin.control("ws/grades", {{"match_id", match_id}});
    if (!r.value("ok", false)) return std::nullopt;
    return r["grades"];
  }
  // `grades` as the session took them (first) and not (second).
  std::pair<json, json> split_by_taken(const json& grades) const {
    std::pair<json, json> out{json::array(), json::array()};
    for (const auto& g : grades) {
      const bool taken =
          std::find(grades_taken.begin(), grades_taken.end(), g.value("grade_no", uint64_t{0})) != grades_taken.end();
      (taken ? out.first : out.second).push_back(g);
    }
    return out;
  }
  json overview() const {
    const e2e::HttpResult r =
        standin.request("GET", "/api/v1/stats/overview", {}, {{"Authorization", "Bearer " + app.config.token->token}});
    return json::parse(r.body, nullptr, false);
  }
  static char32_t letter(const json& g) {
    return static_cast<char32_t>(game::verdict_letter(g.value("verdict", ""), static_cast<float>(g.value("confidence", 1.0))));
  }
  // A grade as the decision log holds it.
  static game::DecisionRec as_record(const json& g) {
    game::DecisionRec d;
    d.hand_no = g.value("hand_no", 0u);
    d.street = game::street_index_of(g.value("street", "")).value_or(0);
    d.street_name = std::string(game::street_index_label(static_cast<unsigned>(d.street)));
    d.verdict = letter(g);
    d.ev = g.value("ev_loss_bb", 0.0);
    d.confidence = static_cast<float>(g.value("confidence", 1.0));
    d.is_auto = g.value("auto", false);
    return d;
  }
  // Fold, call or check, or the smallest bet or raise, as a player's key might.
  void press_at_random(std::mt19937& rng) {
    const proto::LegalSet legal = *app.table.legal;
    switch (rng() % 3) {
      case 0: app::practice::take_table_decision(app, legal, game::DecisionKind::Fold); break;
      case 1: answer(); break;
      default:
        if (legal.range) {
          app.bet_amount = legal.range->min_to;
          app::practice::take_table_decision(app, legal, game::DecisionKind::BetOrRaise);
        } else {
          answer();
        }
    }
  }
  // Plays on until no entry waits and the grades taken are all applied.
  bool settle(size_t never_sent = 0) {
    return poll([&] {
      drain();
      release();
      advance(100ms);
      std::this_thread::sleep_for(1ms);
      return (app.conn_state == proto::ConnState::Resumed || app.conn_state == proto::ConnState::Connected) &&
             !app.replay_pending && app.paced.empty() && graded_records() + never_sent == service_grades().size();
    });
  }
  // Every grade the service made is one record of the log, on the grade's
  // hand and street, with its verdict and EV: none lost, none taken twice;
  // `never_sent` records stay without a grade.
  // A grade as hand, street, verdict, EV and whether the clock's.
  using GradeKey = std::tuple<uint32_t, uint64_t, char32_t, double, bool>;
  static std::vector<GradeKey> grade_keys(const json& grades) {
    std::vector<GradeKey> keys;
    for (const auto& g : grades) {
      const game::DecisionRec d = as_record(g);
      keys.emplace_back(d.hand_no, d.street, *d.verdict, *d.ev, d.is_auto);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  // The graded records of a log, as grade_keys gives the grades.
  static std::vector<GradeKey> graded_keys(const std::vector<game::DecisionRec>& decisions) {
    std::vector<GradeKey> keys;
    // A record the service's action took keeps the player's own act text; the grade says it was the clock's.
    for (const auto& d : decisions)
      if (d.verdict) keys.emplace_back(d.hand_no, d.street, *d.verdict, d.ev.value_or(-1.0), d.is_auto);
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  // The summary of `t` were its records the service's `grades`.
  static game::SessionSummary summary_from(game::TableModel t, const json& grades) {
    t.decisions.clear();
    for (const auto& g : grades) t.decisions.push_back(as_record(g));
    return game::build_session_summary(t);
  }
  void expect_log_holds(const json& grades, size_t never_sent = 0) {
    size_t ungraded = 0;
    for (const auto& d : app.table.decisions) {
      if (!d.verdict) ++ungraded;
      EXPECT_FALSE(d.awaiting_table) << "#" << d.hand_no << " " << d.street_name;
    }
    EXPECT_EQ(graded_keys(app.table.decisions), grade_keys(grades));
    EXPECT_EQ(ungraded, never_sent) << "records without a grade";
  }
  // Finishes the match and checks the saved summary against the service: its
  // green, yellow and red counts against the service's overview (or `counts`
  // when some grade never reached the program), and its figures against
  // those the service's own `grades` give; no hand holding a grade that is
  // not green is called green.
  void finish_and_compare(const json& grades, std::optional<std::array<uint32_t, 3>> counts = std::nullopt) {
    const bool every_grade_arrived = !counts;
    if (!counts) {
      const json ov = overview();
      counts = {ov.value("green", 0u), ov.value("yellow", 0u), ov.value("red", 0u)};
    }
    const game::SessionSummary expected = summary_from(app.table, grades);
    app::practice::finish_session(app);
    const std::vector<game::SavedSession> saved = saved_sessions();
    ASSERT_EQ(saved.size(), 1u);
    const game::SessionSummary& s = saved[0].summary;
    EXPECT_EQ(s.cnt_g, (*counts)[0]);
    EXPECT_EQ(s.cnt_y, (*counts)[1]);
    EXPECT_EQ(s.cnt_r, (*counts)[2]);
    EXPECT_EQ(s.ev_total, expected.ev_total);
    EXPECT_EQ(s.street_ev, expected.street_ev);
    EXPECT_EQ(s.has_ev, expected.has_ev);
    for (const auto& h : saved[0].hand_log) {
      bool off_green = false;
      for (const auto& g : grades)
        off_green = off_green || (g.value("hand_no", 0u) == h.hand_no && letter(g) != U'g' && letter(g) != U'n');
      if (off_green) {
        EXPECT_NE(h.verdict, U'g') << "hand #" << h.hand_no;
      }
      if (h.worst && every_grade_arrived) {
        EXPECT_TRUE(h.worst->verdict) << "hand #" << h.hand_no;
      }
    }
  }
  // Plays the hand under way to its end, `press` answering each turn, until
  // its result is shown and nothing waits.
  bool until_hand_played_out(const std::function<void()>& press) {
    return poll([&] {
      drain();
      release();
      if (app.table.legal) press();
      advance(100ms);
      std::this_thread::sleep_for(1ms);
      return app.table.hand_result.has_value() && app.paced.empty();
    });
  }
  // Answers turns until one waits in the queue behind a street's cards;
  // `in_a_dealt_hand`: of the hand the table shows, whose cards it has dealt.
  bool until_turn_behind_a_street(bool in_a_dealt_hand) {
    auto behind = [&] {
      if (in_a_dealt_hand && (app.table.hand_no == 0 || !app.table.seats[0].hole[0])) return false;
      bool dealt = false;
      for (const auto& p : app.paced) {
        if (const auto* g = std::get_if<SessionEvent::Game>(&p.event.data)) {
          if (in_a_dealt_hand && std::holds_alternative<proto::HandStarted>(g->event.data)) return false;
          dealt = dealt || std::holds_alternative<proto::StreetDealt>(g->event.data);
        }
        if (std::holds_alternative<SessionEvent::YourTurn>(p.event.data)) return dealt;
      }
      return false;
    };
    return poll([&] {
      drain();
      if (behind()) return true;
      play_step();
      return false;
    }, 60000ms);
  }
  // The call of a turn facing five shoves, the connection cut as the
  // service's next event goes out; played on until its hand is recorded.
  struct CutCall {
    uint32_t hand = 0;
    size_t before = 0;  // records before the call
    std::string text;
  };
  void call_cut_on_its_way(CutCall& cut) {
    app::practice::start_table_game(app, 6);
    ASSERT_TRUE(poll([&] {
      drain();
      return !app.table.match_id.empty();
    }));
    ASSERT_TRUE(standin.control("ws/all_in", {{"match_id", app.table.match_id}, {"seats", {1, 2, 3, 4, 5}}}).value("ok", false));
    // A hand's first turn, facing a shove (the first hand was dealt before the
    // opponents shoved).
    for (;;) {
      ASSERT_TRUE(until_turn());
      const bool first = std::none_of(app.table.decisions.begin(), app.table.decisions.end(),
                                      [&](const game::DecisionRec& r) { return r.hand_no == app.table.hand_no; });
      if (first && app.table.legal->call_amt.value_or(0) >= 500) break;
      answer();
    }
    cut.hand = app.table.hand_no;
    cut.before = app.table.decisions.size();
    standin.control("faults", {{"drop_before_type", "event"}});
    answer();
    cut.text = app.table.decisions.back().act_text;
    ASSERT_EQ(cut.text.rfind("跟注", 0), 0u) << cut.text;
    ASSERT_TRUE(poll([&] {
      drain();
      release();
      advance(100ms);
      std::this_thread::sleep_for(1ms);
      return app.table.hands.size() > 0 && app.table.hands.back().hand_no == cut.hand && app.paced.empty();
    }));
  }
  // The session took every grade the service made once, in the order of
  // their numbers, and each is one record of the log.
  void expect_each_grade_taken_once() {
    const json grades = service_grades();
    std::vector<uint64_t> numbers(grades.size());
    std::iota(numbers.begin(), numbers.end(), uint64_t{1});
    EXPECT_EQ(grades_taken, numbers);
    expect_log_holds(grades);
  }
  // The player's hole cards where the service made grade `g`, as the table writes them.
  static std::string service_hole_text(const json& g) {
    std::vector<proto::CardCode> cards;
    for (const auto& c : g.value("hole", json::array()))
      if (c.is_number_integer() && c.get<int>() >= 0 && c.get<int>() < 52) cards.push_back(static_cast<proto::CardCode>(c.get<int>()));
    return game::join_card_texts(game::card_text_list(cards));
  }
  // Every saved row (the summary's costliest decisions, each hand's record
  // and its costliest decision) of a hand the service graded holds the
  // player's seat and cards in that hand as the service dealt them. Gives
  // how many rows were checked.
  static size_t expect_rows_hold_the_services_seats(const game::SavedSession& saved, const json& grades) {
    std::map<uint32_t, std::pair<std::string, std::string>> dealt;  // hand: position, hole cards
    for (const auto& g : grades) dealt[g.value("hand_no", 0u)] = {g.value("pos", ""), service_hole_text(g)};
    size_t checked = 0;
    auto check = [&](uint32_t hand, const std::string& pos, const std::string& hole, const char* what) {
      const auto it = dealt.find(hand);
      if (it == dealt.end()) return;
      ++checked;
      EXPECT_EQ(pos, it->second.first) << what << " of hand #" << hand;
      EXPECT_EQ(hole, it->second.second) << what << " of hand #" << hand;
    };
    for (const auto& r : saved.summary.top) check(r.hand_no, r.pos, r.hole_str, "top row");
    for (const auto& h : saved.hand_log) {
      check(h.hand_no, h.pos, game::join_card_texts(game::card_text_list(h.hole)), "hand record");
      if (h.worst) check(h.worst->hand_no, h.worst->pos, h.worst->hole_str, "its costliest decision");
    }
    return checked;
  }
  // Frames as the window runs them, the application's clock following real
  // time, until `done` holds; false at the limit.
  bool frames_in_real_time(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto last = std::chrono::steady_clock::now();
    return poll([&] {
      const auto now = std::chrono::steady_clock::now();
      advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
      last = now;
      drain();
      release();
      return done();
    }, limit);
  }
  // Where each frame of a type the service received stands in its log.
  std::vector<size_t> log_positions(const std::string& type) const {
    std::vector<size_t> at;
    const json log = standin.log();
    for (size_t i = 0; i < log["entries"].size(); ++i) {
      const json& e = log["entries"][i];
      if (e.value("kind", "") == "ws_frame" && e.value("type", "") == type) at.push_back(i);
    }
    return at;
  }
  uint64_t highest_grade_taken() const {
    return grades_taken.empty() ? 0 : *std::max_element(grades_taken.begin(), grades_taken.end());
  }
  // One drop of `drops_right_after_grades`: the highest grade number the
  // session had taken when its connection went, and the stand-in's log entry
  // of the resume that followed.
  struct DropAfterGrade {
    uint64_t highest = 0;
    json resumed;
  };
  // Starts a 6-seat match and plays `drops` rounds, each a turn or two as
  // usual and then a decision after which the connection goes: dropped as
  // soon as its grade is applied, or, every other round, cut as that grade
  // goes out (the resume must bring it). Each round waits for the resume and
  // plays on to the next turn, so whatever the resume sent has been taken. No
  // other grade is on its way when the connection goes, as the clock never
  // runs out here.
  void drops_right_after_grades(int drops, unsigned seed, std::vector<DropAfterGrade>& out) {
    std::mt19937 rng(seed);
    app::practice::start_table_game(app, 6);
    for (int drop = 0; drop < drops; ++drop) {
      SCOPED_TRACE(drop);
      for (int i = 0, n = static_cast<int>(rng() % 2); i < n; ++i) {
        ASSERT_TRUE(until_turn());
        press_at_random(rng);
      }
      ASSERT_TRUE(until_turn());
      const size_t resumes = frames_of_type("resume");
      const size_t taken = grades_taken.size();
      if (drop % 2 == 0) {
        press_at_random(rng);
        ASSERT_TRUE(poll([&] {
          drain();
          return grades_taken.size() > taken;
        }));
        out.push_back({highest_grade_taken(), json()});
        ASSERT_EQ(standin.control("ws/drop", {{"match_id", app.table.match_id}}).value("dropped", 0), 1);
      } else {
        const size_t cuts = log_entries("ws_cut").size();
        standin.control("faults", {{"drop_before_type", "decision_feedback"}});
        out.push_back({highest_grade_taken(), json()});
        press_at_random(rng);
        ASSERT_TRUE(poll([&] { return log_entries("ws_cut").size() > cuts; }));
      }
      ASSERT_TRUE(poll([&] {
        drain();
        return frames_of_type("resume") > resumes;
      }));
    }
    ASSERT_TRUE(until_turn());
    const std::vector<json> resumed = log_entries("ws_resumed");
    ASSERT_EQ(resumed.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i) out[i].resumed = resumed[i];
  }
};

// Seven drops inside a match with a 3 s clock, each near the end of the
// player's turn: the clock acts while no connection is attached, or the
// player's grade or the clock's is cut on its way. Every grade still reaches
// the log once, and the saved summary agrees with the service.
TEST_F(GradesOverDrops, DropsNearTheEndOfTheTurnLoseNoGrade) {
  clock_ms(3000);
  app::practice::start_table_game(app, 6);
  std::mt19937 rng(61);
  auto press = [&] { press_at_random(rng); };
  for (int drop = 0; drop < 7; ++drop) {
    SCOPED_TRACE(drop);
    // A turn or two played as usual first.
    for (int i = 0, n = static_cast<int>(rng() % 2); i < n; ++i) {
      ASSERT_TRUE(until_turn());
      press();
    }
    ASSERT_TRUE(until_turn());
    const auto shown = std::chrono::steady_clock::now();
    const size_t resumes = frames_of_type("resume");
    switch (drop % 3) {
      case 0:  // the clock acts as the connection goes: "timeout_fired" and its grade are lost
        standin.control("faults", {{"drop_before_type", "timeout_fired"}});
        ASSERT_TRUE(timed_out());
        break;
      case 1:  // the player's grade is cut on its way
        standin.control("faults", {{"drop_before_type", "decision_feedback"}});
        press();
        break;
      default:  // dropped with under a second of the turn left; the clock may act meanwhile
        ASSERT_TRUE(poll([&] { return std::chrono::steady_clock::now() - shown > 2300ms; }, 5000ms));
        ASSERT_EQ(standin.control("ws/drop", {{"match_id", app.table.match_id}}).value("dropped", 0), 1);
    }
    ASSERT_TRUE(poll([&] {
      drain();
      return frames_of_type("resume") > resumes;
    }));
    ASSERT_TRUE(settle());
  }
  // The hand under way ends.
  ASSERT_TRUE(until_hand_played_out(press));
  ASSERT_TRUE(settle());
  const json grades = service_grades();
  EXPECT_TRUE(logged("ws_cut"));
  expect_log_holds(grades);
  finish_and_compare(grades);
}

// Drops right after grades, and cuts as a grade goes out: each "resume" names
// the highest grade number the session took, and the service sends none at or
// below it again (the stand-in's log); every grade is taken once, on its record.
TEST_F(GradesOverDrops, EachResumeNamesTheHighestGradeTaken) {
  std::vector<DropAfterGrade> drops;
  ASSERT_NO_FATAL_FAILURE(drops_right_after_grades(6, 67, drops));
  for (const DropAfterGrade& d : drops) {
    SCOPED_TRACE(d.resumed.dump());
    EXPECT_EQ(d.resumed["last_grade"], d.highest);
    for (const auto& n : d.resumed["grades_sent"]) EXPECT_GT(n.get<uint64_t>(), d.highest);
  }
  expect_each_grade_taken_once();
}

// A service that sends every grade of the match again on each resume, its
// connection dropped right after grades and cut as one goes out: the session
// takes each grade once, so the decision records equal the service's grades
// one for one (hand, street, verdict, EV).
TEST_F(GradesOverDrops, GradesSentAgainOnEachResumeAreTakenOnce) {
  ASSERT_EQ(standin.control("faults", {{"resend_grades", true}}), json({{"ok", true}}));
  std::vector<DropAfterGrade> drops;
  ASSERT_NO_FATAL_FAILURE(drops_right_after_grades(6, 68, drops));
  // Each resume brought again the grades already taken.
  for (const DropAfterGrade& d : drops) {
    const json& sent = d.resumed["grades_sent"];
    ASSERT_GE(sent.size(), d.highest) << sent.dump();
    for (uint64_t n = 1; n <= d.highest; ++n) EXPECT_EQ(sent[n - 1], n) << sent.dump();
  }
  expect_each_grade_taken_once();
}

// Every opponent shoves; the connection is cut before the event of the
// player's call, so the call's grade goes with it. After the resume the call
// is graded, its hand holds it as its costliest decision with its verdict and
// EV, and the summary counts it.
TEST_F(GradesOverDrops, AnAllInCallCutOnItsWayIsGraded) {
  CutCall cut;
  ASSERT_NO_FATAL_FAILURE(call_cut_on_its_way(cut));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(logged("ws_cut"));
  const json grades = service_grades();
  ASSERT_EQ(app.table.decisions.size(), cut.before + 1);
  const game::DecisionRec& d = app.table.decisions.back();
  EXPECT_EQ(d.act_text, cut.text);
  ASSERT_TRUE(d.verdict);
  const json& g = grades.back();
  EXPECT_EQ(*d.verdict, letter(g));
  EXPECT_EQ(d.ev, g.value("ev_loss_bb", 0.0));
  const game::HandRec& h = app.table.hands.back();
  ASSERT_TRUE(h.worst);
  EXPECT_TRUE(h.worst->verdict);
  EXPECT_TRUE(h.worst->ev);
  EXPECT_EQ(h.verdict, *h.worst->verdict);
  expect_log_holds(grades);
  finish_and_compare(grades);
}

// The same call where the service never sends its grade again: the call
// stays ungraded and reads so, its hand is never called green, and the saved
// summary counts every grade but that one.
TEST_F(GradesOverDrops, ACallWhoseGradeNeverComesStaysUngraded) {
  standin.control("faults", {{"keep_grades", true}});
  CutCall cut;
  ASSERT_NO_FATAL_FAILURE(call_cut_on_its_way(cut));
  ASSERT_TRUE(settle(1));
  EXPECT_TRUE(logged("ws_cut"));
  ASSERT_EQ(app.table.decisions.size(), cut.before + 1);
  const game::DecisionRec& d = app.table.decisions.back();
  EXPECT_EQ(d.act_text, cut.text);
  EXPECT_FALSE(d.verdict);
  EXPECT_FALSE(d.ev);

  // The call is its hand's only decision: the hand reads as not graded.
  const game::HandRec& h = app.table.hands.back();
  EXPECT_EQ(h.verdict, U'n');
  EXPECT_EQ(app::review::hand_grade(h).text, app::review::kNoGradeReceived);
  const std::string line = app::practice::key_decision_line(h.worst, h.verdict).text;
  EXPECT_NE(line.find(cut.text + " · " + std::string(app::review::kNoGradeReceived)), std::string::npos) << line;

  // The service's grades but the call's: the one the program never received.
  json grades = service_grades();
  const auto lost = std::find_if(grades.begin(), grades.end(), [&](const json& g) {
    return g.value("hand_no", 0u) == cut.hand && !g.value("auto", false) && as_record(g).street == d.street;
  });
  ASSERT_NE(lost, grades.end());
  const json ov = overview();
  std::array<uint32_t, 3> counts{};  // g, y, r of the service, less the call's
  for (const auto& g : grades) {
    if (&g == &*lost) continue;
    const char32_t l = letter(g);
    if (l == U'g') ++counts[0];
    else if (l == U'y') ++counts[1];
    else if (l != U'n') ++counts[2];
  }
  EXPECT_EQ(counts[0] + counts[1] + counts[2] + (letter(*lost) == U'n' ? 0 : 1),
            ov.value("green", 0u) + ov.value("yellow", 0u) + ov.value("red", 0u));
  grades.erase(lost);
  expect_log_holds(grades, 1);
  ASSERT_NO_FATAL_FAILURE(finish_and_compare(grades, counts));
  const std::vector<game::SavedSession> saved = saved_sessions();
  const auto saved_hand = std::find_if(saved[0].hand_log.begin(), saved[0].hand_log.end(),
                                       [&](const game::HandRec& r) { return r.hand_no == cut.hand; });
  ASSERT_NE(saved_hand, saved[0].hand_log.end());
  EXPECT_EQ(saved_hand->verdict, U'n');
}

// The service's clock acts on a street the table does not show yet (its turn
// still waits behind the street's cards): the clock's record stands on the
// hand and street where it acted, with that street's board.
TEST_F(GradesOverDrops, TheClocksDecisionStandsOnItsStreet) {
  clock_ms(2000);
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_turn_behind_a_street(/*in_a_dealt_hand=*/false));
  const size_t graded = service_grades().size();
  const uint8_t shown_street = app.table.street;
  // The service's clock runs out with nothing released here.
  ASSERT_TRUE(poll([&] {
    drain();
    return service_grades().size() > graded && graded_records() == service_grades().size();
  }, 10000ms));
  const json g = service_grades()[graded];
  ASSERT_TRUE(g.value("auto", false));
  const uint8_t street = game::street_index_of(g.value("street", "")).value_or(0);
  ASSERT_GT(street, shown_street);
  // What is queued unfolds.
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    advance(100ms);
    return app.table.street >= street && app.table.board.size() >= (street == 1 ? 3u : street + 2u) &&
           !app.table.decisions.back().awaiting_table;
  }));
  const auto it = std::find_if(app.table.decisions.rbegin(), app.table.decisions.rend(),
                               [](const game::DecisionRec& d) { return d.is_auto; });
  ASSERT_NE(it, app.table.decisions.rend());
  EXPECT_EQ(it->act_text, "超时自动行动");
  EXPECT_EQ(it->hand_no, g.value("hand_no", 0u));
  EXPECT_EQ(it->street, street);
  EXPECT_EQ(it->street_name, game::street_index_label(street));
  const size_t cards = street == 1 ? 3 : street + 2u;
  EXPECT_EQ(it->board_str, game::join_card_texts(game::card_text_list(
                               std::span<const proto::CardCode>(app.table.board.data(), cards))));
  EXPECT_EQ(it->pos, app.table.seats[0].pos);
}

// The service's match as its state tells: the hand it deals or dealt last,
// and whether that hand still runs.
std::pair<uint32_t, bool> service_hand(const json& state, const std::string& match_id) {
  if (state.is_object())
    for (const auto& m : state["matches"])
      if (m.value("match_id", "") == match_id) return {m.value("hand_no", 0u), m.value("hand_running", false)};
  return {0, false};
}

// The record the service's clock made on `hand` and `street`, as an index.
std::optional<size_t> clock_record(const game::TableModel& t, uint32_t hand, uint8_t street) {
  for (size_t i = 0; i < t.decisions.size(); ++i)
    if (t.decisions[i].is_auto && t.decisions[i].hand_no == hand && t.decisions[i].street == street) return i;
  return std::nullopt;
}

// The service's clock acts on a hand's first turn while the table has not
// started that hand (all its events still queued): the clock's record takes
// the player's hole cards and position when the table deals the hand's cards,
// not before (at the hand's start, with none dealt yet).
TEST_F(GradesOverDrops, TheClocksPreflopRecordAheadOfTheDealTakesTheHoleCards) {
  app::practice::start_table_game(app, 6);
  uint32_t hand = 0;
  for (int tries = 0; !hand; ++tries) {
    ASSERT_LT(tries, 40) << "no hand with a turn of the player";
    // Plays out what is shown and asks for the next hand.
    ASSERT_TRUE(poll([&] {
      drain();
      release();
      if (app.table.legal) {
        answer();
      } else if (app.table.hand_result && !app.table.hand_result->session_over && app.paced.empty()) {
        app::practice::continue_after_hand(app);
        return true;
      } else {
        advance(100ms);
        std::this_thread::sleep_for(1ms);
      }
      return false;
    }));
    const uint32_t shown = app.table.hand_no;
    // Nothing is applied until the service offers the player a turn of the
    // next hand, or ends that hand without one.
    bool offered = false;
    ASSERT_TRUE(poll([&] {
      drain();
      const auto [dealt, running] = service_hand(state(), app.table.match_id);
      offered = dealt > shown && service_offers_turn();
      return offered || (dealt > shown && !running);
    }));
    if (offered) hand = shown + 1;
  }
  ASSERT_NE(app.table.hand_no, hand);
  ASSERT_TRUE(timed_out());
  ASSERT_TRUE(poll([&] {
    drain();
    return graded_records() == service_grades().size();
  }));
  std::optional<size_t> i = clock_record(app.table, hand, 0);
  ASSERT_TRUE(i);
  EXPECT_TRUE(app.table.decisions[*i].verdict);
  EXPECT_TRUE(app.table.decisions[*i].awaiting_table);
  // The hand starts at the table: no cards are dealt yet, and the record waits for them.
  ASSERT_TRUE(poll([&] {
    advance(10ms);
    release();
    return app.table.hand_no == hand;
  }));
  ASSERT_FALSE(app.table.seats[0].hole[0]);
  EXPECT_TRUE(app.table.decisions[*i].awaiting_table);
  EXPECT_EQ(app.table.decisions[*i].hole_str, "");
  // The cards are dealt: the record takes them with the seat's position.
  ASSERT_TRUE(poll([&] {
    advance(10ms);
    release();
    return app.table.seats[0].hole[0].has_value();
  }));
  const std::string hole = game::seat_hole_text(app.table.seats[0]);
  ASSERT_FALSE(hole.empty());
  EXPECT_FALSE(app.table.decisions[*i].awaiting_table);
  EXPECT_EQ(app.table.decisions[*i].hole_str, hole);
  EXPECT_EQ(app.table.decisions[*i].pos, app.table.seats[0].pos);
  EXPECT_EQ(app.table.decisions[*i].board_str, "");
  // The hand plays out; its record holds the clock's decision with those cards.
  ASSERT_TRUE(until_hand_played_out([&] { answer(); }));
  ASSERT_TRUE(settle());
  const game::HandRec& h = app.table.hands.back();
  ASSERT_EQ(h.hand_no, hand);
  EXPECT_EQ(game::join_card_texts(game::card_text_list(h.hole)), hole);
  i = clock_record(app.table, hand, 0);
  ASSERT_TRUE(i);
  EXPECT_EQ(app.table.decisions[*i].hole_str, hole);
  expect_log_holds(service_grades());
}

// The service's clock acts on the flop while the table, which has dealt the
// hand's cards, still shows the preflop, and the player leaves the match
// there: the clock's record is saved with the seat's position and cards, and
// with the board of its street, which the program had received and the end
// applies; no row shows an empty part.
TEST_F(GradesOverDrops, AMatchLeftBeforeTheClocksStreetIsShownSavesItsSeatAndCards) {
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_turn_behind_a_street(/*in_a_dealt_hand=*/true));
  const uint32_t hand = app.table.hand_no;
  const uint8_t shown_street = app.table.street;
  const size_t graded = service_grades().size();
  ASSERT_TRUE(timed_out());
  ASSERT_TRUE(poll([&] {
    drain();
    return service_grades().size() > graded && graded_records() == service_grades().size();
  }));
  const json g = service_grades()[graded];
  ASSERT_TRUE(g.value("auto", false));
  const uint8_t street = game::street_index_of(g.value("street", "")).value_or(0);
  ASSERT_GT(street, shown_street);
  ASSERT_EQ(app.table.street, shown_street);  // nothing applied meanwhile
  const std::string pos = app.table.seats[0].pos;
  const std::string hole = game::seat_hole_text(app.table.seats[0]);
  app::practice::finish_session(app);
  const std::optional<size_t> i = clock_record(app.table, hand, street);
  ASSERT_TRUE(i);
  const game::DecisionRec& d = app.table.decisions[*i];
  EXPECT_EQ(d.pos, pos);
  EXPECT_EQ(d.hole_str, hole);
  const size_t cards = street + 2u;  // the flop's 3, the turn's 4, the river's 5
  ASSERT_GE(app.table.board.size(), cards);
  EXPECT_EQ(d.board_str,
            game::join_card_texts(game::card_text_list(std::span<const proto::CardCode>(app.table.board.data(), cards))));
  const std::vector<game::SavedSession> saved = saved_sessions();
  ASSERT_EQ(saved.size(), 1u);
  for (const game::DecisionRec& r : saved[0].summary.top) {
    const std::string title = app::practice::top_decision_title(r);
    SCOPED_TRACE(title);
    EXPECT_EQ(title.find(" · 位"), std::string::npos);
    const std::string cards = app::practice::top_decision_cards(r);
    EXPECT_FALSE(cards.starts_with("·") || cards.starts_with(" "));
    if (r.hand_no == hand && r.street == street) {
      EXPECT_EQ(r.pos, pos);
      EXPECT_EQ(r.hole_str, hole);
    }
  }
}

// A service that never sends a lost grade again: the clock folds or checks
// for the player, who pressed nothing, and the clock's grade is cut on its
// way. The clock's action has its record all the same, one record per grade
// the service made, each on its hand and street; the one whose grade never
// came has none, and its hand reads as not graded, on the table and in the
// review, never as clean.
TEST_F(GradesOverDrops, TheClocksActionWhoseGradeNeverComesHasItsRecord) {
  standin.control("faults", {{"keep_grades", true}});
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_turn());
  const uint32_t hand = app.table.hand_no;
  const size_t acted = players_actions.size();
  standin.control("faults", {{"drop_before_type", "decision_feedback"}});
  ASSERT_TRUE(timed_out());
  ASSERT_TRUE(poll([&] {
    drain();
    return logged("ws_cut") && players_actions.size() > acted && app.conn_state == proto::ConnState::Resumed;
  }));
  // The hand plays out.
  ASSERT_TRUE(until_hand_played_out([&] { answer(); }));
  ASSERT_EQ(app.table.hands.back().hand_no, hand);
  ASSERT_TRUE(settle(1));
  const json grades = service_grades();
  // One record per grade the service made, on the grade's hand and street.
  std::vector<std::pair<uint32_t, uint64_t>> service, log;
  for (const auto& g : grades) {
    const game::DecisionRec r = as_record(g);
    service.emplace_back(r.hand_no, r.street);
  }
  for (const auto& d : app.table.decisions) log.emplace_back(d.hand_no, d.street);
  std::sort(service.begin(), service.end());
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, service);
  EXPECT_EQ(app.table.decisions.size(), grades.size());
  const auto lost = std::find_if(app.table.decisions.begin(), app.table.decisions.end(),
                                 [](const game::DecisionRec& d) { return !d.verdict; });
  ASSERT_NE(lost, app.table.decisions.end());
  EXPECT_TRUE(lost->is_auto);
  EXPECT_EQ(lost->hand_no, hand);
  EXPECT_EQ(lost->act_text, "超时自动行动");
  json graded = json::array();
  for (const auto& g : grades)
    if (!(g.value("auto", false) && g.value("hand_no", 0u) == hand && as_record(g).street == lost->street))
      graded.push_back(g);
  EXPECT_EQ(graded.size() + 1, grades.size());
  expect_log_holds(graded, 1);

  // The hand reads as not graded, wherever it is drawn.
  const auto h = std::find_if(app.table.hands.begin(), app.table.hands.end(),
                              [&](const game::HandRec& r) { return r.hand_no == hand; });
  ASSERT_NE(h, app.table.hands.end());
  EXPECT_EQ(h->verdict, U'n');
  EXPECT_EQ(app::review::hand_grade(*h).text, app::review::kNoGradeReceived);
  const std::string line = app::practice::key_decision_line(h->worst, h->verdict).text;
  EXPECT_NE(line.find(app::review::kNoGradeReceived), std::string::npos) << line;
  app::practice::finish_session(app);
  const std::vector<game::SavedSession> saved = saved_sessions();
  ASSERT_EQ(saved.size(), 1u);
  const auto saved_hand = std::find_if(saved[0].hand_log.begin(), saved[0].hand_log.end(),
                                       [&](const game::HandRec& r) { return r.hand_no == hand; });
  ASSERT_NE(saved_hand, saved[0].hand_log.end());
  EXPECT_EQ(saved_hand->verdict, U'n');
  EXPECT_TRUE(saved_hand->worst);
}

// The player's grade and the clock's, both cut and kept back by a service
// that then sends them again: the player's grade, coming while a newer record
// of the clock's waits, lands on the player's record and never on the
// clock's; the clock's lands on its own.
TEST_F(GradesOverDrops, ThePlayersGradeNeverTakesTheClocksRecord) {
  standin.control("faults", {{"keep_grades", true}});
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_turn());
  // The player's decision, its grade cut and not sent again on the resume.
  standin.control("faults", {{"drop_before_type", "decision_feedback"}, {"keep_grades", true}});
  const size_t before = app.table.decisions.size();
  answer();
  const std::string pressed = app.table.decisions.back().act_text;
  ASSERT_TRUE(until_turn());  // the next turn, past the resume
  ASSERT_EQ(app.table.decisions.size(), before + 1);
  ASSERT_FALSE(app.table.decisions.back().verdict);
  // The clock acts on that turn, its grade cut too.
  const size_t acted = players_actions.size();
  standin.control("faults", {{"drop_before_type", "decision_feedback"}, {"keep_grades", true}});
  ASSERT_TRUE(timed_out());
  ASSERT_TRUE(poll([&] {
    drain();
    return players_actions.size() > acted && frames_of_type("resume") >= 2 && app.conn_state == proto::ConnState::Resumed;
  }));
  ASSERT_EQ(app.table.decisions.size(), before + 2);
  ASSERT_FALSE(app.table.decisions.back().verdict);
  ASSERT_TRUE(app.table.decisions.back().is_auto);
  // A service that sends lost grades again: both come, the player's first.
  ASSERT_TRUE(standin.control("faults", {{"keep_grades", false}}).value("ok", false));
  const size_t resumes = frames_of_type("resume");
  ASSERT_EQ(standin.control("ws/drop", {{"match_id", app.table.match_id}}).value("dropped", 0), 1);
  ASSERT_TRUE(poll([&] {
    drain();
    return frames_of_type("resume") > resumes;
  }));
  ASSERT_TRUE(settle());
  const auto& d = app.table.decisions;
  ASSERT_EQ(d.size(), before + 2);
  EXPECT_EQ(d[before].act_text, pressed);
  EXPECT_FALSE(d[before].is_auto);
  EXPECT_TRUE(d[before].verdict);
  EXPECT_TRUE(d[before + 1].is_auto);
  EXPECT_TRUE(d[before + 1].verdict);
  const json grades = service_grades();
  EXPECT_EQ(d.size(), grades.size());
  expect_log_holds(grades);
}

// "结束并看小结" pressed while the connection is down or coming back, at a
// turn facing a bet (6 seats, 3 s clock): the end waits for the resume, at
// most 5 s, offering no turn meanwhile, then tells the service. A resumed
// match's file holds every grade the service made, the clock's fold during
// the drop included; one that never resumed (the wait ran out, or the session
// gave up before or meanwhile) holds what came and is marked, and its summary
// says so.
TEST_F(GradesOverDrops, AMatchEndedDuringADropWaitsForItsResume) {
  const struct {
    const char* what;
    int64_t resets;                   // web-socket upgrades refused after the drop
    std::chrono::milliseconds retry;  // the session's wait between attempts
    bool clock_acts;                  // the service's clock folds while the connection is down
    bool halt_first;                  // the press comes once the session has given up
    std::chrono::milliseconds press;  // after the drop
    bool resumes;
  } cases[] = {
      {"resumed after the press: the clock's grade comes with the replay", 2, 500ms, true, false, 700ms, true},
      {"resumed after the press: the open turn is offered again", 2, 500ms, false, false, 300ms, true},
      {"never resumed: the wait runs out", 100, 3000ms, true, false, 300ms, false},
      {"never resumed: the session gives up meanwhile", 100, 400ms, true, false, 300ms, false},
      {"never resumed: given up before the press", 100, 30ms, true, true, 0ms, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(standin.control("faults/clear").is_object());
    // Without the clock acting, it gives the turn time to outlast the resume.
    clock_ms(c.clock_acts ? 3000 : 30000);
    session_options.timing.retry_delay = c.retry;
    remove_saved_sessions();
    app::practice::start_table_game(app, 6);
    ASSERT_TRUE(until_turn());
    answer();  // a decision played
    ASSERT_TRUE(until_facing_turn());
    ASSERT_TRUE(standin.control("faults", {{"reset_next", c.resets}}).is_object());
    ASSERT_EQ(standin.control("ws/drop", {{"match_id", app.table.match_id}}).value("dropped", 0), 1);
    const auto dropped = std::chrono::steady_clock::now();
    if (c.clock_acts) {
      ASSERT_TRUE(timed_out());
    }
    // Every grade of the match: none is made after the drop's.
    const json grades = service_grades();
    const size_t actions = frames_of_type("action");
    const size_t ends = log_positions("end_session").size();
    if (c.halt_first) {
      ASSERT_TRUE(frames_in_real_time([&] { return app.halt.has_value(); }, 20000ms));
    }
    ASSERT_TRUE(frames_in_real_time([&] { return std::chrono::steady_clock::now() - dropped >= c.press; }, 5000ms));
    ASSERT_FALSE(app.table.ended);
    if (!c.halt_first) {
      ASSERT_TRUE(app::practice::resume_under_way(app)) << "the resume is already over";
    }
    const app::Instant pressed = app.now();
    app.dialog = app::shell::OpenDialog::EndPracticeConfirm;
    app::shell::confirm_end_practice(app);
    bool turn_shown = false;
    ASSERT_TRUE(frames_in_real_time([&] {
      if (app.table.legal) {
        turn_shown = true;
        answer();
      }
      return app.table.ended;
    }, 15000ms));
    const auto waited = app.now() - pressed;
    EXPECT_FALSE(turn_shown) << "a turn was offered while the match ended";
    EXPECT_LE(waited, app::practice::kFinishWaitLimit + 1000ms);  // the first frame after the limit, however late
    if (c.halt_first) {
      EXPECT_EQ(waited, 0ms);
    }
    EXPECT_EQ(frames_of_type("action"), actions) << "an action was sent while the match ended";

    const std::vector<game::SavedSession> saved = saved_sessions();
    ASSERT_EQ(saved.size(), 1u);
    const game::SessionSummary& s = saved[0].summary;
    ASSERT_TRUE(app.summary);
    EXPECT_EQ(*app.summary, s);
    EXPECT_EQ(s.grades_incomplete, !c.resumes);
    // What the file must hold: every grade of the service, or, without the
    // resume, all but the clock's fold made during the drop.
    json held = grades;
    if (!c.resumes) {
      ASSERT_TRUE(held.back().value("auto", false));
      held.erase(held.size() - 1);
    }
    game::TableModel service_model = app.table;
    service_model.decisions.clear();
    for (const auto& g : held) service_model.decisions.push_back(as_record(g));
    const game::SessionSummary want = game::build_session_summary(service_model);
    EXPECT_EQ(std::make_tuple(s.cnt_g, s.cnt_y, s.cnt_r), std::make_tuple(want.cnt_g, want.cnt_y, want.cnt_r));
    EXPECT_EQ(s.ev_total, want.ev_total);
    EXPECT_EQ(s.street_ev, want.street_ev);
    // Each hand of the log holds its costliest grade as the service made it.
    for (const auto& h : saved[0].hand_log) {
      std::optional<double> costliest;
      for (const auto& g : held)
        if (g.value("hand_no", 0u) == h.hand_no && letter(g) != U'n')
          costliest = std::max(costliest.value_or(0.0), g.value("ev_loss_bb", 0.0));
      EXPECT_EQ(h.ev, costliest.value_or(0.0)) << "hand #" << h.hand_no;
    }
    if (c.resumes) {
      // "end_session" went once the resume was done.
      ASSERT_TRUE(poll([&] { return log_positions("end_session").size() == ends + 1; }, 5000ms));
      const std::vector<size_t> resumes = log_positions("resume");
      ASSERT_FALSE(resumes.empty());
      EXPECT_GT(log_positions("end_session").back(), resumes.back());
    }
    ASSERT_TRUE(standin.control("faults/clear").is_object());
  }
}

// Hand #2's deal is cut on its way (the connection drops before the
// service's first event of the hand, and two attempts to connect again are
// refused), the service's clock folds the player's first turn meanwhile, and
// the deal comes only with the resume's replay. The match ends while the
// resume is under way, by "结束并看小结", or is closed just after the resume
// (its events queued, or still unread): either way the deal the program
// received is applied, and the saved rows of hand #2 hold the player's seat
// and cards, with the hand counted; the figures equal the service's.
TEST_F(GradesOverDrops, AnEndOrAnExitSavesTheDealAResumeBrought) {
  const struct {
    const char* what;
    bool exit;
    bool read;  // closed with the replay drained into the queue, else unread
  } cases[] = {
      {"ended by 结束并看小结 during the drop", false, false},
      {"closed after the resume, its replay queued", true, true},
      {"closed after the resume, its replay unread", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(standin.control("faults/clear").is_object());
    session_options.timing.retry_delay = 400ms;
    remove_saved_sessions();
    app::practice::start_table_game(app, 6);
    ASSERT_TRUE(until_hand_played_out([&] { answer(); }));
    ASSERT_EQ(app.table.hand_no, 1u);
    ASSERT_TRUE(standin.control("faults", {{"drop_before_type", "event"}, {"reset_next", 3}}).is_object());
    const size_t resumes = frames_of_type("resume");
    const size_t cuts = log_entries("ws_cut").size();
    app::practice::continue_after_hand(app);
    ASSERT_TRUE(poll([&] {
      drain();
      return log_entries("ws_cut").size() > cuts && service_offers_turn();
    })) << "hand #2 offered the player no turn";
    ASSERT_TRUE(timed_out());
    // Every grade of the match: the player folded, none is made after the clock's.
    const json grades = service_grades();
    ASSERT_FALSE(grades.empty());
    ASSERT_TRUE(grades.back().value("auto", false));
    ASSERT_EQ(grades.back().value("hand_no", 0u), 2u);
    if (!c.exit) {
      // Pressed once the program sees its connection down.
      ASSERT_TRUE(poll([&] {
        drain();
        return app::practice::resume_under_way(app);
      }));
      ASSERT_EQ(frames_of_type("resume"), resumes) << "resumed before the press";
      app.dialog = app::shell::OpenDialog::EndPracticeConfirm;
      app::shell::confirm_end_practice(app);
      ASSERT_TRUE(frames_in_real_time([&] { return app.table.ended; }, 15000ms));
    } else {
      // What the session reports from the drop on, up to the end of the
      // resume's replay, kept unread; then left in a channel of its own, or
      // drained into the queue, as the frame of the moment of the close would.
      std::vector<SessionEvent> unread;
      ASSERT_TRUE(poll([&] {
        while (auto ev = app.session->events.try_recv()) unread.push_back(std::move(*ev));
        return !unread.empty() && std::holds_alternative<SessionEvent::ResumeDone>(unread.back().data);
      }));
      auto [tx, rx] = util::make_channel<SessionEvent>();
      for (auto& ev : unread) tx.send(std::move(ev));
      app.session->events = std::move(rx);
      if (c.read) drain();
      ASSERT_EQ(app.table.hand_no, 1u);
      app::on_exit(app);
    }
    EXPECT_GT(frames_of_type("resume"), resumes);

    ASSERT_EQ(app.table.hand_no, 2u);
    // The player's seat and cards in hand #2, as the service dealt them.
    const std::string pos = grades.back().value("pos", "");
    const std::string hole = service_hole_text(grades.back());
    ASSERT_FALSE(pos.empty());
    ASSERT_FALSE(hole.empty());
    EXPECT_EQ(app.table.seats[0].pos, pos);
    EXPECT_EQ(game::seat_hole_text(app.table.seats[0]), hole);
    const std::vector<game::SavedSession> saved = saved_sessions();
    ASSERT_EQ(saved.size(), 1u);
    const game::SessionSummary& s = saved[0].summary;
    EXPECT_FALSE(s.grades_incomplete);
    EXPECT_EQ(s.hands, 2u);
    const game::SessionSummary want = summary_from(app.table, grades);
    EXPECT_EQ(std::make_tuple(s.cnt_g, s.cnt_y, s.cnt_r), std::make_tuple(want.cnt_g, want.cnt_y, want.cnt_r));
    EXPECT_EQ(s.ev_total, want.ev_total);
    bool hand_two = false;
    for (const game::DecisionRec& r : s.top) {
      SCOPED_TRACE(app::practice::top_decision_title(r));
      EXPECT_FALSE(r.pos.empty());
      EXPECT_FALSE(r.hole_str.empty());
      if (r.hand_no != 2) continue;
      hand_two = true;
      EXPECT_TRUE(r.is_auto);
      EXPECT_EQ(r.pos, pos);
      EXPECT_EQ(r.hole_str, hole);
    }
    EXPECT_TRUE(hand_two) << "no row of hand #2";
    EXPECT_GT(expect_rows_hold_the_services_seats(saved[0], grades), 0u);
    app::practice::stop_session(app);
  }
}

// A "start_hand" lost on its way, then a drop: the end pressed while the
// resume is under way waits for it, and the session asks for no hand at the
// end of the replay. The service deals nothing between the end being asked
// and "end_session".
TEST_F(GradesOverDrops, AnEndAskedDuringADropDealsNoHand) {
  session_options.timing.retry_delay = 400ms;
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_hand_played_out([&] { answer(); }));
  const uint32_t hand = app.table.hand_no;
  ASSERT_TRUE(standin.control("faults", {{"drop_on_type", "start_hand"}}).is_object());
  app::practice::continue_after_hand(app);
  ASSERT_TRUE(poll([&] { return logged("ws_eaten"); }));
  ASSERT_TRUE(standin.control("faults", {{"reset_next", 2}}).is_object());
  ASSERT_EQ(standin.control("ws/drop", {{"match_id", app.table.match_id}}).value("dropped", 0), 1);
  ASSERT_TRUE(poll([&] {
    drain();
    return app::practice::resume_under_way(app);
  }));
  const size_t deals = log_positions("start_hand").size();
  const size_t ends = log_positions("end_session").size();
  app.dialog = app::shell::OpenDialog::EndPracticeConfirm;
  app::shell::confirm_end_practice(app);
  ASSERT_TRUE(app::practice::finish_waiting(app));
  // The hand the service deals, seen at every frame until it closes the match.
  const std::string match_id = app.table.match_id;
  uint32_t dealt = 0;
  auto service_dealt = [&] { dealt = std::max(dealt, service_hand(state(), match_id).first); };
  ASSERT_TRUE(frames_in_real_time([&] {
    service_dealt();
    return app.table.ended;
  }, 15000ms));
  ASSERT_TRUE(poll([&] {
    service_dealt();
    return log_positions("end_session").size() == ends + 1;
  }, 5000ms));
  ASSERT_TRUE(app.summary);
  EXPECT_FALSE(app.summary->grades_incomplete) << "the resume never came";
  EXPECT_GT(log_positions("end_session").back(), log_positions("resume").back());
  EXPECT_EQ(log_positions("start_hand").size(), deals) << "a hand was asked for while the match ended";
  EXPECT_EQ(dealt, hand);
  EXPECT_EQ(app.table.hand_no, hand);
}

// A positive whole number from the environment, else `otherwise`.
size_t from_environment(const char* name, size_t otherwise) {
  const char* v = std::getenv(name);
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return n > 0 ? static_cast<size_t>(n) : otherwise;
}

// A summary's figures in one line: counts, EV and EV per street.
std::string summary_figures(const game::SessionSummary& s) {
  std::string out = "g/y/r " + std::to_string(s.cnt_g) + "/" + std::to_string(s.cnt_y) + "/" + std::to_string(s.cnt_r);
  char buf[64];
  std::snprintf(buf, sizeof buf, ", EV %.1f, streets", s.ev_total);
  out += buf;
  for (const auto& [name, v] : s.street_ev) {
    std::snprintf(buf, sizeof buf, " %.1f", v);
    out += " " + name + buf;
  }
  return out;
}

bool same_figures(const game::SessionSummary& a, const game::SessionSummary& b) {
  return std::tie(a.cnt_g, a.cnt_y, a.cnt_r, a.ev_total, a.has_ev, a.street_ev) ==
         std::tie(b.cnt_g, b.cnt_y, b.cnt_r, b.ev_total, b.has_ev, b.street_ev);
}

// The service's grades summed unrounded: EV of the graded ones (of all), and
// of the graded ones per street.
std::string grade_sums(const json& grades) {
  double graded_ev = 0, all_ev = 0;
  std::array<double, 4> street{};
  for (const auto& g : grades) {
    const double ev = g.value("ev_loss_bb", 0.0);
    all_ev += ev;
    if (game::verdict_letter(g.value("verdict", ""), static_cast<float>(g.value("confidence", 1.0))) != 'n') {
      graded_ev += ev;
      street[game::street_index_of(g.value("street", "")).value_or(0) % 4] += ev;
    }
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "EV graded %.2f (all %.2f), streets graded %.2f/%.2f/%.2f/%.2f", graded_ev, all_ev,
                street[0], street[1], street[2], street[3]);
  return buf;
}

// Each grade as number, hand, street, verdict, EV and whether the clock's.
std::string grade_list(const json& grades) {
  std::string out;
  for (const auto& g : grades) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s#%llu hand %u %s %s%s %.2f", out.empty() ? "" : "; ",
                  static_cast<unsigned long long>(g.value("grade_no", uint64_t{0})), g.value("hand_no", 0u),
                  g.value("street", "").c_str(), g.value("verdict", "").c_str(), g.value("auto", false) ? " (clock)" : "",
                  g.value("ev_loss_bb", 0.0));
    out += buf;
  }
  return out.empty() ? "none" : out;
}

// Not run by default: a long match as a player plays it (6 seats, a 1.5 s
// clock, keys at random moments, drops near the end of turns and drops that
// cut a hand's deal on its way), with the table unfolding in real time;
// prints the saved summary's figures beside the service's, and checks every
// saved row's seat and cards against the service's. LONG_SESSION_ENDING
// chooses how the match ends:
//   finish          played to its end (20 hands), then finished;
//   finish_in_drop  after LONG_SESSION_HANDS hands (16) the next hand's deal
//                   is cut and two attempts to connect again are refused, and
//                   the end is pressed as soon as the program sees its
//                   connection down or coming back: the resume's replay
//                   brings the deal;
//   exit            after LONG_SESSION_HANDS hands the exit hook runs right
//                   after a frame has read a grade, before it releases what
//                   is queued.
// LONG_SESSION_RETRY_MS sets the session's wait before it connects again,
// LONG_SESSION_CLOCK_MS the service's clock (1500).
// Run by hand with --gtest_also_run_disabled_tests.
TEST_F(GradesOverDrops, DISABLED_LongSessionAsAPlayerPlaysIt) {
  const char* ending_env = std::getenv("LONG_SESSION_ENDING");
  const std::string ending = ending_env ? ending_env : "finish";
  ASSERT_TRUE(ending == "finish" || ending == "finish_in_drop" || ending == "exit") << ending;
  const size_t hands_first = from_environment("LONG_SESSION_HANDS", 16);
  if (const size_t ms = from_environment("LONG_SESSION_RETRY_MS", 0))
    session_options.timing.retry_delay = std::chrono::milliseconds(ms);
  const int clock = static_cast<int>(from_environment("LONG_SESSION_CLOCK_MS", 1500));
  clock_ms(clock);
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::printf("seed %u, ending %s, clock %d ms\n", seed, ending.c_str(), clock);
  app::practice::start_table_game(app, 6);
  int drops = 0, turns = 0, deal_drops = 0;
  bool drop_deal_next = false;  // the next hand's deal is cut, and its resume waits for two refusals
  bool deal_cut_to_end = false;  // this frame cut that deal
  std::optional<app::Instant> act_at;  // on the application's clock, which follows real time here
  bool drop_this = false;
  size_t resumes_before_drop = 0;  // the service's resumes before the last cut deal's
  auto last = std::chrono::steady_clock::now();
  auto follow_real_time = [&] {
    const auto now = std::chrono::steady_clock::now();
    advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
    last = now;
  };
  // One frame of the player: a key or a drop at its moment, the next hand
  // after each result, its deal cut now and then. `after_drain`, when it
  // holds, ends the frame right after its events are read. True when it
  // dropped the connection.
  auto play_frame = [&](const std::function<bool()>& after_drain = nullptr) {
    deal_cut_to_end = false;
    follow_real_time();
    drain();
    if (after_drain && after_drain()) return false;
    release();
    bool dropped = false;
    if (app.table.legal && !act_at) {
      ++turns;
      drop_this = drops < 7 ? turns % 2 == 0 : rng() % 6 == 0;
      // Under a second of the service's clock left for a drop; anywhere up to past the clock for a key.
      const int drop_from = std::max(100, clock - 1000);
      act_at = app.turn_started.value_or(app.now()) +
               std::chrono::milliseconds(drop_this ? drop_from + static_cast<int>(rng() % 900)
                                                   : static_cast<int>(rng() % static_cast<unsigned>(clock + 400)));
    }
    if (!app.table.legal) act_at.reset();
    if (act_at && app.now() >= *act_at) {
      act_at.reset();
      if (drop_this) {
        dropped = standin.control("ws/drop", {{"match_id", app.table.match_id}}).value("dropped", 0) == 1;
        drops += dropped;
      } else if (app.table.legal) {
        press_at_random(rng);
      }
    }
    if (app.table.hand_result && app.paced.empty() && !app.table.hand_result->session_over) {
      // Every other deal until seven drops were made, then one in four.
      const bool few = drops + deal_drops < 7;
      if (drop_deal_next || (few ? app.table.hands.size() % 2 == 0 : rng() % 4 == 0)) {
        // The next hand's first event goes nowhere: its deal comes with the resume's replay.
        json faults = {{"drop_before_type", "event"}};
        if (drop_deal_next) {
          faults["reset_next"] = 2;
          resumes_before_drop = log_entries("ws_resumed").size();
        }
        EXPECT_TRUE(standin.control("faults", faults).is_object());
        ++deal_drops;
        deal_cut_to_end = drop_deal_next;
      }
      app::practice::continue_after_hand(app);
    }
    return dropped;
  };
  auto match_over = [&] { return app.table.hand_result && app.paced.empty() && app.table.hand_result->session_over; };
  auto saved_summary = [&]() -> std::optional<game::SavedSession> {
    const std::vector<game::SavedSession> saved = saved_sessions();
    EXPECT_EQ(saved.size(), 1u);
    if (saved.size() != 1) return std::nullopt;
    return saved[0];
  };
  // The service's figures beside the saved file's, and whether they agree
  // (and `also` holds: what else the ending asks).
  auto print_run = [&](const json& grades, const game::SessionSummary& want, const game::SessionSummary& s,
                       bool also) {
    const bool agree = same_figures(s, want) && also;
    std::printf("drops %d at turns, %d at deals, hands %u, service grades %zu\n", drops, deal_drops, s.hands,
                grades.size());
    const game::SessionSummary all = summary_from(app.table, grades);
    std::printf("service %s; %s\n", summary_figures(all).c_str(), grade_sums(grades).c_str());
    if (!same_figures(all, want)) std::printf("service less the grades not taken %s\n", summary_figures(want).c_str());
    std::printf("saved   %s, grades_incomplete %s\n", summary_figures(s).c_str(), s.grades_incomplete ? "yes" : "no");
    std::printf("agree %s\n", agree ? "yes" : "no");
    EXPECT_EQ(std::make_tuple(s.cnt_g, s.cnt_y, s.cnt_r), std::make_tuple(want.cnt_g, want.cnt_y, want.cnt_r));
    EXPECT_EQ(s.ev_total, want.ev_total);
    EXPECT_EQ(s.street_ev, want.street_ev);
    EXPECT_EQ(s.has_ev, want.has_ev);
  };
  // After the end: the grades the service made until it closed the match
  // (its last list while it held it), and how many it made in all.
  auto grades_until_closed = [&](const std::string& match_id, json last) {
    const bool closed = poll([&] {
      const std::optional<json> g = open_match_grades(match_id);
      if (!g) return true;
      last = *g;
      return false;
    }, 10000ms);
    std::printf("service %s the match; %zu grades made in all\n", closed ? "closed" : "still holds",
                accepted_match_actions());
    return last;
  };

  if (ending == "finish") {
    ASSERT_TRUE(poll([&] {
      play_frame();
      if (match_over()) return true;
      std::this_thread::sleep_for(5ms);
      return false;
    }, 900000ms));
    EXPECT_TRUE(settle()) << graded_records() << " graded records, " << service_grades().size() << " grades, "
                          << app.table.decisions.size() << " records";
    const json grades = service_grades();
    const json ov = overview();
    expect_log_holds(grades);
    const game::SessionSummary want = summary_from(app.table, grades);
    finish_and_compare(grades);
    const std::optional<game::SavedSession> saved = saved_summary();
    ASSERT_TRUE(saved);
    std::printf("service overview g/y/r %u/%u/%u\n", ov.value("green", 0u), ov.value("yellow", 0u), ov.value("red", 0u));
    print_run(grades, want, saved->summary, !saved->summary.grades_incomplete);
    std::printf("saved rows checked against the service's seats and cards: %zu\n",
                expect_rows_hold_the_services_seats(*saved, grades));
    EXPECT_FALSE(saved->summary.grades_incomplete);
    EXPECT_GE(drops + deal_drops, 7);
    return;
  }

  if (ending == "finish_in_drop") {
    // After the first hands the next hand's deal is cut, and the end is
    // pressed in the first frame that sees the resume under way.
    int missed = 0;  // drops whose resume was over before a frame saw it
    bool pressed = false;
    ASSERT_TRUE(poll([&] {
      drop_deal_next = app.table.hands.size() >= hands_first;
      play_frame();
      if (match_over()) return true;
      if (deal_cut_to_end) {
        if (poll([&] {
              follow_real_time();
              drain();
              release();
              return app::practice::resume_under_way(app);
            }, 2000ms)) {
          pressed = true;
          return true;
        }
        ++missed;
      }
      std::this_thread::sleep_for(5ms);
      return false;
    }, 1800000ms));
    ASSERT_TRUE(pressed) << "the match ended after " << app.table.hands.size() << " hands";
    const std::string match_id = app.table.match_id;
    const std::optional<json> at_press = open_match_grades(match_id);
    ASSERT_TRUE(at_press);
    const size_t taken_at_press = grades_taken.size();
    const uint32_t hand_at_press = app.table.hand_no;
    const app::Instant pressed_at = app.now();
    const auto pressed_unix_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    app.dialog = app::shell::OpenDialog::EndPracticeConfirm;
    app::shell::confirm_end_practice(app);
    // Frames until the match has ended, each reading the service's grades
    // first: the last list read before the frame that wrote the file.
    json before_end = *at_press;
    bool turn_shown = false;
    ASSERT_TRUE(poll([&] {
      if (app.table.ended) return true;
      follow_real_time();
      if (const std::optional<json> g = open_match_grades(match_id)) before_end = *g;
      drain();
      release();
      turn_shown = turn_shown || app.table.legal.has_value();
      std::this_thread::sleep_for(5ms);
      return app.table.ended;
    }, 15000ms));
    const auto waited = app.now() - pressed_at;
    // Read right after the file was written, while the service still holds
    // the match (the end may not have reached it yet).
    const std::optional<json> after_end = open_match_grades(match_id);
    const json at_write = after_end && after_end->size() >= before_end.size() ? *after_end : before_end;
    const json in_the_end = grades_until_closed(match_id, at_write);
    // Whether the service took the resume, and when, by its own log: the end
    // must have waited for one made within the limit.
    std::optional<long long> resumed_after_ms;
    const std::vector<json> resumes = log_entries("ws_resumed");
    if (resumes.size() > resumes_before_drop)
      resumed_after_ms = resumes[resumes_before_drop].value("unix_ms", 0LL) - pressed_unix_ms;
    const bool resumed =
        resumed_after_ms && *resumed_after_ms < std::chrono::milliseconds(app::practice::kFinishWaitLimit).count();
    const auto [taken, not_taken] = split_by_taken(at_write);
    json not_taken_before_end = json::array();  // made before the last frame's reading
    for (const auto& g : not_taken)
      if (g.value("grade_no", uint64_t{0}) <= before_end.size()) not_taken_before_end.push_back(g);
    const json after_write(in_the_end.begin() + static_cast<std::ptrdiff_t>(at_write.size()), in_the_end.end());
    std::printf("drops missed before the resume was seen %d; pressed with %zu grades taken of %zu made; "
                "waited %lld ms; the service resumed %s ms after the press; within the wait %s\n",
                missed, taken_at_press, at_press->size(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
                resumed_after_ms ? std::to_string(*resumed_after_ms).c_str() : "never", resumed ? "yes" : "no");
    std::printf("service grades when the file was written %zu (%s after the end), of them not taken: %s\n",
                at_write.size(), after_end ? "read" : "not readable", grade_list(not_taken).c_str());
    std::printf("grades made after the file was written: %s\n", grade_list(after_write).c_str());
    const std::optional<game::SavedSession> saved = saved_summary();
    ASSERT_TRUE(saved);
    const game::SessionSummary& s = saved->summary;
    ASSERT_TRUE(app.summary);
    EXPECT_EQ(*app.summary, s);
    EXPECT_FALSE(turn_shown) << "a turn was offered while the match ended";
    EXPECT_EQ(s.grades_incomplete, !resumed);
    // Resumed: every grade made before the end came; else the file holds
    // those that came, and the mark says more may be missing.
    if (resumed) {
      EXPECT_TRUE(not_taken_before_end.empty()) << grade_list(not_taken_before_end);
    }
    EXPECT_EQ(graded_keys(app.table.decisions), grade_keys(taken));
    std::printf("hand at the press %u, at the end %u (the replay brought its deal: %s)\n", hand_at_press,
                app.table.hand_no, app.table.hand_no > hand_at_press ? "yes" : "no");
    if (resumed) {
      EXPECT_GT(app.table.hand_no, hand_at_press) << "the deal the replay brought is not the table's";
    }
    std::printf("saved rows checked against the service's seats and cards: %zu\n",
                expect_rows_hold_the_services_seats(*saved, in_the_end));
    print_run(at_write, summary_from(app.table, taken), s,
              s.grades_incomplete == !resumed && (!resumed || not_taken_before_end.empty()) &&
                  graded_keys(app.table.decisions) == grade_keys(taken));
    return;
  }

  // exit: after the first hands, right after a frame has read a grade.
  std::optional<json> at_exit;
  std::optional<game::TableModel> held;
  bool under_way = false, halted = false;
  size_t queued = 0, taken_by_frames = 0;
  ASSERT_TRUE(poll([&] {
    const size_t before = grades_taken.size();
    play_frame([&] {
      if (app.table.hands.size() < hands_first || grades_taken.size() == before) return false;
      // The service's list first: the program cannot hold a grade it lacks.
      at_exit = open_match_grades(app.table.match_id);
      held = app.table;
      under_way = app::practice::resume_under_way(app);
      halted = app.halt.has_value();
      queued = app.paced.size();
      taken_by_frames = grades_taken.size();
      app::on_exit(app);
      return true;
    });
    if (held || match_over()) return true;
    std::this_thread::sleep_for(5ms);
    return false;
  }, 1800000ms));
  ASSERT_TRUE(held) << "the match ended after " << app.table.hands.size() << " hands";
  ASSERT_TRUE(at_exit);
  const json in_the_end = grades_until_closed(held->match_id, *at_exit);
  // The grades come in the order of their numbers: the program holds the
  // first of them, those the frames read and those the exit read after them.
  const size_t held_at_end = graded_records();
  const json taken(in_the_end.begin(), in_the_end.begin() + static_cast<std::ptrdiff_t>(std::min(held_at_end, in_the_end.size())));
  const json after_exit(in_the_end.begin() + static_cast<std::ptrdiff_t>(std::min(at_exit->size(), in_the_end.size())),
                        in_the_end.end());
  size_t ungraded = 0;
  for (const auto& d : app.table.decisions) ungraded += !d.verdict;
  std::printf("exit in hand %u (%zu hands recorded), resume under way %s, gave up %s, %zu entries queued, "
              "%zu records without a grade\n",
              held->hand_no, held->hands.size(), under_way ? "yes" : "no", halted ? "yes" : "no", queued, ungraded);
  std::printf("service grades at the exit %zu; taken by frames %zu, by the exit %zu\n", at_exit->size(),
              taken_by_frames, held_at_end - std::min(held_at_end, taken_by_frames));
  std::printf("grades made after the exit: %s\n", grade_list(after_exit).c_str());
  const std::optional<game::SavedSession> saved = saved_summary();
  ASSERT_TRUE(saved);
  const game::SessionSummary& s = saved->summary;
  if (s.grades_incomplete) {
    EXPECT_TRUE(under_way || halted) << "marked with the connection live";
  }
  // The file against the records the program held once the exit had taken
  // what it received...
  game::SessionSummary final_summary = game::build_session_summary(app.table);
  std::printf("records at the exit %s; file agrees with them %s\n", summary_figures(final_summary).c_str(),
              same_figures(s, final_summary) ? "yes" : "no");
  EXPECT_TRUE(same_figures(s, final_summary)) << summary_figures(s) << " vs " << summary_figures(final_summary);
  EXPECT_EQ(graded_keys(app.table.decisions), grade_keys(taken));
  EXPECT_EQ(saved->hand_log, app.table.hands);
  std::printf("saved rows checked against the service's seats and cards: %zu\n",
              expect_rows_hold_the_services_seats(*saved, in_the_end));
  // ...and against the service's grades but those it had not sent.
  print_run(*at_exit, summary_from(app.table, taken), s,
            same_figures(s, final_summary) && graded_keys(app.table.decisions) == grade_keys(taken));
}

// A drill answered while the service is mute: the service takes the answer
// but its grade goes nowhere, and the session drops the silent connection.
// After the resume the grade arrives; the question is graded once.
TEST_F(LivePlay, ADrillAnsweredOverAMutedConnectionIsGradedAfterTheResume) {
  app::practice::session_spawner() = [clock = app_clock()](std::string url, session::SessionStart start,
                                                          std::optional<std::string> token) {
    session::SessionOptions o;
    o.monotonic = clock;
    o.timing.idle_limit = 2000ms;
    o.timing.retry_delay = 300ms;  // room to lift the mute before the next attempt
    return session::spawn_session(std::move(url), std::move(start), std::move(token), std::move(o));
  };
  app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    advance(100ms);
    return app.drill && app.drill->legal;
  }));
  ASSERT_EQ(standin.control("faults", {{"mute", true}}), json({{"ok", true}}));
  app::practice::DrillState copy = *app.drill;
  const bool call = copy.legal->call_amt.value_or(0) > 0;
  app::practice::submit_drill_answer(app, copy, call ? proto::TableAction::call() : proto::TableAction::check());
  *app.drill = copy;
  ASSERT_TRUE(poll([&] { return frames_of_type("action") == 1; }));
  ASSERT_TRUE(poll([&] {
    drain();
    return app.conn_state == proto::ConnState::Reconnecting || app.conn_state == proto::ConnState::Connecting;
  }));
  EXPECT_FALSE(app.drill->graded);
  ASSERT_EQ(standin.control("faults", {{"mute", false}}), json({{"ok", true}}));
  // An attempt made while muted gets no answer to its upgrade and times out first.
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    advance(100ms);
    return app.conn_state == proto::ConnState::Resumed && app.drill->graded;
  }, 20000ms)) << "connection " << static_cast<int>(app.conn_state.value_or(proto::ConnState::Closed))
               << ", graded " << app.drill->graded;
  EXPECT_EQ(app.drill->answer, call ? "Call" : "Check");
  // The resume named no event: the only one, the answer's own, was sent while muted.
  std::vector<json> resumes;
  const json log = standin.log();
  for (const auto& e : log["entries"])
    if (e.value("kind", "") == "ws_frame" && e.value("type", "") == "resume") resumes.push_back(json::parse(e.value("text", "")));
  ASSERT_EQ(resumes.size(), 1u);
  EXPECT_EQ(resumes[0]["payload"]["last_seq"], 0);
  // One answer, graded once: nothing was refused as out of turn.
  EXPECT_EQ(frames_of_type("action"), 1u);
  size_t graded = 0;
  const json s = state();
  for (const auto& u : s["users"]) graded += u.value("decisions", size_t{0});
  EXPECT_EQ(graded, 1u);
  for (const auto& t : app.toasts) EXPECT_NE(t.text, "动作未生效:当前不在你的行动回合");
}

// The connection drops while the player's turn is shown; the service offers
// the same turn again after the resume, its clock still running from the
// first offer. So does the turn clock: the outage counts as time gone.
TEST_F(LivePlay, ATurnOfferedAgainAfterAResumeKeepsItsStart) {
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_turn());
  ASSERT_TRUE(app.turn_started);
  const app::Instant start = *app.turn_started;
  const uint32_t hand = app.table.hand_no;
  const uint8_t street = app.table.street;
  const proto::LegalSet offer = *app.table.legal;
  ASSERT_EQ(standin.control("ws/drop", {{"match_id", app.table.match_id}}).value("dropped", 0), 1);
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    advance(100ms);
    return app.conn_state == proto::ConnState::Resumed && app.table.legal.has_value();
  }));
  EXPECT_EQ(app.table.hand_no, hand);
  EXPECT_EQ(app.table.street, street);
  EXPECT_EQ(app.table.legal, offer);
  EXPECT_EQ(app.turn_started, start);
  // The next turn has a clock of its own.
  answer();
  ASSERT_TRUE(until_turn());
  ASSERT_TRUE(app.turn_started);
  EXPECT_GT(*app.turn_started, start);
}

// The connection drops with a second left on the player's turn (nothing to
// call, before the river) and reconnections are refused for 4 s. Meanwhile
// the service's clock checks for the player and offers the next turn, which
// the service sends again after the resume and its replay: that turn shows
// what is left of the service's clock (it has run about 3.5 s), not a fresh
// one. The clocks are real here, the service's (15 s) and the program's.
TEST_F(LivePlay, ATurnTheServiceOfferedDuringAnOutageShowsWhatIsLeftOfItsClock) {
  constexpr auto kClock = 15000ms;
  app.clock = app::system_clock();
  session_options.monotonic = {};  // the steady clock, as the program's
  session_options.timing.retry_delay = session::SessionTiming{}.retry_delay;  // as the program's: 4 s refused is survived
  ASSERT_EQ(standin.control("config", {{"action_timeout_ms", kClock.count()}}), json({{"ok", true}}));
  app::practice::start_table_game(app, 6);
  for (int tries = 0; tries < 6; ++tries) {
    // A turn the clock checks and after which the hand comes back to the player.
    ASSERT_TRUE(poll([&] {
      drain();
      release();
      if (app.table.legal) {
        if (app.table.legal->can_check && app.table.street < 3) return true;
        answer();
      } else if (app.table.hand_result && !app.table.hand_result->session_over) {
        app::practice::continue_after_hand(app);
      }
      return false;
    }, 120000ms));
    ASSERT_EQ(app.action_timeout_ms, static_cast<uint64_t>(kClock.count()));
    ASSERT_TRUE(app.turn_started);
    const app::Instant first_received = *app.turn_started;
    // The service's next offer comes when its clock runs out on this turn.
    const app::Instant next_offered = first_received + kClock;
    ASSERT_TRUE(poll([&] {
      drain();
      release();
      return app.now() >= next_offered - 1s;
    }, 20000ms));
    ASSERT_EQ(standin.control("ws/drop", {{"match_id", app.table.match_id}}).value("dropped", 0), 1);
    ASSERT_EQ(standin.control("refuse", {{"ms", 4000}}), json({{"ok", true}}));
    ASSERT_TRUE(poll([&] {
      drain();
      release();
      return app.conn_state == proto::ConnState::Resumed;
    }, 20000ms));
    ASSERT_GT(app.now(), next_offered + 2s) << "the connection was made again too early";
    if (!service_offers_turn()) continue;  // the hand ended with the clock's check: once more
    ASSERT_TRUE(poll([&] {
      drain();
      release();
      return app.table.legal.has_value();
    }, 15000ms));
    const app::Instant shown = app.now();
    ASSERT_TRUE(app.turn_started);
    const double left_ms = app::practice::turn_clock_view(app::practice::elapsed_ms(*app.turn_started, shown),
                                                          app.action_timeout_ms)
                               .remaining_share *
                           static_cast<double>(kClock.count());
    const double service_left_ms =
        static_cast<double>(kClock.count()) - app::practice::elapsed_ms(next_offered, shown);
    std::printf("[turn clock] offered during the outage, shown %.0f ms after the service's offer: %.1f s left,"
                " the service's clock %.1f s\n",
                app::practice::elapsed_ms(next_offered, shown), left_ms / 1000.0, service_left_ms / 1000.0);
    const double start_off_ms = std::chrono::duration<double, std::milli>(*app.turn_started - next_offered).count();
    EXPECT_NEAR(start_off_ms, 0.0, 1000.0) << "the clock does not start at the service's offer";
    EXPECT_NEAR(left_ms, service_left_ms, 1000.0);
    EXPECT_LT(left_ms, static_cast<double>(kClock.count()) - 2500.0) << "a fresh clock";
    return;
  }
  FAIL() << "the clock's check never brought the hand back to the player";
}

// Each turn's clock counts from the moment the session thread received the
// turn, however long the paced queue held it behind the events before it: at
// the first frame that shows it, it has run for that long. Played with the
// service's frames slowed, and at 6 and 9 seats as they come; the clocks of
// the frame loop and of the session thread are both real here. The gap
// (shown minus received) and the time left at the first frame are written out.
struct TurnClockCase {
  uint8_t seats;
  int frame_delay_ms;
};
class TurnClockFromArrival : public LivePlay, public testing::WithParamInterface<TurnClockCase> {};

TEST_P(TurnClockFromArrival, EachTurnsClockCountsFromItsArrival) {
  const TurnClockCase c = GetParam();
  app.clock = app::system_clock();
  session_options.monotonic = {};  // the steady clock, as the program's
  ASSERT_EQ(standin.control("config", {{"action_timeout_ms", 30000}}), json({{"ok", true}}));
  if (c.frame_delay_ms > 0) {
    ASSERT_EQ(standin.control("faults", {{"frame_delay_ms", c.frame_delay_ms}}), json({{"ok", true}}));
  }
  app::practice::start_table_game(app, c.seats);
  constexpr size_t kTurns = 6;
  std::vector<double> gaps_ms;
  std::vector<double> left_s;
  size_t held = 0;  // turns shown after the frame that received them
  // The turn now queued was received between these two instants: after the
  // last answer went out, and before it was drained.
  std::optional<std::pair<app::Instant, app::Instant>> arrival;
  app::Instant answered = app.now();
  ASSERT_TRUE(poll([&] {
    std::vector<SessionEvent> batch;
    while (auto ev = app.session->events.try_recv()) batch.push_back(std::move(*ev));
    bool turn = false;
    for (auto& ev : batch) {
      turn = turn || std::holds_alternative<SessionEvent::YourTurn>(ev.data);
      app::practice::apply_session_event(app, std::move(ev));
    }
    if (turn) arrival = std::make_pair(answered, app.now());
    release();
    if (app.table.legal && arrival) {
      const app::Instant shown = app.now();
      EXPECT_TRUE(app.turn_started && *app.turn_started >= arrival->first && *app.turn_started <= arrival->second)
          << "the clock starts "
          << (app.turn_started ? app::practice::elapsed_ms(arrival->second, *app.turn_started) : -1.0)
          << " ms after the frame that received the turn";
      held += shown > arrival->second;
      if (app.turn_started) {
        const double gap = app::practice::elapsed_ms(*app.turn_started, shown);
        gaps_ms.push_back(gap);
        left_s.push_back(app::practice::turn_clock_view(gap, app.action_timeout_ms).remaining_share *
                         static_cast<double>(app.action_timeout_ms) / 1000.0);
      }
      arrival.reset();
      answered = app.now();
      answer();
    } else if (app.table.hand_result && !app.table.hand_result->session_over) {
      app::practice::continue_after_hand(app);
    }
    return gaps_ms.size() >= kTurns;
  }, 120000ms));
  EXPECT_GT(held, 0u) << "no turn waited behind the events before it";
  std::vector<double> sorted = gaps_ms;
  std::sort(sorted.begin(), sorted.end());
  std::string lefts;
  for (double l : left_s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %.1f", l);
    lefts += buf;
  }
  std::printf("[turn clock] %u seats, frames delayed %d ms: %zu turns, gap shown-received median %.0f ms, max %.0f ms;"
              " left at the first frame (of %llu s):%s\n",
              static_cast<unsigned>(c.seats), c.frame_delay_ms, sorted.size(), sorted[sorted.size() / 2], sorted.back(),
              static_cast<unsigned long long>(app.action_timeout_ms / 1000), lefts.c_str());
}

INSTANTIATE_TEST_SUITE_P(Tables, TurnClockFromArrival,
                         testing::Values(TurnClockCase{6, 150}, TurnClockCase{6, 0}, TurnClockCase{9, 0}),
                         [](const testing::TestParamInfo<TurnClockCase>& i) {
                           return std::to_string(i.param.seats) + "Seats" +
                                  (i.param.frame_delay_ms > 0 ? "SlowFrames" : "");
                         });

// Heads-up, all in every turn until a match ends with the opponent busted:
// the service answers the next deal with "session_ended", and the match is
// finished once, saved once, with its summary.
TEST_F(LivePlay, HeadsUpMatchEndedByTheServiceIsFinishedOnce) {
  bool ended_by_service = false;
  for (int match = 0; match < 12 && !ended_by_service; ++match) {
    app::practice::start_table_game(app, 2);
    ASSERT_TRUE(poll([&] {
      play_step(/*shove=*/true);
      return app.table.ended || (app.table.hand_result && app.table.hand_result->session_over);
    }, 30000ms));
    // A match over by the hand limit or the player's own bust is not the case here.
    ended_by_service = app.table.ended;
  }
  ASSERT_TRUE(ended_by_service) << "no opponent busted in twelve matches";
  EXPECT_EQ(app.page, app::shell::Page::of(app::shell::PageKind::Summary));
  EXPECT_FALSE(app.session);
  ASSERT_TRUE(app.summary);
  EXPECT_EQ(app.hand_log, app.table.hands);
  EXPECT_FALSE(app.hand_log.empty());
  EXPECT_EQ(saved_files(), 1u);
  EXPECT_TRUE(poll([&] { return frames_of_type("end_session") == 1; }, 3000ms));
}

// Each hand's labels are the service's, which count only the seats dealt in:
// the blinds posted fall on "SB" and "BB" ("BTN" and "BB" with two seats
// left) and are named "小盲" and "大盲" by those labels, a seat without chips
// has none, and the hand log, the decision records and the saved summary's
// position rows follow.
void LivePlay::play_a_table_that_busts(uint8_t seats, const std::vector<int>& shoving,
                                       std::map<long, size_t>& hands_dealt_to) {
  // The service waits at a hand's start until the player acts or asks for the
  // next deal, so its labels read when the start arrives are that hand's.
  auto service_labels = [&] {
    std::vector<std::string> out;
    const json s = state();
    if (s.is_object())
      for (const auto& m : s["matches"])
        if (m.value("match_id", "") == app.table.match_id) out = m.value("positions", std::vector<std::string>{});
    return out;
  };
  auto shown_labels = [&] {
    std::vector<std::string> out;
    for (const auto& seat : app.table.seats) out.push_back(seat.pos);
    return out;
  };
  struct Hand {
    proto::HandStarted start;
    std::vector<std::string> service;
    std::vector<std::string> shown;
  };
  std::map<uint32_t, Hand> hands;
  // Step 3 of a frame, noting each hand's start with the service's labels.
  auto drain_noting_starts = [&] {
    if (!app.session) return;
    std::vector<SessionEvent> batch;
    while (auto ev = app.session->events.try_recv()) batch.push_back(std::move(*ev));
    for (auto& ev : batch) {
      if (const auto* g = std::get_if<SessionEvent::Game>(&ev.data))
        if (const auto* h = std::get_if<proto::HandStarted>(&g->event.data))
          hands[h->hand_no] = Hand{*h, service_labels(), {}};
      app::practice::apply_session_event(app, std::move(ev));
    }
  };
  app::practice::start_table_game(app, seats);
  ASSERT_TRUE(poll([&] {
    drain_noting_starts();
    return !app.table.match_id.empty();
  }));
  ASSERT_EQ(standin.control("ws/all_in", {{"match_id", app.table.match_id}, {"seats", shoving}}), json({{"ok", true}}));
  ASSERT_TRUE(poll([&] {
    drain_noting_starts();
    release();
    if (app.table.ended) return true;
    if (app.table.legal) {
      const proto::LegalSet legal = *app.table.legal;
      app::practice::take_table_decision(
          app, legal, legal.call_amt.value_or(0) > 0 ? game::DecisionKind::Fold : game::DecisionKind::Check);
    } else if (app.table.hand_result) {
      hands[app.table.hand_no].shown = shown_labels();
      if (app.table.hand_result->session_over) return true;
      app::practice::continue_after_hand(app);
    } else {
      advance(100ms);
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }, 60000ms));
  if (!app.table.ended) app::practice::finish_session(app);

  for (const auto& [no, h] : hands) {
    SCOPED_TRACE("hand " + std::to_string(no));
    ASSERT_EQ(h.service.size(), seats);
    EXPECT_EQ(h.shown, h.service);
    const auto dealt_in = std::count_if(h.service.begin(), h.service.end(), [](const auto& p) { return !p.empty(); });
    ++hands_dealt_to[dealt_in];
    // The stand-in posts the small blind first.
    ASSERT_EQ(h.start.blinds_posted.size(), 2u);
    EXPECT_EQ(h.service.at(h.start.blinds_posted[0].seat), dealt_in == 2 ? "BTN" : "SB");
    EXPECT_EQ(h.service.at(h.start.blinds_posted[1].seat), "BB");
  }

  for (const game::DecisionRec& d : app.table.decisions) {
    ASSERT_TRUE(hands.count(d.hand_no));
    EXPECT_EQ(d.pos, hands[d.hand_no].service[0]) << "hand " << d.hand_no;
  }
  const std::vector<game::SavedSession> saved = saved_sessions();
  ASSERT_EQ(saved.size(), 1u);
  std::map<std::string, uint32_t> hands_per_position;
  for (const game::HandRec& r : saved[0].hand_log) {
    SCOPED_TRACE("hand " + std::to_string(r.hand_no));
    ASSERT_TRUE(hands.count(r.hand_no));
    const Hand& h = hands[r.hand_no];
    EXPECT_EQ(r.pos, h.service[0]);
    if (game::reference_vpip_range(h.service[0])) ++hands_per_position[h.service[0]];
    // The hand log's blind posts name the seats by their labels, and the
    // small blind and the big one by the same labels, whatever the amounts.
    ASSERT_FALSE(r.streets.empty());
    ASSERT_GE(r.streets[0].acts.size(), 2u);
    for (size_t b = 0; b < 2; ++b) {
      const uint8_t seat = h.start.blinds_posted[b].seat;
      const std::string name = seat == 0 ? "你" : app.table.seats.at(seat).name;
      EXPECT_EQ(r.streets[0].acts[b].actor, name + "·" + h.service.at(seat));
      const std::string word = h.service.at(seat) == "BB" ? "大盲 " : "小盲 ";
      EXPECT_EQ(r.streets[0].acts[b].text, word + std::to_string(h.start.blinds_posted[b].amount));
    }
  }
  // The summary's position rows count the hands by the service's labels.
  std::map<std::string, uint32_t> rows;
  for (const game::RangeRow& row : saved[0].summary.range) rows[row.pos] = row.n;
  EXPECT_EQ(rows, hands_per_position);
}

// Six seats, two opponents all in at every turn so that seats bust within a
// few hands and the seats left are named as a smaller table.
TEST_F(LivePlay, ATableWithBustedSeatsIsLabelledByTheSeatsDealtIn) {
  std::map<long, size_t> hands_dealt_to;
  play_a_table_that_busts(6, {2, 3}, hands_dealt_to);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(hands_dealt_to.empty());
  EXPECT_LT(hands_dealt_to.begin()->first, 6) << "no seat busted";
}

// Eight seats, one opponent all in at every turn: once it has busted, the
// seven seats left are named as a table of seven, whose seat before the
// button is the cutoff, never "MP3".
TEST_F(LivePlay, AnEightSeatTableWithASeatOutIsNamedAsOneOfSeven) {
  std::map<long, size_t> hands_dealt_to;
  play_a_table_that_busts(8, {3}, hands_dealt_to);
  if (HasFatalFailure()) return;
  EXPECT_GT(hands_dealt_to[7], 0u) << "no hand was dealt to seven seats";
}

// ---------------------------------------------------------------- the last match's summary beside a running one

class LastMatchBesideAnother : public LivePlay {
 protected:
  // A short match played to its end, its summary and hands kept.
  void play_first_match() {
    app::practice::start_table_game(app, 6);
    app.table.hand_limit = 3;
    ASSERT_TRUE(play_to_end(60000ms));
    ASSERT_EQ(app.page, Page::of(PageKind::Summary));
    ASSERT_TRUE(app.summary);
    first_summary = *app.summary;
    first = app.hand_log;
    ASSERT_EQ(first.size(), 3u);
    ASSERT_FALSE(first_summary.top.empty());
    const std::vector<game::SavedSession> saved = saved_sessions();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].summary, first_summary);
    EXPECT_EQ(saved[0].hand_log, first);
    EXPECT_EQ(app::practice::previous_match_line(app), std::nullopt);
  }

  // Plays the running match on until `hands` of its hands have ended and the
  // player's turn is offered.
  bool until_hands_ended(size_t hands) {
    return poll([&] {
      drain();
      release();
      if (app.table.hands.size() >= hands && app.table.legal) return true;
      play_step();
      return false;
    }, 60000ms);
  }

  // The hand the decision page shows is `want`, as the page writes it.
  void expect_shown(const game::HandRec& want) {
    ASSERT_TRUE(app.page.is(PageKind::Decision));
    EXPECT_FALSE(app::shell::fall_back_from_decision(app));
    const game::HandRec* shown = app::shell::decision_hand(app);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(*shown, want);
    EXPECT_EQ(app::shell::decision_title(*shown), "手牌 #" + std::to_string(want.hand_no));
    EXPECT_EQ(app::shell::decision_subtitle(*shown), app::shell::decision_subtitle(want));
    EXPECT_EQ(app::review::hole_cards_text(shown->hole), app::review::hole_cards_text(want.hole));
    EXPECT_EQ(shown->result_bb, want.result_bb);
  }

  const game::HandRec& first_hand(uint32_t hand_no) const {
    for (const game::HandRec& h : first)
      if (h.hand_no == hand_no) return h;
    ADD_FAILURE() << "no hand #" << hand_no << " in the first match";
    return first.front();
  }

  // A click on "复盘中心" (the table's entry first: a session runs), whose
  // subtitle is `subtitle`.
  void click_review_entry(const std::string& subtitle) {
    const std::vector<app::shell::NavItem> items = app::shell::nav_items(app);
    ASSERT_EQ(items.size(), 9u);
    ASSERT_EQ(items[5].title, "复盘中心");
    EXPECT_EQ(items[5].subtitle, subtitle);
    app::shell::choose_nav_target(app, items[5].target);
  }

  // "复盘中心" while another match runs, then every row of the summary and
  // of its analysis, each opened and left by "← 返回": each shows the first
  // match's hand.
  void open_every_row() {
    click_review_entry("上一局小结 · 真实手牌导入");
    ASSERT_EQ(app.page, Page::of(PageKind::Summary));
    EXPECT_FALSE(app::shell::fall_back_from_summary(app));
    EXPECT_EQ(app::practice::previous_match_line(app), "上一局小结 · 3 手 · 当前对局进行中");
    EXPECT_EQ(*app.summary, first_summary);

    for (const game::DecisionRec& d : first_summary.top) {
      SCOPED_TRACE(app::practice::top_decision_title(d));
      app.page = Page::of(PageKind::Summary);
      app::practice::open_decision_from_summary(app, d);
      const game::HandRec& want = first_hand(d.hand_no);
      expect_shown(want);
      // The page analyses the decision the row names, on its street.
      const std::optional<game::HandRec> page = app::shell::decision_page_hand(app);
      ASSERT_TRUE(page);
      EXPECT_EQ(page->worst, d);
      EXPECT_EQ(page->streets.at(app::shell::decision_street_index(app.review_index, *page)).name, d.street_name);
      EXPECT_EQ(d.hole_str, game::join_card_texts(game::card_text_list(want.hole)));
      app::shell::decision_back(app);
      EXPECT_EQ(app.page, Page::of(PageKind::Review));
    }

    // "进入本局整体分析": the first match's findings over a drill-down of
    // its own hands, by EV loss.
    app.page = Page::of(PageKind::Review);
    EXPECT_FALSE(app::shell::load_saved_session_when_due(app));
    EXPECT_EQ(*app.summary, first_summary);
    const std::vector<app::review::DrilldownRow> rows = app::review::drilldown_rows(app);
    const std::vector<size_t> order = app::review::drilldown_order(first);
    ASSERT_EQ(rows.size(), first.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE(app::review::drilldown_title(rows[r].hand));
      EXPECT_EQ(rows[r].hand, first[order[r]]);
      app::shell::open_summary_decision(app, rows[r].index);
      expect_shown(first[order[r]]);
      app::shell::decision_back(app);
      EXPECT_EQ(app.page, Page::of(PageKind::Review));
    }
    EXPECT_EQ(app.hand_log, first);
  }

  using Page = app::shell::Page;
  using PageKind = app::shell::PageKind;
  game::SessionSummary first_summary;
  std::vector<game::HandRec> first;
};

// Two matches: the first played to its end, the second started from the
// summary. Every way into the first match's hands (the summary's costliest
// decisions, the whole-session analysis with its drill-down, the decision
// page and its "← 返回") shows the first match's hand, never the running
// match's hand of the same number: before the second match has finished a
// hand, and again after four.
TEST_F(LastMatchBesideAnother, ItsSummaryOpensItsOwnHandsWhileAnotherRuns) {
  ASSERT_NO_FATAL_FAILURE(play_first_match());

  // "再来一局": a second match of the usual length.
  app::practice::start_or_return_to_table(app);
  ASSERT_TRUE(app.session);
  ASSERT_EQ(app.page, Page::of(PageKind::Table));
  ASSERT_TRUE(until_turn());
  ASSERT_TRUE(app.table.hands.empty());
  {
    SCOPED_TRACE("no hand of the second match ended");
    open_every_row();
  }
  app::shell::choose_nav_target(app, Page::of(PageKind::Table));
  ASSERT_TRUE(until_hands_ended(4));
  const std::vector<game::HandRec> second = app.table.hands;
  // The same hand numbers hold other cards: a lookup in the wrong list shows.
  bool other_cards = false;
  for (const game::HandRec& h : first) other_cards |= h.hole != second.at(h.hand_no - 1).hole;
  ASSERT_TRUE(other_cards);
  {
    SCOPED_TRACE("four hands of the second match ended");
    open_every_row();
  }

  // "复盘本手" at the table still opens the running match's last hand, and
  // "← 返回" goes back to the table.
  app::shell::choose_nav_target(app, Page::of(PageKind::Table));
  app::practice::review_last_hand(app);
  expect_shown(second.back());
  EXPECT_EQ(second.back().hand_no, second.size());
  app::shell::decision_back(app);
  EXPECT_EQ(app.page, Page::of(PageKind::Table));
  EXPECT_EQ(app.table.hands, second);
  EXPECT_TRUE(app.session);
}

// The first match after a start of the program: "复盘中心" opens the review
// centre, which loads the saved match beside the running one. The summary's
// pages then read the saved hands; the table keeps its own.
TEST_F(LastMatchBesideAnother, AfterARestartTheReviewCentreLoadsTheSavedMatchBesideTheRunningOne) {
  ASSERT_NO_FATAL_FAILURE(play_first_match());
  const config::Config settings = app.config;
  app = app::make_app_state(settings, false, nullptr, app_clock());  // the program starts again
  ASSERT_FALSE(app.summary);

  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_hands_ended(2));
  const std::vector<game::HandRec> running = app.table.hands;
  click_review_entry("回看打过的局 · 真实手牌导入");
  ASSERT_EQ(app.page, Page::of(PageKind::Review));
  EXPECT_TRUE(app::shell::load_saved_session_when_due(app));
  EXPECT_EQ(app.table.hands, running);
  EXPECT_EQ(app.hand_log, first);
  open_every_row();

  // The running match goes on, and is saved with its own hands only.
  app::shell::choose_nav_target(app, Page::of(PageKind::Table));
  ASSERT_TRUE(until_hands_ended(3));
  EXPECT_EQ(std::vector<game::HandRec>(app.table.hands.begin(), app.table.hands.begin() + 2), running);
  app::practice::finish_session(app);
  EXPECT_EQ(app.hand_log, app.table.hands);
  const std::vector<game::SavedSession> saved = saved_sessions();
  EXPECT_TRUE(std::any_of(saved.begin(), saved.end(),
                          [&](const game::SavedSession& s) { return s.hand_log == app.table.hands; }));
}

// A match the service grades with too little confidence for some decisions
// (seed 11: hand 17's calls come back "基准未覆盖", confidence 0.2, with EV
// losses of up to 50 bb): the saved summary's loss figures are the service's
// graded ones, and no ungraded decision is a costliest one.
class UngradedDecisions : public LivePlay {
 protected:
  UngradedDecisions() : LivePlay(11) {}

  json service(const std::string& path) const {
    const e2e::HttpResult r = standin.request("GET", path, {}, {{"Authorization", "Bearer " + app.config.token->token}});
    return json::parse(r.body, nullptr, false);
  }
};

TEST_F(UngradedDecisions, AddNothingToTheSavedLossFigures) {
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(play_to_end(180000ms));
  const size_t hands = app.table.hands.size();  // 20, or fewer when the player went bust
  const std::vector<game::SavedSession> saved = saved_sessions();
  ASSERT_EQ(saved.size(), 1u);
  const game::SessionSummary& summary = saved[0].summary;
  EXPECT_EQ(summary, *app.summary);

  // What makes this match the case: ungraded decisions with large EV losses.
  double ungraded_ev = 0;
  for (const game::DecisionRec& d : app.table.decisions)
    if (game::is_ungraded(d)) ungraded_ev += d.ev.value_or(0.0);
  ASSERT_GT(ungraded_ev, 3.0) << "no ungraded decision with an EV loss in this match";

  // The service's graded figures: counts and the loss per 100 questions
  // (one per hand here) to a tenth; per street, decisions and their average
  // loss to a hundredth.
  const json overview = service("/api/v1/stats/overview");
  ASSERT_TRUE(overview.is_object());
  ASSERT_EQ(overview.value("hands", size_t{0}), hands);
  EXPECT_EQ(summary.cnt_g, overview.value("green", 0u));
  EXPECT_EQ(summary.cnt_y, overview.value("yellow", 0u));
  EXPECT_EQ(summary.cnt_r, overview.value("red", 0u));
  const double service_total = overview.value("avg_ev_loss_bb", 0.0) * static_cast<double>(hands) / 100;
  EXPECT_NEAR(summary.ev_total, service_total, 0.05 + 0.01) << "ungraded EV " << ungraded_ev;

  const json heat = service("/api/v1/heatmap");
  ASSERT_TRUE(heat.is_object());
  const char* labels[] = {"翻前", "翻牌", "转牌", "河牌"};
  const char* keys[] = {"preflop", "flop", "turn", "river"};
  for (size_t street = 0; street < 4; ++street) {
    SCOPED_TRACE(labels[street]);
    std::optional<double> service_sum;
    double samples = 0;
    for (const auto& cell : heat["cells"])
      if (cell.value("street", "") == keys[street] && cell.value("samples", 0) > 0) {
        samples = cell.value("samples", 0.0);
        service_sum = samples * cell.value("avg_ev_loss_bb", 0.0);
      }
    std::optional<double> saved_sum;
    for (const auto& [label, value] : summary.street_ev)
      if (label == labels[street]) saved_sum = value;
    ASSERT_EQ(saved_sum.has_value(), service_sum.has_value());
    if (saved_sum) {
      EXPECT_NEAR(*saved_sum, *service_sum, 0.05 + samples * 0.005);
    }
  }

  // The costliest decisions, of the session and of each hand, are graded ones.
  for (const game::DecisionRec& d : summary.top) {
    SCOPED_TRACE(app::practice::top_decision_title(d));
    EXPECT_FALSE(game::is_ungraded(d));
  }
  for (const game::HandRec& h : saved[0].hand_log) {
    SCOPED_TRACE(h.hand_no);
    if (h.worst) {
      EXPECT_FALSE(game::is_ungraded(*h.worst));
      EXPECT_EQ(h.ev, h.worst->ev.value_or(0.0));
    } else {
      EXPECT_EQ(h.ev, 0.0);
    }
  }
}

// Matches left before anything was played, beside matches played: only the
// played ones are saved and summed up, each in a file of its own.
class LeftBeforeAnyHand : public LivePlay {
 protected:
  using Page = app::shell::Page;
  using PageKind = app::shell::PageKind;

  // A match of `hands` hands started from the current page, played to its summary.
  void play_match(uint32_t hands) {
    app::practice::start_or_return_to_table(app);
    ASSERT_TRUE(app.session);
    app.table.hand_limit = hands;
    ASSERT_TRUE(play_to_end(60000ms));
    ASSERT_EQ(app.page, Page::of(PageKind::Summary));
    ASSERT_EQ(app.hand_log.size(), hands);
  }

  // "退出对局" on the table page, confirmed when it asks.
  void leave_match() {
    app::practice::request_end_practice(app);
    if (app.dialog == app::shell::OpenDialog::EndPracticeConfirm) app::shell::confirm_end_practice(app);
  }

  std::vector<std::string> file_names() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(app::review::sessions_dir().value(), ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// "再来一局" and at once "退出对局" while hand #1 is dealt, from the summary
// of a finished match: the summary stays that match's and opens again,
// nothing is saved, and after a restart the review centre loads the match
// played.
TEST_F(LeftBeforeAnyHand, LeavingWhileTheFirstHandIsDealtKeepsTheLastSummary) {
  ASSERT_NO_FATAL_FAILURE(play_match(1));
  const game::SessionSummary played = *app.summary;
  const std::vector<game::HandRec> played_hands = app.hand_log;
  ASSERT_EQ(saved_files(), 1u);

  for (const bool dealt : {false, true}) {
    SCOPED_TRACE(dealt ? "hand #1 started" : "nothing dealt yet");
    app::practice::start_or_return_to_table(app);
    ASSERT_TRUE(app.session);
    if (dealt) {
      ASSERT_TRUE(poll([&] {
        drain();
        release();
        if (app.table.hand_no == 1) return true;
        advance(100ms);
        std::this_thread::sleep_for(1ms);
        return false;
      }));
      ASSERT_TRUE(app.table.decisions.empty());
    }
    leave_match();
    EXPECT_FALSE(app.session);
    EXPECT_EQ(app.page, Page::of(PageKind::Summary));
    ASSERT_TRUE(app.summary);
    EXPECT_EQ(*app.summary, played);
    EXPECT_EQ(app.hand_log, played_hands);
    EXPECT_EQ(app::practice::previous_match_line(app), std::nullopt);
    EXPECT_EQ(app::shell::summary_subtitle(app), app::shell::kSummarySubtitle);
    EXPECT_EQ(saved_files(), 1u);
  }

  app = app::make_app_state(app.config, false, nullptr, app_clock());  // the program starts again
  app.page = Page::of(PageKind::Review);
  ASSERT_TRUE(app::shell::load_saved_session_when_due(app));
  EXPECT_EQ(*app.summary, played);
  EXPECT_EQ(app.hand_log, played_hands);
}

// One match played, then nine started from the training centre and left
// before their first hand: the played match's file stays, and the training
// centre opens again each time.
TEST_F(LeftBeforeAnyHand, MatchesLeftBeforeAnyHandPushNoPlayedMatchOut) {
  ASSERT_NO_FATAL_FAILURE(play_match(1));
  const std::vector<std::string> played = file_names();
  ASSERT_EQ(played.size(), 1u);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    app.page = Page::home();
    app::practice::start_or_return_to_table(app);
    ASSERT_EQ(app.page, Page::of(PageKind::Table));
    leave_match();
    EXPECT_EQ(app.page, Page::home());
  }
  EXPECT_EQ(file_names(), played);
}

// A match left in hand #1 after a graded decision is a match played: saved
// as one hand. Two played matches ending in the same second keep a file each,
// the later one sorting last: the review centre loads it.
TEST_F(LeftBeforeAnyHand, MatchesPlayedInTheSameSecondKeepAFileEach) {
  app.wall_clock = [] { return app::WallTime{} + std::chrono::seconds(1700000000); };
  ASSERT_NO_FATAL_FAILURE(play_match(1));
  const game::SessionSummary first = *app.summary;

  app::practice::start_or_return_to_table(app);
  ASSERT_TRUE(until_turn());
  answer();
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    return graded_records() == 1;
  }));
  ASSERT_TRUE(app.table.hands.empty());
  leave_match();
  EXPECT_EQ(app.page, Page::of(PageKind::Summary));
  ASSERT_TRUE(app.summary);
  EXPECT_EQ(app.summary->hands, 1u);
  const game::SessionSummary second = *app.summary;
  EXPECT_NE(second, first);

  EXPECT_EQ(file_names(), (std::vector<std::string>{"session-1700000000.json", "session-1700000000_000001.json"}));
  app = app::make_app_state(app.config, false, nullptr, app_clock());
  app.page = Page::of(PageKind::Review);
  ASSERT_TRUE(app::shell::load_saved_session_when_due(app));
  EXPECT_EQ(*app.summary, second);
}

// Start buttons of the training centre and the drills page while a match
// runs: each only returns to the table, and the match goes on.
TEST_F(LivePlay, StartButtonsDuringAMatchReturnToTheTable) {
  app::practice::start_table_game(app, 2);
  ASSERT_TRUE(poll([&] {
    drain();
    return !app.table.match_id.empty();
  }));
  const struct {
    app::shell::PageKind from;
    std::function<void()> click;
  } buttons[] = {
      {app::shell::PageKind::Home, [&] { app::practice::start_home_drill(app, "flop"); }},
      {app::shell::PageKind::Home, [&] { app::practice::start_or_return_to_table(app); }},
      {app::shell::PageKind::Drills, [&] { app::practice::start_library_drill(app, "turn", std::nullopt, std::nullopt); }},
      {app::shell::PageKind::Drills,
       [&] { app::practice::start_library_drill(app, "preflop", std::string("pf_bb_defend"), std::string("大盲防守")); }},
  };
  for (const auto& b : buttons) {
    app.page = app::shell::Page::of(b.from);
    b.click();
    EXPECT_EQ(app.page, app::shell::Page::of(app::shell::PageKind::Table));
    EXPECT_TRUE(app.session);
    EXPECT_FALSE(app.drill);
  }
  // The match plays on over the same connection.
  ASSERT_TRUE(poll([&] {
    play_step();
    return !app.table.hands.empty();
  }));
  EXPECT_EQ(frames_of_type("start_drill"), 0u);
  EXPECT_EQ(frames_of_type("start_match"), 1u);
  const json log = standin.log();
  size_t opens = 0, closes = 0;
  for (const auto& e : log["entries"]) {
    opens += e.value("kind", "") == "ws_open";
    closes += e.value("kind", "") == "ws_close";
  }
  EXPECT_EQ(opens, 1u);
  EXPECT_EQ(closes, 0u);
}

// ---------------------------------------------------------------- a session that cannot go on

using app::practice::HaltKind;
using app::practice::HaltWay;

// What the table or the drill shows once nothing more comes over the
// connection: the line in place of the waiting texts, the navigation entry,
// the connection line, and the ways on.
struct Shown {
  std::string line;
  std::string entry;
  std::string connection;
  std::vector<HaltWay> ways;
  bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{" << s.line << " | " << s.entry << " | " << s.connection << " | " << s.ways.size() << " ways}";
}

class SessionHaltE2e : public LivePlay {
 protected:
  void faults(const json& f) { ASSERT_EQ(standin.control("faults", f), json({{"ok", true}})) << f.dump(); }
  void clear_faults() { ASSERT_EQ(standin.control("faults/clear", json::object()), json({{"ok", true}})); }
  void drop_connections() { ASSERT_GE(standin.control("ws/drop", json::object()).value("dropped", 0), 1); }

  Shown shown() const {
    Shown s;
    const bool drill = app.drill.has_value();
    if (app.halt) {
      s.line = app::practice::halt_headline(*app.halt, drill);
    } else if (drill) {
      s.line = std::string(app::practice::drill_felt_note(app).value_or(""));
    } else {
      s.line = std::string(app::practice::status_text(app.table.status));
    }
    const auto items = app::shell::nav_items(app);
    if (app.session && !items.empty()) s.entry = items[0].subtitle;
    s.connection = std::string(app::shell::connection_line(app).text);
    s.ways = app::practice::halt_ways(app);
    return s;
  }
  // Lets time pass, answering nothing, until the session cannot go on; false at the limit.
  bool until_halt(std::chrono::milliseconds limit = 30000ms) {
    return poll([&] {
      drain();
      release();
      advance(100ms);
      return app.halt.has_value();
    }, limit);
  }
  // The session thread has ended: whatever it would still try, it has tried.
  bool until_thread_ended() {
    return poll([&] {
      drain();
      return app.session && app.session->events.disconnected();
    });
  }
  // A drill question on the table, with its legal actions.
  bool until_question() {
    return poll([&] {
      drain();
      release();
      advance(100ms);
      return app.drill && app.drill->scene && app.drill->legal;
    });
  }
};

// The service refuses to take the match up again after a drop (a resume
// refused, or the match forgotten as by a restarted service): the table says
// so at once, offers the summary and the training centre, and asks no more.
TEST_F(SessionHaltE2e, ARefusedResumeEndsTheMatchForThisConnection) {
  struct Case {
    const char* what;
    std::function<void()> refuse;
    const char* line;
  };
  const Case cases[] = {
      {"resume refused",
       [this] { faults({{"resume_error", {{"code", "match_not_found"}, {"detail", "对局已不存在"}}}}); },
       "对局无法恢复:match_not_found(对局已不存在)"},
      {"match forgotten",
       [this] { ASSERT_TRUE(standin.control("ws/expire", {{"match_id", app.table.match_id}}).value("ok", false)); },
       "对局无法恢复:服务端会话已过期"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_faults();
    app::practice::start_table_game(app, 6);
    // A decision graded: a match played, which the summary keeps.
    ASSERT_TRUE(until_turn());
    answer();
    ASSERT_TRUE(poll([&] {
      drain();
      release();
      return graded_records() == 1;
    }));
    ASSERT_TRUE(until_turn());
    c.refuse();
    drop_connections();
    ASSERT_TRUE(until_halt());
    EXPECT_EQ(app.halt->kind, HaltKind::ResumeRefused);
    EXPECT_EQ(shown(), (Shown{c.line, "对局已中断", "服务端拒绝恢复", {HaltWay::Summary, HaltWay::Home}}));
    EXPECT_FALSE(app.table.legal);
    EXPECT_EQ(app.table.to_act, -1);
    // Nothing is tried again, also once the service would take it.
    clear_faults();
    ASSERT_TRUE(until_thread_ended());
    EXPECT_EQ(frames_of_type("resume"), 1u);
    standin.control("log/clear", json::object());
    app::practice::take_halt_way(app, HaltWay::Summary);
    EXPECT_EQ(app.page, app::shell::Page::of(app::shell::PageKind::Summary));
    EXPECT_FALSE(app.session);
    EXPECT_TRUE(app.session_saved);
    EXPECT_GE(saved_files(), 1u);
  }
}

// The session gives up reconnecting: with the upgrade never answered, with a
// service gone silent, and with a service that drops every new connection
// before it answers the resume (the welcome is the one frame it lets out, so
// the resume's refusal never arrives). The table says so and offers a new
// connection, which takes the match up where it was once the service is back:
// the turn comes again and the next action is taken.
TEST_F(SessionHaltE2e, AMatchThatGaveUpReconnectsOnceTheServiceIsBack) {
  struct Case {
    const char* what;
    json faults;
    bool drop;
    const char* line;
  };
  const Case cases[] = {
      {"upgrade stalled", {{"stall_upgrade", true}}, true, "连接中断,重连未成功(连接超时)"},
      {"muted", {{"mute", true}}, false, "连接中断,重连未成功(连接超时)"},
      {"dropped before the resume is answered",
       {{"resume_error", {{"code", "match_not_found"}, {"detail", "对局已不存在"}}}, {"drop_after_frames", 1}}, true,
       "连接中断,重连未成功(连接已断开)"},
  };
  session_options.timing.connect_timeout = 600ms;
  session_options.timing.idle_limit = 2000ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_faults();
    const size_t taken = accepted_match_actions();
    app::practice::start_table_game(app, 6);
    ASSERT_TRUE(until_turn());
    answer();
    ASSERT_TRUE(until_turn());
    ASSERT_TRUE(poll([&] { return accepted_match_actions() == taken + 1; }, 3000ms));
    faults(c.faults);
    app.toasts.clear();
    if (c.drop) drop_connections();
    ASSERT_TRUE(until_halt());
    EXPECT_EQ(app.halt->kind, HaltKind::GaveUp);
    // No connection had its resume answered: none may be called resumed.
    for (const auto& t : app.toasts) EXPECT_NE(t.text, "已重连,会话已恢复 √");
    EXPECT_EQ(shown(),
              (Shown{c.line, "连接已中断", "连接已断开", {HaltWay::Reconnect, HaltWay::Summary, HaltWay::Home}}));
    EXPECT_FALSE(app.table.legal);
    EXPECT_EQ(app.table.to_act, -1);

    clear_faults();
    const uint32_t hand = app.table.hand_no;
    app::practice::take_halt_way(app, HaltWay::Reconnect);
    EXPECT_FALSE(app.halt);
    ASSERT_TRUE(until_turn());
    EXPECT_EQ(app.conn_state, proto::ConnState::Resumed);
    EXPECT_TRUE(std::any_of(app.toasts.begin(), app.toasts.end(),
                            [](const auto& t) { return t.text == "已重连,会话已恢复 √"; }));
    EXPECT_EQ(app.table.hand_no, hand);
    EXPECT_EQ(shown().connection, "对局连接正常");
    // The action's number follows the old session's: the service takes it.
    answer();
    EXPECT_TRUE(poll([&] { return accepted_match_actions() == taken + 2; }, 3000ms)) << accepted_match_actions();
    app::practice::stop_session(app);
  }
}

// Another player's login is stored during a match: a new guest after
// 清除本地数据 (重新连接 pressed once it has come, and before), and a login
// imported from 我的. The match goes on, resumes by itself after a drop, and
// after the session gave up 重新连接 takes it up again with the login it
// started with: the service answers the resume and takes the next action.
// A renewal of the match's own login (the same player signed in again) is
// that login: the resume carries it. Only the next match goes with the login
// stored now.
TEST_F(SessionHaltE2e, ReconnectAfterAnotherLoginResumesWithTheMatchsOwnLogin) {
  auto take_replies = [this] {
    while (auto r = app.reply_rx.try_recv()) app::shell::apply_api_reply(app, std::move(*r));
  };
  auto import_login = [this](const std::string& token, const std::string& kind, const std::string& user_id) {
    app.manual_import_text = json{{"token", token}, {"kind", kind}, {"user_id", user_id}}.dump();
    app::shell::import_manual_login(app);
    ASSERT_TRUE(app.config.token && app.config.token->token == token) << "the import stored no login";
  };
  const config::TokenSave guest = *app.config.token;
  // A hosted login of a player of its own, and a second token for that player.
  const json hosted = json::parse(standin.request("POST", "/__test/supabase_session", "{}").body, nullptr, false);
  ASSERT_TRUE(hosted.is_object() && hosted.contains("token")) << hosted.dump();
  const config::TokenSave signed_in{hosted["token"], "supabase", hosted["user_id"], std::nullopt};
  struct Case {
    const char* what;
    config::TokenSave start_login;
    std::function<void()> change_login;
    bool new_login_first;  // 重新连接 waits until the new login is stored
    bool renewal;          // the login stored is the match's own player's
  };
  const Case cases[] = {
      {"local data cleared", guest, [this] { app::shell::clear_local_data(app); }, true, false},
      {"local data cleared, its new login not yet come", guest, [this] { app::shell::clear_local_data(app); }, false,
       false},
      {"another player's login imported", guest,
       [&] {
         const std::optional<config::Config> other = e2e::guest_settings(standin);
         ASSERT_TRUE(other);
         import_login(other->token->token, "guest", other->token->user_id);
       },
       true, false},
      {"the same player signed in again", signed_in,
       [&] {
         const json again = json::parse(standin.request("POST", "/api/v1/auth/supabase",
                                                        json{{"access_token", hosted["access_token"]}}.dump())
                                            .body,
                                        nullptr, false);
         ASSERT_TRUE(again.contains("token")) << again.dump();
         import_login(again["token"], "supabase", again["user_id"]);
       },
       true, true},
  };
  session_options.timing.connect_timeout = 600ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_faults();
    app.config.token = c.start_login;
    app::practice::start_table_game(app, 6);
    ASSERT_TRUE(until_turn());
    const size_t taken = accepted_match_actions();
    answer();
    ASSERT_TRUE(poll([&] { return accepted_match_actions() == taken + 1; }, 3000ms));

    c.change_login();
    if (c.new_login_first) {
      ASSERT_TRUE(poll([&] {
        take_replies();
        return app.config.token.has_value();
      })) << "no new login stored";
      ASSERT_NE(app.config.token->token, c.start_login.token);
      ASSERT_EQ(app.config.token->user_id == c.start_login.user_id, c.renewal);
    } else {
      ASSERT_FALSE(app.config.token);
    }
    const std::string resume_token = c.renewal ? app.config.token->token : c.start_login.token;
    // The session's own reconnect goes on as before.
    drop_connections();
    ASSERT_TRUE(until_turn());
    ASSERT_FALSE(app.halt);

    standin.control("log/clear", json::object());
    faults({{"reset_next", 30}});
    drop_connections();
    ASSERT_TRUE(until_halt());
    ASSERT_EQ(app.halt->kind, HaltKind::GaveUp) << app::practice::halt_headline(*app.halt, false);
    clear_faults();
    app::practice::take_halt_way(app, HaltWay::Reconnect);
    EXPECT_FALSE(app.pending_start) << "the resume waits for a login";
    ASSERT_TRUE(until_turn()) << (app.halt ? app::practice::halt_headline(*app.halt, false) : "no turn");
    EXPECT_EQ(app.conn_state, proto::ConnState::Resumed);
    std::vector<std::string> resumed_with;
    const json since_halt = standin.log();  // held: the loop reads a member of it
    for (const auto& e : since_halt["entries"])
      if (e.value("kind", "") == "ws_frame" && e.value("type", "") == "resume")
        resumed_with.push_back(json::parse(e.value("text", "{}"))["payload"].value("token", ""));
    ASSERT_FALSE(resumed_with.empty());
    EXPECT_EQ(resumed_with.back(), resume_token);
    answer();
    EXPECT_TRUE(poll([&] { return accepted_match_actions() == taken + 2; }, 3000ms)) << accepted_match_actions();

    // A new match takes the login stored now.
    ASSERT_TRUE(poll([&] {
      take_replies();
      return app.config.token.has_value();
    }));
    app::practice::stop_session(app);
    standin.control("log/clear", json::object());
    app::practice::start_table_game(app, 6);
    ASSERT_TRUE(until_turn());
    std::optional<std::string> started_with;
    const json since_start = standin.log();
    for (const auto& e : since_start["entries"])
      if (e.value("kind", "") == "ws_frame" && e.value("type", "") == "start_match")
        started_with = json::parse(e.value("text", "{}"))["payload"].value("token", "");
    EXPECT_EQ(started_with, app.config.token->token);
    EXPECT_NE(started_with, c.start_login.token);
    app::practice::stop_session(app);
  }
}

// The service refuses the start: the table says so in place of its waiting
// texts and leads back to the training centre, from where a match starts.
TEST_F(SessionHaltE2e, ARefusedStartSaysSo) {
  faults({{"start_error", {{"code", "internal"}, {"detail", "排桌失败"}}}});
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_halt());
  EXPECT_EQ(app.halt->kind, HaltKind::StartRefused);
  EXPECT_EQ(shown(), (Shown{"开局失败:服务端内部错误(排桌失败)", "开局失败", "服务端拒绝开局", {HaltWay::Home}}));
  EXPECT_EQ(app::practice::table_title(app.table, true), "未能开局");
  EXPECT_TRUE(app.table.street_logs.empty());
  // The connection is let go.
  ASSERT_TRUE(until_thread_ended());
  EXPECT_TRUE(logged("ws_close"));

  clear_faults();
  app::practice::take_halt_way(app, HaltWay::Home);
  EXPECT_EQ(app.page, app::shell::Page::home());
  EXPECT_FALSE(app.session);
  app::practice::start_or_return_to_table(app);
  ASSERT_TRUE(until_turn());
  EXPECT_FALSE(app.halt);
}

// A drill whose start is refused, whose resume is refused, or whose session
// gives up: its card says so in place of "服务端排题中…" or the answer bar;
// after a session that gave up a new connection brings the question back
// and its answer is graded.
TEST_F(SessionHaltE2e, ADrillThatCannotGoOnSaysSo) {
  session_options.timing.connect_timeout = 600ms;
  struct Case {
    const char* what;
    json faults;
    bool after_question;  // the fault comes once the question is on the table, with a drop
    HaltKind kind;
    Shown shown;
  };
  const Case cases[] = {
      {"start refused", {{"start_error", {{"code", "internal"}, {"detail", "排桌失败"}}}}, false,
       HaltKind::StartRefused, {"排题失败:服务端内部错误(排桌失败)", "排题失败", "服务端拒绝出题", {HaltWay::Home}}},
      {"resume refused", {{"resume_error", {{"code", "match_not_found"}, {"detail", "对局已不存在"}}}}, true,
       HaltKind::ResumeRefused,
       {"本题无法恢复:match_not_found(对局已不存在)", "练习已中断", "服务端拒绝恢复", {HaltWay::Home}}},
      {"gave up", {{"stall_upgrade", true}}, true, HaltKind::GaveUp,
       {"连接中断,重连未成功(连接超时)", "连接已中断", "连接已断开", {HaltWay::Reconnect, HaltWay::Home}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_faults();
    app.page = app::shell::Page::of(app::shell::PageKind::Drills);
    if (c.after_question) {
      app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
      ASSERT_TRUE(until_question());
      faults(c.faults);
      drop_connections();
    } else {
      faults(c.faults);
      app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
    }
    ASSERT_TRUE(until_halt());
    EXPECT_EQ(app.halt->kind, c.kind);
    EXPECT_TRUE(app::practice::drill_question_halted(app));
    EXPECT_EQ(shown(), c.shown);
    if (!c.after_question) {
      EXPECT_EQ(app::practice::drill_felt_note(app), std::optional<std::string_view>(c.shown.entry));
    }
    clear_faults();
    if (c.kind == HaltKind::GaveUp) {
      app::practice::take_halt_way(app, HaltWay::Reconnect);
      // The service offers the question again once it has taken the drill up.
      bool offered = false;
      ASSERT_TRUE(poll([&] {
        drain();
        offered = offered || (app.conn_state == proto::ConnState::Resumed && turn_queued());
        release();
        return offered && app.paced.empty();
      }));
      app::practice::DrillState copy = *app.drill;
      app::practice::answer_drill(app, copy, {proto::TableAction::fold(), "弃牌"});
      app.drill = copy;
      EXPECT_TRUE(poll([&] {
        drain();
        return app.drill->graded;
      }));
    }
    app::practice::take_halt_way(app, HaltWay::Home);
    app::practice::stop_session(app);
    app.drill.reset();
  }
}

// While a drill's connection is down or being made again (by the session
// itself, or by "重新连接" while the service is still away), its question
// takes no answer and says so. Once the service has taken the drill up again
// and offers the turn, the question is answerable; when the service's clock
// acts, the grade names the clock's action: the service received no answer.
TEST_F(SessionHaltE2e, ADrillTakesNoAnswerWhileItsConnectionIsMadeAgain) {
  session_options.timing.connect_timeout = 600ms;
  struct Case {
    const char* what;
    bool halt_first;  // the session gives up, and "重新连接" is pressed while the service is still away
  };
  const Case cases[] = {{"made again by the session", false}, {"重新连接", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_faults();
    app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
    ASSERT_TRUE(until_question());
    advance(3s);  // dealt: the answer bar is up
    const proto::LegalSet offer = *app.drill->legal;
    const uint64_t to_call = offer.call_amt.value_or(0);
    const std::string clock_word = to_call > 0 ? "弃牌" : "过牌";
    // A click on the answer bar as the drill table makes it.
    auto click = [&] {
      app::practice::DrillState copy = *app.drill;
      app::practice::answer_drill(app, copy, app::practice::drill_call_answer(to_call));
      app.drill = copy;
    };
    auto card = [&] {
      return app::practice::question_card_view(*app.drill, app::practice::drill_elapsed_ms(*app.drill, app.now()),
                                               app::practice::drill_awaits_connection(app));
    };
    ASSERT_EQ(card(), app::practice::QuestionCardView::Answer);

    faults({{"stall_upgrade", true}});
    drop_connections();
    if (c.halt_first) {
      ASSERT_TRUE(until_halt());
      app::practice::take_halt_way(app, HaltWay::Reconnect);
    } else {
      ASSERT_TRUE(poll([&] {
        drain();
        return app.conn_state == proto::ConnState::Reconnecting || app.conn_state == proto::ConnState::Connecting;
      }));
    }
    // Not live: no answer offered, and a click is neither kept nor sent.
    EXPECT_FALSE(app.drill->legal);
    EXPECT_EQ(card(), app::practice::QuestionCardView::Reconnecting);
    click();
    EXPECT_FALSE(app.drill->answer);
    if (c.halt_first) {
      // The new connection gives up as well; the service is back for the next.
      ASSERT_TRUE(until_halt());
      clear_faults();
      app::practice::take_halt_way(app, HaltWay::Reconnect);
    } else {
      clear_faults();
    }
    // The service offers the question again after the resume: answerable again.
    ASSERT_TRUE(poll([&] {
      drain();
      release();
      advance(100ms);
      return app.conn_state == proto::ConnState::Resumed && app.drill->legal.has_value();
    }, 20000ms));
    EXPECT_EQ(card(), app::practice::QuestionCardView::Answer);
    EXPECT_FALSE(app.drill->answer);

    // The service's clock acts for the player.
    std::string match_id;
    const json held = state();  // held: a loop over a member of a temporary reads freed memory
    for (const auto& m : held["matches"])
      if (m.value("drill", false) && m.value("turn_open", false)) match_id = m.value("match_id", "");
    ASSERT_FALSE(match_id.empty()) << held.dump();
    ASSERT_TRUE(standin.control("ws/timeout", {{"match_id", match_id}}).value("ok", false));
    ASSERT_TRUE(poll([&] {
      drain();
      return app.drill->graded;
    }));
    EXPECT_EQ(card(), app::practice::QuestionCardView::Feedback);
    const std::string line = app::practice::table_answer_line(*app.drill);
    EXPECT_EQ(line.rfind("超时自动" + clock_word, 0), 0u) << line;
    EXPECT_EQ(frames_of_type("action"), 0u);  // no answer ever reached the service
    app::practice::stop_session(app);
    app.drill.reset();
    standin.control("log/clear", json::object());
  }
}

// An answer clicked just as the connection dropped (the session has seen the
// drop, the frame not yet) waits in the session and never reaches the
// service. The service's clock acts meanwhile; once the drill is taken up
// again, its grade is the clock's, not the lost answer's.
TEST_F(SessionHaltE2e, AnAnswerThatNeverReachedTheServiceIsNoAnswer) {
  session_options.timing.connect_timeout = 600ms;
  app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
  ASSERT_TRUE(until_question());
  advance(3s);
  const uint64_t to_call = app.drill->legal->call_amt.value_or(0);

  faults({{"stall_upgrade", true}});
  drop_connections();
  std::vector<SessionEvent> unseen;
  ASSERT_TRUE(poll([&] {
    while (auto ev = app.session->events.try_recv()) unseen.push_back(std::move(*ev));
    return std::any_of(unseen.begin(), unseen.end(), [](const SessionEvent& ev) {
      const auto* st = std::get_if<SessionEvent::Status>(&ev.data);
      return st && st->state == proto::ConnState::Reconnecting;
    });
  }));
  ASSERT_TRUE(app::practice::connection_live(app));  // as far as the frame knows
  app::practice::DrillState copy = *app.drill;
  app::practice::answer_drill(app, copy, app::practice::drill_call_answer(to_call));
  app.drill = copy;
  ASSERT_TRUE(app.drill->answer);

  std::string match_id;
  const json held = state();  // held: the loop walks a member of it
  for (const auto& m : held["matches"])
    if (m.value("drill", false) && m.value("turn_open", false)) match_id = m.value("match_id", "");
  ASSERT_FALSE(match_id.empty()) << held.dump();
  ASSERT_TRUE(standin.control("ws/timeout", {{"match_id", match_id}}).value("ok", false));

  for (auto& ev : unseen) app::practice::apply_session_event(app, std::move(ev));
  clear_faults();
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    advance(100ms);
    return app.drill->graded;
  }, 20000ms));
  const std::string line = app::practice::table_answer_line(*app.drill);
  EXPECT_EQ(line.rfind("超时自动", 0), 0u) << line;
  EXPECT_EQ(frames_of_type("action"), 0u);
}

// The player's answer is written on a connection that dies right after: its
// frame never reaches the service, the connection drops, the service refuses
// connections for a while and its clock (2 s here) acts for the player
// meanwhile. The session was not told of any failed write, so nothing is
// voided; after the resume, which it makes by itself, the replay carries the
// service's own action for the player's seat.
class LostAnswer : public SessionHaltE2e {
 protected:
  void SetUp() override {
    SessionHaltE2e::SetUp();
    session_options.timing.retry_delay = 900ms;  // six attempts outlast the refusal
    ASSERT_EQ(standin.control("config", {{"action_timeout_ms", 2000}}), json({{"ok", true}}));
  }
  void lose_as_the_connection_dies(const std::function<void()>& click) {
    faults({{"drop_on_type", "action"}});
    click();
    ASSERT_TRUE(poll([&] { return logged("ws_eaten"); }));
    drop_connections();
    ASSERT_EQ(standin.control("refuse", {{"ms", 3000}}), json({{"ok", true}}));
  }
};

// A drill's "跟注" lost so: the card reads as the clock's fold, not as the call.
TEST_F(LostAnswer, ADrillCallLostAsTheConnectionDiesReadsAsTheClocksFold) {
  uint64_t to_call = 0;
  for (int tries = 0; tries < 20 && to_call == 0; ++tries) {
    app::practice::stop_session(app);
    app::practice::start_drill_session(app, "river", std::nullopt, std::nullopt);
    ASSERT_TRUE(until_question());
    to_call = app.drill->legal->call_amt.value_or(0);
  }
  ASSERT_GT(to_call, 0u) << "no river question with a bet to call";
  advance(3s);  // dealt: the answer bar is up
  const app::practice::DrillAnswer call = app::practice::drill_call_answer(to_call);
  ASSERT_EQ(call.text.rfind("跟注 ", 0), 0u);
  lose_as_the_connection_dies([&] {
    app::practice::DrillState copy = *app.drill;
    app::practice::answer_drill(app, copy, call);
    app.drill = copy;
  });
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    advance(100ms);
    return app.conn_state == proto::ConnState::Resumed && app.drill->graded;
  }, 20000ms));
  const std::string line = app::practice::table_answer_line(*app.drill);
  EXPECT_EQ(line.rfind("超时自动弃牌", 0), 0u) << line;
  EXPECT_EQ(line.find("你选择了"), std::string::npos) << line;
  EXPECT_FALSE(app.halt);
  EXPECT_EQ(frames_of_type("action"), 1u);  // the one eaten
}

// At the table: the call's record takes the clock's fold, marked as the
// clock's, and the fold's grade, sent again after the resume, is that
// record's, once.
TEST_F(LostAnswer, ATableCallLostAsTheConnectionDiesIsRecordedAsTheClocksFold) {
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_facing_turn());
  const std::vector<game::DecisionRec> before = app.table.decisions;
  const uint32_t hand = app.table.hand_no;
  lose_as_the_connection_dies([&] { answer(); });
  ASSERT_TRUE(poll([&] {
    drain();
    release();
    advance(100ms);
    return app.conn_state == proto::ConnState::Resumed && app.table.hand_no == hand && app.table.seats[0].folded;
  }, 20000ms));
  EXPECT_FALSE(app.halt);
  ASSERT_EQ(app.table.decisions.size(), before.size() + 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), app.table.decisions.begin()));
  EXPECT_EQ(app.table.decisions.back().act_text, "弃牌");
  EXPECT_TRUE(app.table.decisions.back().is_auto);
  const json grades = standin.control("ws/grades", {{"match_id", app.table.match_id}}).value("grades", json::array());
  ASSERT_FALSE(grades.empty());
  ASSERT_TRUE(grades.back().value("auto", false));
  EXPECT_EQ(app.table.decisions.back().verdict,
            static_cast<char32_t>(game::verdict_letter(grades.back().value("verdict", ""),
                                                       static_cast<float>(grades.back().value("confidence", 1.0)))));
  EXPECT_EQ(app.table.decisions.back().ev, grades.back().value("ev_loss_bb", 0.0));
}

// The table's turn marker and its entry's "轮到你行动" go with a turn withdrawn
// at a drop, for as long as the connection is being made again; the turn
// offered after the resume brings them back.
TEST_F(SessionHaltE2e, TheTurnMarkerGoesWithItsWithdrawnTurn) {
  session_options.timing.connect_timeout = 1000ms;
  app::practice::start_table_game(app, 6);
  ASSERT_TRUE(until_turn());
  ASSERT_EQ(app.table.to_act, 0);
  ASSERT_EQ(shown().entry, "轮到你行动");
  EXPECT_FALSE(app::practice::table_awaits_connection(app));
  faults({{"stall_upgrade", true}});
  drop_connections();
  ASSERT_TRUE(poll([&] {
    drain();
    return app.conn_state == proto::ConnState::Connecting;  // after the drop, an attempt under way
  }));
  EXPECT_FALSE(app.table.legal);
  EXPECT_NE(app.table.to_act, 0);
  EXPECT_NE(shown().entry, "轮到你行动");
  EXPECT_TRUE(app::practice::table_awaits_connection(app)) << "the table says it is reconnecting";
  clear_faults();
  ASSERT_TRUE(until_turn());
  EXPECT_EQ(app.conn_state, proto::ConnState::Resumed);
  EXPECT_EQ(app.table.to_act, 0);
  EXPECT_EQ(shown().entry, "轮到你行动");
  EXPECT_FALSE(app::practice::table_awaits_connection(app));
}

// A session held after the service refused to take it up again: the training
// centre names it as halted and its start buttons lead back to it; once the
// player has left it (the summary, "退出对局", the training centre), no start
// is named as failed.
TEST_F(SessionHaltE2e, AHaltedSessionIsNamedAsSuchAndLeavesNoFailedStart) {
  struct Case {
    const char* what;
    bool drill;
    bool expire;  // the service forgets the match, else it refuses the resume
    std::function<void()> leave;
    const char* text;
    const char* note;
  };
  const Case cases[] = {
      {"a match, by its summary", false, false, [this] { app::practice::take_halt_way(app, HaltWay::Summary); },
       "回到中断的对局", "对局已中断"},
      {"a match forgotten, by 退出对局", false, true,
       [this] {
         app::practice::request_end_practice(app);
         ASSERT_TRUE(app.dialog);  // "结束并看小结"
         app::shell::confirm_end_practice(app);
       },
       "回到中断的对局", "对局已中断"},
      {"a drill, by the training centre", true, false, [this] { app::practice::take_halt_way(app, HaltWay::Home); },
       "回到中断的专项训练", "练习已中断"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_faults();
    standin.control("log/clear", json::object());
    if (c.drill) {
      app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
      ASSERT_TRUE(until_question());
    } else {
      app::practice::start_table_game(app, 6);
      ASSERT_TRUE(until_turn());
    }
    if (c.expire) {
      ASSERT_TRUE(standin.control("ws/expire", {{"match_id", app.table.match_id}}).value("ok", false));
    } else {
      faults({{"resume_error", {{"code", "match_not_found"}, {"detail", "对局已不存在"}}}});
    }
    drop_connections();
    ASSERT_TRUE(until_halt());
    EXPECT_EQ(app.halt->kind, HaltKind::ResumeRefused);

    app::shell::choose_nav_target(app, app::shell::Page::home());
    const app::practice::FallbackButton b = app::practice::fallback_button(app);
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.note, c.note);
    EXPECT_EQ(app::practice::halted_session_button(app), std::optional<std::string_view>(c.text));
    // Each start button leads back to the halted session and starts nothing.
    app::practice::start_or_return_to_table(app);
    EXPECT_EQ(app.page, app::shell::Page::of(app::shell::PageKind::Table));
    app::shell::choose_nav_target(app, app::shell::Page::home());
    app::practice::start_home_drill(app, "river");
    EXPECT_EQ(app.page, app::shell::Page::of(app::shell::PageKind::Table));
    EXPECT_TRUE(app.halt);
    EXPECT_EQ(frames_of_type("start_match") + frames_of_type("start_drill"), 1u);

    c.leave();
    EXPECT_FALSE(app.session);
    app::shell::choose_nav_target(app, app::shell::Page::home());
    EXPECT_EQ(app::practice::last_start_error_line(app), std::nullopt);
    EXPECT_EQ(app::practice::halted_session_button(app), std::nullopt);
  }
}

// A slow service keeps the waiting texts: nothing is given up on.
TEST_F(SessionHaltE2e, ASlowQuestionStillWaits) {
  faults({{"frame_delay_ms", 1500}});
  app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
  ASSERT_TRUE(poll([&] {
    drain();
    return app.conn_state == proto::ConnState::Connected;
  }));
  EXPECT_EQ(shown().line, "服务端排题中…");
  EXPECT_EQ(shown().entry, "服务端排题中…");
  ASSERT_TRUE(until_question());
  EXPECT_FALSE(app.halt);
}

}  // namespace

// After a drill or a match, each page that shows what play changes (training
// centre, insights, progress) holds what the service says now, by the time
// its requests have come back, and asks for nothing more over many frames.
class FiguresAfterPlay : public LivePlay {
 protected:
  using Page = app::shell::Page;
  using PageKind = app::shell::PageKind;

  static void page_requests(app::AppState& a, PageKind kind) {
    switch (kind) {
      case PageKind::Home:
        app::shell::home_page_requests(a);
        break;
      case PageKind::Insights:
        app::shell::insights_page_requests(a);
        break;
      case PageKind::Progress:
        app::shell::progress_page_requests(a);
        break;
      default:
        break;
    }
  }

  // One frame: replies and session events applied, the page's requests, 50 ms on.
  void frame() {
    while (auto r = app.reply_rx.try_recv()) {
      if (seen_reply) seen_reply(*r);
      app::shell::apply_api_reply(app, std::move(*r));
    }
    drain();
    release();
    if (app.page.is(PageKind::Home) || app.page.is(PageKind::Insights) || app.page.is(PageKind::Progress))
      page_requests(app, app.page.kind);
    advance(50ms);
    std::this_thread::sleep_for(1ms);
  }
  bool frames_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = 20000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > until) return false;
      frame();
    }
    return true;
  }
  // Opens the page from the navigation and draws it until nothing is pending.
  void open(PageKind kind) {
    app::shell::choose_nav_target(app, Page::of(kind));
    ASSERT_TRUE(frames_until([&] { return app.in_flight.empty(); })) << "replies still pending";
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_TRUE(frames_until([&] { return app.in_flight.empty(); }));
  }

  json service(const std::string& path) const {
    const e2e::HttpResult r = standin.request("GET", path, {}, {{"Authorization", "Bearer " + app.config.token->token}});
    return json::parse(r.body, nullptr, false);
  }
  size_t requests_of(const json& log, const std::string& path) const {
    size_t n = 0;
    for (const auto& e : log["entries"]) n += e.value("kind", "") == "http" && e.value("target", "") == path;
    return n;
  }
  static std::vector<api::StreetEvRow> heat_rows(const json& reply) {
    std::vector<api::StreetEvRow> rows;
    const json cells = reply.is_object() ? reply.value("cells", json::array()) : json::array();
    for (const auto& cell : cells)
      if (std::optional<api::StreetEvRow> row = api::read_street_ev_row(cell)) rows.push_back(*row);
    return rows;
  }

  // What each page shows of what play changes, against the service's replies now.
  void expect_current(PageKind kind, const std::string& when) {
    SCOPED_TRACE(when);
    if (kind == PageKind::Home) {
      EXPECT_EQ(app.today, api::parse_today_reply(service("/api/v1/today")).value()) << "today's prescription";
      EXPECT_EQ(app.diagnosis_json, service("/api/v1/diagnosis")) << "diagnosis";
      EXPECT_EQ(app.overview_json, service("/api/v1/stats/overview")) << "overview";
      // Asked for, as the overview, once the profile is held.
      if (app.me) {
        EXPECT_EQ(app.rating_json, service("/api/v1/rating")) << "the badge's rating";
      }
      return;
    }
    const json rating = service("/api/v1/rating");
    EXPECT_EQ(app.rating_json, rating) << "raw rating";
    EXPECT_EQ(app.rating_history, api::parse_rating_history(service("/api/v1/rating/history")).value()) << "history";
    EXPECT_EQ(app.weekly, api::parse_weekly_report(service("/api/v1/progress/weekly")).value()) << "weekly report";
    if (kind == PageKind::Insights) {
      EXPECT_EQ(app.leak_map, api::parse_leak_map(service("/api/v1/leak_map")).value()) << "leak map";
      EXPECT_EQ(app.overview_json, service("/api/v1/stats/overview")) << "decision totals";
      EXPECT_EQ(app.heatmap_rows, heat_rows(service("/api/v1/heatmap"))) << "heat rows";
      EXPECT_EQ(app.leak_trend_json, service("/api/v1/leak_trend?days=14")) << "leak trend";
      EXPECT_EQ(app.preflop_stats_json, service("/api/v1/preflop_stats")) << "preflop statistics";
    } else {
      EXPECT_EQ(app.config.last_rating_seen, rating["rating"].get<double>()) << "the benchmark line's rating";
    }
  }

  // Each page, straight from the navigation: current figures, then no
  // request over 200 frames (10 s on the application's clock).
  void check_pages(const std::string& when) {
    const std::pair<PageKind, const char*> pages[] = {
        {PageKind::Home, "训练中心"}, {PageKind::Insights, "数据洞察"}, {PageKind::Progress, "段位·进步"}};
    for (const auto& [kind, name] : pages) {
      app::shell::choose_nav_target(app, Page::of(PageKind::Charts));
      open(kind);
      expect_current(kind, when + ", " + name);
      const uint64_t from = standin.log()["next"].get<uint64_t>();
      for (int i = 0; i < 200; ++i) frame();
      size_t asked = 0;
      const json since = standin.log(from);  // held: a loop over a member of a temporary reads freed memory
      for (const auto& e : since["entries"]) asked += e.value("kind", "") == "http";
      EXPECT_EQ(asked, 0u) << when << ": requests while nothing changed";
    }
  }

  // Sees each REST reply before it is applied, when set.
  std::function<void(const api::ApiReply&)> seen_reply;

  // One drill question answered (check, else call), graded, and the drill ended.
  void play_drill() {
    app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
    ASSERT_TRUE(frames_until([&] { return app.drill && app.drill->legal; })) << "no question";
    app::practice::DrillState copy = *app.drill;
    const proto::LegalSet legal = *copy.legal;
    app::practice::submit_drill_answer(app, copy,
                                       legal.can_check ? proto::TableAction::check() : proto::TableAction::call());
    *app.drill = copy;
    ASSERT_TRUE(frames_until([&] { return app.drill && app.drill->graded; })) << "no grade";
    app.drill->end_requested = true;
    app::practice::handle_drill_requests(app);
    ASSERT_FALSE(app.drill);
  }

  // A heads-up match played (check or call) until `decisions` are graded, then finished.
  void play_match(size_t decisions) {
    app::practice::start_table_game(app, 2);
    auto graded = [&] {
      size_t n = 0;
      for (const auto& d : app.table.decisions) n += d.verdict.has_value();
      return n;
    };
    ASSERT_TRUE(frames_until(
        [&] {
          if (app.table.legal) {
            const proto::LegalSet legal = *app.table.legal;
            app::practice::take_table_decision(
                app, legal, legal.can_check ? game::DecisionKind::Check : game::DecisionKind::Call);
          } else if (app.table.hand_result && !app.table.hand_result->session_over) {
            app::practice::continue_after_hand(app);
          }
          return graded() >= decisions;
        },
        60000ms))
        << "the match did not reach " << decisions << " graded decisions";
    app::practice::finish_session(app);
  }

};

// A grade that lands while a page stays shown: the clock acting for the
// player in a match on 数据洞察, a drill question's timer on 训练中心. The
// page asks once for each card the grade made old, and each then reads what
// the service says.
TEST_F(FiguresAfterPlay, AGradeWhileAPageStaysShownBringsEachCardUpToDate) {
  struct Card {
    const char* name;
    api::ApiOp op;
  };
  const Card insights_cards[] = {{"decision totals", api::ApiOp::Overview},
                                 {"heat rows", api::ApiOp::Heatmap},
                                 {"leak trend", api::ApiOp::LeakTrend},
                                 {"preflop statistics", api::ApiOp::PreflopStats}};
  const Card home_cards[] = {{"recent decisions", api::ApiOp::Overview}};
  // Waits for the grade and its requests, then 200 frames more; each card's
  // request was sent once.
  auto expect_asked_once = [&](uint64_t from, std::span<const Card> cards, const std::function<bool()>& graded) {
    ASSERT_TRUE(frames_until(graded)) << "no grade";
    ASSERT_TRUE(frames_until([&] { return app.in_flight.empty(); })) << "replies still pending";
    for (int i = 0; i < 200; ++i) frame();
    const json since = standin.log(from);
    for (const Card& c : cards)
      EXPECT_EQ(requests_of(since, std::string(api::api_op_spec(c.op).path)), 1u) << c.name;
  };

  // The profile, as at start: the pages ask for their cards once it is held.
  app::shell::refresh_profile(app);
  ASSERT_TRUE(frames_until([&] { return app.me && app.in_flight.empty(); })) << "no profile";

  // The match: four decisions of the player graded, then a turn facing a bet
  // left to the clock with 数据洞察 shown.
  app::practice::start_table_game(app, 2);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(until_turn());
    answer();
  }
  ASSERT_TRUE(until_facing_turn());
  ASSERT_TRUE(poll([&] {
    drain();
    return std::all_of(app.table.decisions.begin(), app.table.decisions.end(),
                       [](const game::DecisionRec& d) { return d.verdict.has_value(); });
  })) << "grades of the answered turns";
  open(PageKind::Insights);
  expect_current(PageKind::Insights, "before the clock acts");
  const size_t records = app.table.decisions.size();
  uint64_t from = standin.log()["next"].get<uint64_t>();
  ASSERT_TRUE(timed_out());
  expect_asked_once(from, insights_cards, [&] { return graded_from(records).has_value(); });
  expect_current(PageKind::Insights, "after the clock acted in the match");
  app::practice::finish_session(app);

  // The drill: its question left to the timer with 训练中心 shown.
  app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
  ASSERT_TRUE(frames_until([&] { return app.drill && app.drill->legal; })) << "no question";
  open(PageKind::Home);
  expect_current(PageKind::Home, "before the drill's timer");
  std::string drill_id;
  const json now = state();  // held: the loop walks a member of it
  for (const auto& m : now["matches"])
    if (m.value("drill", false) && m.value("turn_open", false)) drill_id = m.value("match_id", "");
  ASSERT_FALSE(drill_id.empty()) << now.dump();
  from = standin.log()["next"].get<uint64_t>();
  ASSERT_TRUE(standin.control("ws/timeout", {{"match_id", drill_id}}).value("ok", false));
  expect_asked_once(from, home_cards, [&] { return app.drill && app.drill->graded; });
  expect_current(PageKind::Home, "after the drill's timer");
}

TEST_F(FiguresAfterPlay, EveryPageShowsWhatTheServiceSaysAfterDrillsAndAMatch) {
  check_pages("before play");
  for (int i = 0; i < 2; ++i) play_drill();
  check_pages("after two drills");
  play_match(3);
  check_pages("after a match");
  play_drill();
  check_pages("after a drill following the match");
}

// The badges of 训练中心 and 数据洞察 and the medallion on 段位·进步 name the
// service's tier only once its rating is active, whatever level the player
// chose: a new guest's rating calibrates, and the three pages show the
// chosen level's label saying so; play makes it active; a restart keeps it.
// 训练中心 is opened first each time: it asks for the rating itself.
TEST_F(FiguresAfterPlay, TheBadgesAndTheMedallionNameTheServicesTierOnlyOnceActive) {
  app.config.level = "new";
  ASSERT_FALSE(app.rating_json);
  EXPECT_EQ(app::insights::shown_tier(app).badge, "青铜 III");
  EXPECT_EQ(app::insights::shown_tier(app).caption, "青铜 III · 初始评级");
  app::shell::refresh_profile(app);
  ASSERT_TRUE(frames_until([&] { return app.me && app.in_flight.empty(); })) << "no profile";
  auto expect_pages = [&](const std::string& badge, const std::string& caption, const std::string& when) {
    SCOPED_TRACE(when);
    for (const PageKind kind : {PageKind::Home, PageKind::Insights, PageKind::Progress}) {
      open(kind);
      SCOPED_TRACE(static_cast<int>(kind));
      EXPECT_EQ(app.rating_json, service("/api/v1/rating"));
      const app::insights::ShownTier shown = app::insights::shown_tier(app);
      EXPECT_EQ(shown.badge, badge);
      EXPECT_EQ(app::insights::medallion_caption(app, app::insights::rating_card_source(app)), caption);
    }
  };

  const json fresh = service("/api/v1/rating");
  ASSERT_EQ(fresh["status"].value("kind", ""), "calibrating") << fresh.dump();
  ASSERT_FALSE(fresh["status"].value("dan", "").empty()) << "the service names a tier while it calibrates";
  expect_pages("青铜 III", "青铜 III · 评级校准中", "a new guest");

  app::shell::choose_nav_target(app, Page::of(PageKind::Charts));
  play_match(24);
  const json rating = service("/api/v1/rating");
  ASSERT_EQ(rating["status"].value("kind", ""), "active") << rating.dump();
  const std::string tier = rating["status"].value("dan", "");
  ASSERT_FALSE(tier.empty()) << rating.dump();
  ASSERT_NE(tier, "青铜") << "the service's tier reads as the provisional one";
  expect_pages(tier, tier + " · 服务端评级", "after play");

  // The program starts again on 训练中心 with the stored login.
  app::practice::stop_session(app);
  const config::Config settings = app.config;
  app = app::make_app_state(settings, false, nullptr, app_clock());
  ASSERT_TRUE(app.page.is(PageKind::Home));
  app::shell::refresh_profile(app);
  ASSERT_TRUE(frames_until([&] { return app.me && app.rating_json && app.in_flight.empty(); }))
      << "训练中心 asked for no rating";
  EXPECT_EQ(app::insights::shown_tier(app).badge, tier);
  expect_pages(tier, tier + " · 服务端评级", "after a restart");
}

// 数据洞察 from the service's replies: before play the improvement curve has
// no point (days without decisions are none); after a match its one point is
// the named bucket's mean for the day, as the leak map's cells of that
// bucket give it, and every heat row with fewer than 30 samples is marked
// and drawn grey.
TEST_F(FiguresAfterPlay, InsightsCurvesTheNamedBucketAndMarksThinRows) {
  app::shell::refresh_profile(app);
  ASSERT_TRUE(frames_until([&] { return app.me && app.in_flight.empty(); })) << "no profile";
  open(PageKind::Insights);
  ASSERT_TRUE(app.leak_trend_json);
  EXPECT_TRUE(app::insights::read_leak_trend(app.leak_trend_json)->points.empty()) << app.leak_trend_json->dump();

  play_match(24);
  open(PageKind::Insights);
  expect_current(PageKind::Insights, "after a match");
  const json trend = *app.leak_trend_json;
  const json bucket = trend.value("bucket", json());
  ASSERT_TRUE(bucket.is_object()) << trend.dump();
  const std::vector<app::insights::TrendPoint> points = app::insights::read_leak_trend(trend)->points;
  ASSERT_EQ(points.size(), 1u) << "one day of play: " << trend.dump();
  uint64_t day_n = 0;
  for (const auto& item : trend["series"]) day_n += item.value("n", uint64_t{0});

  ASSERT_TRUE(app.leak_map);
  const std::string position = bucket.value("position", "");
  const std::string place = position.empty() ? std::string("未知位置") : position;
  uint64_t n = 0;
  double loss = 0.0;
  for (const api::LeakCell& cell : app.leak_map->cells) {
    const std::string scenario = cell.scenario.value_or("");
    if (cell.street != bucket.value("street", "") || cell.attribution != bucket.value("attribution", "") ||
        (scenario != place + " 面对下注" && scenario != place + " 无人下注"))
      continue;
    n += cell.n.value_or(0);
    loss += static_cast<double>(cell.n.value_or(0)) * cell.ev_loss_bb100.value_or(0.0) / 100.0;
  }
  ASSERT_GT(n, 0u) << "the bucket is in the leak map";
  EXPECT_EQ(day_n, n) << "the day's decisions are the bucket's";
  EXPECT_NEAR(points[0].avg_ev_loss_bb, loss / static_cast<double>(n), 0.01) << "the bucket's mean";

  ASSERT_TRUE(app.heatmap_rows);
  bool thin = false;
  for (const api::StreetEvRow& row : *app.heatmap_rows) {
    SCOPED_TRACE(row.street);
    EXPECT_EQ(row.greyed_out, row.samples < 30) << row.samples;
    thin = thin || (row.samples >= 5 && row.samples < 30);
    if (row.samples < 30) {
      EXPECT_NE(app::insights::heat_cell(row).fill, app::insights::loss_heat_colour(row.avg_ev_loss_bb));
    }
  }
  EXPECT_TRUE(thin) << "a row with 5 to 29 samples";
}

// Another player's login while the pages hold the old player's figures: every
// token expired, as a restart of the local service leaves them, and "↻ 刷新"
// on the rating card renews the guest login as a new player. The pages then
// hold only the new player's figures, the old login's overview that comes
// late is dropped, and the new rating is not measured against the old one.
TEST_F(FiguresAfterPlay, AnotherPlayersLoginShowsOnlyTheNewPlayersFigures) {
  app::shell::refresh_profile(app);
  ASSERT_TRUE(frames_until([&] { return app.me && app.in_flight.empty(); })) << "no profile";
  const std::string old_player = app.me->user_id;
  play_match(8);
  open(PageKind::Progress);
  open(PageKind::Insights);
  ASSERT_TRUE(app.overview_json && app.rating_json && app.heatmap_rows && app.leak_trend_json &&
              app.preflop_stats_json && app.rating_history && app.weekly);
  const json old_overview = *app.overview_json;
  const double old_rating = (*app.rating_json)["rating"].get<double>();
  ASSERT_GE(std::fabs(old_rating - 1500.0), 1.0) << "play left the old player's rating where a new one starts";
  ASSERT_EQ(app.config.last_rating_seen, old_rating);

  // The old login asks for the overview; the service answers it at once but
  // holds the answer back for 3 s.
  const std::string overview_path(api::api_op_spec(api::ApiOp::Overview).path);
  ASSERT_TRUE(
      standin.control("http/rules", {{"path", overview_path}, {"delay_ms", 3000}, {"times", 1}}).is_object());
  const uint64_t from = standin.log()["next"].get<uint64_t>();
  app::shell::send_at_once(app.pacing, api::ApiOp::Overview);
  app::shell::refresh_overview(app);
  ASSERT_TRUE(poll([&] {
    const json since = standin.log(from);
    return requests_of(since, overview_path) == 1;
  }));

  ASSERT_TRUE(standin.control("tokens/expire", {{"all", true}}).is_object());
  app.toasts.clear();
  app::shell::refresh_insights_rating_card(app);
  bool late_overview = false;
  seen_reply = [&](const api::ApiReply& r) {
    late_overview = late_overview || (r.op == api::ApiOp::Overview && r.json() && *r.json() == old_overview);
  };
  ASSERT_TRUE(frames_until(
      [&] { return late_overview && app.me && app.me->user_id != old_player && app.in_flight.empty(); }, 30000ms))
      << "no new player, or the old login's overview never came";
  seen_reply = nullptr;
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_TRUE(frames_until([&] { return app.in_flight.empty(); }));

  expect_current(PageKind::Insights, "the new player on 数据洞察");
  EXPECT_NE(app.overview_json, old_overview);
  EXPECT_NE((*app.rating_json)["rating"].get<double>(), old_rating);
  for (const auto& t : app.toasts) EXPECT_FALSE(t.text.starts_with("段位分")) << t.text;
  EXPECT_FALSE(app.rating_flash);
  open(PageKind::Progress);
  expect_current(PageKind::Progress, "the new player on 段位·进步");
}
