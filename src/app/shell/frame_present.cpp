#include "app/shell/frame_present.h"

namespace app::shell {

bool decide_present(PresentState& state, std::vector<unsigned char>& frame, bool glyphs_awaited, Instant now) {
  const bool changed = !state.shown_any || state.force || frame != state.shown;
  if (!changed) return false;
  if (glyphs_awaited && now - state.shown_at < kGlyphWaitLimit) return false;
  state.shown.swap(frame);
  state.shown_any = true;
  state.shown_at = now;
  state.force = false;
  return true;
}

}  // namespace app::shell
