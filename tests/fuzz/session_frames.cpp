// Web-socket frames of the service, one per line: each frame is read as an
// envelope (read, written, read again to the same record) and goes through
// the session decoder into a running match (or a drill, when the first line
// is "drill") as the frame loop applies it. What the match then holds is
// saved and must read back.
#include <chrono>

#include "app/app_state.h"
#include "app/practice/action_bar.h"
#include "app/practice/paced_queue.h"
#include "app/practice/session_control.h"
#include "fuzz.h"
#include "game/saved_session.h"
#include "game/summary.h"
#include "proto/envelope.h"
#include "proto/messages.h"

namespace {

void check_envelope_round_trip(std::string_view frame) {
  const std::optional<proto::Envelope> first = proto::read_envelope(frame);
  if (!first) return;
  const std::string written = proto::encode_envelope(*first);
  const std::optional<proto::Envelope> again = proto::read_envelope(written);
  FUZZ_CHECK_SHOW(again.has_value(), written);
  FUZZ_CHECK_SHOW(*again == *first, written);
}

// As the frame loop does: the events collected first, then applied in order,
// then every paced entry released.
void apply_pending(app::AppState& app) {
  std::vector<proto::SessionEvent> batch;
  while (auto ev = app.session->events.try_recv()) batch.push_back(std::move(*ev));
  for (auto& ev : batch) app::practice::apply_session_event(app, std::move(ev));
  app::practice::release_due_events(app, app.now() + std::chrono::hours(1));
}

}  // namespace

void fuzz_one(std::string_view input) {
  fuzz::use_private_settings_folder();
  // The far end of the session the app starts: the decoder sends into it.
  static util::Sender<proto::SessionEvent> service;
  app::practice::session_spawner() = [](std::string, session::SessionStart, std::optional<std::string>) {
    auto [cmd_tx, cmd_rx] = util::make_channel<session::SessionCommand>();
    auto [ev_tx, ev_rx] = util::make_channel<proto::SessionEvent>();
    service = std::move(ev_tx);
    return std::make_pair(std::move(cmd_tx), std::move(ev_rx));
  };
  config::Config cfg;
  cfg.law_confirmed = true;
  app::AppState app = app::make_app_state(std::move(cfg), false, nullptr);

  const std::string_view first_line = input.substr(0, input.find('\n'));
  if (first_line == "drill") {
    app::practice::start_drill_session(app, "flop", std::nullopt, std::nullopt);
  } else {
    app::practice::start_table_game(app, 6);
  }
  FUZZ_CHECK(app.session.has_value());
  proto::WireState wire;
  wire.events = service;

  for (size_t from = 0; from <= input.size();) {
    const size_t end = std::min(input.find('\n', from), input.size());
    const std::string_view frame = input.substr(from, end - from);
    from = end + 1;
    check_envelope_round_trip(frame);
    proto::decode_server_message(wire, frame);
    if (!app.session) break;  // the match or drill ended
    apply_pending(app);
    if (app.table.legal) (void)app::practice::action_bar_inputs(app.table, *app.table.legal);
  }

  game::SavedSession saved;
  saved.summary = game::build_session_summary(app.table);
  saved.hand_log = app.table.hands;
  const std::string written = game::write_saved_session(saved);
  const std::optional<game::SavedSession> again = game::read_saved_session(written);
  FUZZ_CHECK_SHOW(again.has_value(), written);
  FUZZ_CHECK_SHOW(*again == saved, written);
}
