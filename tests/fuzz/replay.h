#pragma once
// Recorded service frames played into the program's state as its frame loop
// plays them, for the session-frames fuzz target, for the saved sessions its
// seeds give the saved-session target, and for the check of those seeds.
//
// A recording is one frame per line (JSON lines), or, when its first byte is
// the record separator 0x1E, one frame per record whatever lines it spans
// (frames written with line breaks). A first frame "drill" or "drill STREET"
// starts a drill of that street (flop by default) instead of a match; a
// match has the seats its "match_started" frame names (6 when none does),
// as the program asks for the seats its match is then started with.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/practice/paced_queue.h"
#include "app/practice/session_control.h"
#include "game/saved_session.h"
#include "game/summary.h"
#include "proto/envelope.h"
#include "proto/messages.h"
#include "util/json.h"

namespace fuzz {

inline constexpr char kRecordSeparator = '\x1e';

struct Recording {
  std::optional<std::string> drill_street;  // none: a match
  uint8_t seats = 6;
  std::vector<std::string_view> frames;
};

// The seats of the first "match_started" frame naming 2 to 9.
inline std::optional<uint8_t> seats_named(const std::vector<std::string_view>& frames) {
  for (std::string_view frame : frames) {
    const std::optional<proto::Envelope> e = proto::read_envelope(frame);
    if (!e || e->t != "match_started") continue;
    const util::Json* table = util::get_member(e->payload, "table");
    const std::optional<uint64_t> seats = table ? util::get_u64(*table, "seats") : std::nullopt;
    if (seats && *seats >= 2 && *seats <= 9) return static_cast<uint8_t>(*seats);
  }
  return std::nullopt;
}

inline Recording split_recording(std::string_view input) {
  const bool records = !input.empty() && input.front() == kRecordSeparator;
  const char sep = records ? kRecordSeparator : '\n';
  if (records) input.remove_prefix(1);
  Recording r;
  for (size_t from = 0; from <= input.size();) {
    const size_t end = std::min(input.find(sep, from), input.size());
    r.frames.push_back(input.substr(from, end - from));
    from = end + 1;
  }
  if (!r.frames.empty()) {
    const std::string_view first = r.frames.front();
    if (first == "drill" || first.starts_with("drill ")) {
      r.drill_street = first == "drill" ? std::string("flop") : std::string(first.substr(6));
      r.frames.erase(r.frames.begin());
    }
  }
  r.seats = seats_named(r.frames).value_or(6);
  return r;
}

// Plays the frames into a new match (or the drill) through the
// session decoder, applying the events after each frame as the frame loop
// does; `after_frame` sees each frame and the state it left. Ends early when
// the session ends. Returns what a save of the match would write.
inline game::SavedSession replay_recording(
    const Recording& rec, const std::function<void(std::string_view, const app::AppState&)>& after_frame = {}) {
  // The far end of the session the state starts: the decoder sends into it.
  static util::Sender<proto::SessionEvent> service;
  app::practice::session_spawner() = [](std::string, session::SessionStart, std::optional<std::string>) {
    auto [cmd_tx, cmd_rx] = util::make_channel<session::SessionCommand>();
    auto [ev_tx, ev_rx] = util::make_channel<proto::SessionEvent>();
    service = std::move(ev_tx);
    return std::make_pair(std::move(cmd_tx), std::move(ev_rx));
  };
  config::Config cfg;
  cfg.law_confirmed = true;
  cfg.token = config::TokenSave{"tok-replay", "guest", "pseudo-replay", std::nullopt};  // sessions start only with a login
  app::AppState app = app::make_app_state(std::move(cfg), false, nullptr);
  if (rec.drill_street) {
    app::practice::start_drill_session(app, *rec.drill_street, std::nullopt, std::nullopt);
  } else {
    app::practice::start_table_game(app, rec.seats);
  }
  proto::WireState wire;
  wire.events = service;

  for (std::string_view frame : rec.frames) {
    proto::decode_server_message(wire, frame);
    if (!app.session) break;  // the match or drill ended
    std::vector<proto::SessionEvent> batch;
    while (auto ev = app.session->events.try_recv()) batch.push_back(std::move(*ev));
    for (auto& ev : batch) app::practice::apply_session_event(app, std::move(ev));
    app::practice::release_due_events(app, app.now() + std::chrono::hours(1));
    if (after_frame) after_frame(frame, app);
  }

  game::SavedSession saved;
  saved.saved_at = 1700000000;
  saved.summary = game::build_session_summary(app.table);
  saved.hand_log = app.table.hands;
  return saved;
}

}  // namespace fuzz
