// Web-socket frames of the service (see replay.h for the recording's form:
// one frame per line, or per record when frames span lines): each frame is
// read as an envelope (read, written, read again to the same record) and
// goes through the session decoder into a running match or drill as the
// frame loop applies it. What the match then holds is saved and must read
// back.
#include "app/practice/action_bar.h"
#include "fuzz.h"
#include "proto/envelope.h"
#include "replay.h"

namespace {

void check_envelope_round_trip(std::string_view frame) {
  const std::optional<proto::Envelope> first = proto::read_envelope(frame);
  if (!first) return;
  const std::string written = proto::encode_envelope(*first);
  const std::optional<proto::Envelope> again = proto::read_envelope(written);
  FUZZ_CHECK_SHOW(again.has_value(), written);
  FUZZ_CHECK_SHOW(*again == *first, written);
}

}  // namespace

void fuzz_one(std::string_view input) {
  fuzz::use_private_settings_folder();
  const fuzz::Recording rec = fuzz::split_recording(input);
  for (std::string_view frame : rec.frames) check_envelope_round_trip(frame);
  const game::SavedSession saved = fuzz::replay_recording(rec, [](std::string_view, const app::AppState& app) {
    if (app.table.legal) (void)app::practice::action_bar_inputs(app.table, *app.table.legal);
  });
  const std::string written = game::write_saved_session(saved);
  const std::optional<game::SavedSession> again = game::read_saved_session(written);
  FUZZ_CHECK_SHOW(again.has_value(), written);
  FUZZ_CHECK_SHOW(*again == saved, written);
}
