// Saved-session files: read, written back, read again to the same record.
#include "app/review/saved_sessions.h"
#include "fuzz.h"
#include "game/saved_session.h"

// Input the reader refuses ends the run. An accepted record must come back equal after a write and
// a read, and writing it a second time must give the same bytes.
void fuzz_one(std::string_view input) {
  const std::optional<game::SavedSession> first = app::review::parse_saved_session_file(std::string(input));
  if (!first) return;
  const std::string written = game::write_saved_session(*first);
  const std::optional<game::SavedSession> again = app::review::parse_saved_session_file(written);
  FUZZ_CHECK_SHOW(again.has_value(), written);
  FUZZ_CHECK_SHOW(*again == *first, written);
  FUZZ_CHECK_SHOW(game::write_saved_session(*again) == written, written);
}
