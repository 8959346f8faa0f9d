#pragma once
// A frame-loop harness for session tests: a hand-driven clock, a session
// spawner that records what was started and keeps the far ends of both
// channels, and a private settings folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "api/workers.h"
#include "app/app_state.h"
#include "app/practice/paced_queue.h"
#include "app/practice/session_control.h"
#include "proto/game_event.h"
#include "proto/messages.h"
#include "session/session.h"
#include "util/channel.h"

namespace app::testing {

using namespace std::chrono_literals;
using proto::SessionEvent;
using session::SessionCommand;

// One started session as the spawner saw it.
struct SpawnedSession {
  std::string url;
  session::SessionStart start;
  std::optional<std::string> token;
  util::Receiver<SessionCommand> commands;  // what the app sent
  util::Sender<SessionEvent> events;        // what the "service" reports
};

class SessionHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() /
            ("vm-session-test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base_);
    if (const char* old = std::getenv("VELMOR_CONFIG_DIR")) old_config_dir_ = old;
    ::setenv("VELMOR_CONFIG_DIR", base_.c_str(), 1);

    saved_spawner_ = practice::session_spawner();
    practice::session_spawner() = [this](std::string url, session::SessionStart start, std::optional<std::string> token) {
      auto [cmd_tx, cmd_rx] = util::make_channel<SessionCommand>();
      auto [ev_tx, ev_rx] = util::make_channel<SessionEvent>();
      spawned.push_back(SpawnedSession{std::move(url), std::move(start), std::move(token), std::move(cmd_rx),
                                       std::move(ev_tx)});
      return std::make_pair(std::move(cmd_tx), std::move(ev_rx));
    };

    // Sessions start only with a login; the REST requests it allows are
    // recorded, never sent.
    api::testing::set_start_hook([this](api::ApiOp op) {
      requested.push_back(op);
      return true;
    });
    now_ = std::make_shared<Instant>(Instant{} + 1000s);
    auto now = now_;
    config::Config cfg;
    cfg.law_confirmed = true;
    cfg.token = config::TokenSave{"tok-0", "guest", "pseudo-0", std::nullopt};
    app = make_app_state(std::move(cfg), false, nullptr, [now] { return *now; });
  }

  void TearDown() override {
    api::testing::set_start_hook(nullptr);
    practice::session_spawner() = saved_spawner_;
    if (old_config_dir_) {
      ::setenv("VELMOR_CONFIG_DIR", old_config_dir_->c_str(), 1);
    } else {
      ::unsetenv("VELMOR_CONFIG_DIR");
    }
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }

  Instant now() const { return *now_; }
  void advance(std::chrono::nanoseconds d) { *now_ += d; }
  std::filesystem::path sessions_folder() const { return base_ / "sessions"; }

  // Every command the app has sent to session `i` so far.
  std::vector<SessionCommand> commands_of(size_t i) {
    std::vector<SessionCommand> out;
    while (auto c = spawned.at(i).commands.try_recv()) out.push_back(std::move(*c));
    return out;
  }

  // Drains what the session reported and applies it (with an end of the
  // match that waited for it), then releases due entries, as the frame loop's
  // steps 3 and 5 do.
  void frame() {
    if (app.session) {
      std::vector<SessionEvent> batch;
      while (auto ev = app.session->events.try_recv()) batch.push_back(std::move(*ev));
      for (auto& ev : batch) practice::apply_session_event(app, std::move(ev));
    }
    practice::finish_when_due(app);
    practice::release_due_events(app, app.now());
  }

  // A new match of `seats` whose first hand offers the player `legal`,
  // released and shown at the table.
  void start_match_on_players_turn(uint8_t seats, const proto::LegalSet& legal);

  AppState app;
  std::vector<SpawnedSession> spawned;
  std::vector<api::ApiOp> requested;  // REST requests started

 private:
  std::filesystem::path base_;
  std::optional<std::string> old_config_dir_;
  practice::SessionSpawner saved_spawner_;
  std::shared_ptr<Instant> now_;
};

// Event builders.
inline SessionEvent game_event(proto::GameEvent e) { return SessionEvent{SessionEvent::Game{std::move(e), 0}}; }
inline SessionEvent hand_started(uint32_t hand_no, uint8_t button = 0) {
  return game_event(proto::GameEvent{proto::HandStarted{hand_no, button, {}}});
}
inline SessionEvent cards_dealt(uint32_t hand_no) { return game_event(proto::GameEvent{proto::CardsDealt{hand_no, {}}}); }
inline SessionEvent action_taken(uint32_t hand_no, uint8_t seat, proto::TableAction a, uint64_t pot_after) {
  proto::ActionTaken t;
  t.hand_no = hand_no;
  t.seat = seat;
  t.street = "preflop";
  t.action = a;
  t.pot_after = pot_after;
  return game_event(proto::GameEvent{t});
}
inline SessionEvent hand_ended(uint32_t hand_no, std::vector<proto::SeatAmount> awards = {}) {
  return game_event(proto::GameEvent{proto::HandEnded{hand_no, std::nullopt, std::move(awards)}});
}
inline SessionEvent your_turn(proto::LegalSet l) { return SessionEvent{SessionEvent::YourTurn{std::move(l)}}; }
inline SessionEvent feedback(std::string verdict, std::optional<double> ev, std::optional<float> conf) {
  return SessionEvent{SessionEvent::DecisionFeedback{std::move(verdict), ev, conf}};
}
inline SessionEvent server_error(std::string code, std::optional<std::string> detail = std::nullopt) {
  return SessionEvent{SessionEvent::ServerError{std::move(code), std::move(detail)}};
}
inline SessionEvent match_started(std::string id, bool drill = false) {
  return SessionEvent{SessionEvent::MatchStarted{std::move(id), drill, std::nullopt, std::nullopt}};
}

inline proto::LegalSet legal_set(bool can_check, std::optional<uint64_t> call_amt,
                                 std::optional<proto::BetRange> range = std::nullopt,
                                 std::optional<uint64_t> facing = std::nullopt) {
  proto::LegalSet l;
  l.can_fold = true;
  l.can_check = can_check;
  l.call_amt = call_amt;
  l.range = range;
  l.facing = facing;
  return l;
}

inline void SessionHarness::start_match_on_players_turn(uint8_t seats, const proto::LegalSet& legal) {
  practice::start_table_game(app, seats);
  spawned.back().events.send(hand_started(1));
  spawned.back().events.send(your_turn(legal));
  frame();
  advance(1s);
  frame();
}

}  // namespace app::testing
