#include "app/shell/frame_present.h"

namespace app::shell {

bool decide_present(PresentState& state, std::vector<unsigned char>& frame, bool glyphs_awaited, Instant now) {
  if (!glyphs_awaited) state.waiting_since.reset();
  state.held = false;
  const bool changed = !state.shown_any || state.force || frame != state.shown;
  if (!changed) return false;
  if (glyphs_awaited) {
    if (!state.waiting_since) state.waiting_since = now;
    if (now - *state.waiting_since < kGlyphWaitLimit) {
      // Only a repaint was asked for: the same frame stays in sight.
      state.held = !state.shown_any || frame != state.shown;
      return false;
    }
  }
  state.shown.swap(frame);
  state.shown_any = true;
  state.force = false;
  return true;
}

}  // namespace app::shell
