#pragma once
// Whether a built frame is shown. At rest most frames repeat the last one
// shown, and rendering them again in software costs far more than comparing
// their draw data, so a frame is rendered and swapped only when it differs.
#include <optional>
#include <vector>

#include "app/clock.h"

namespace app::shell {

struct PresentState {
  std::vector<unsigned char> shown;  // the draw data of the frame on screen
  bool shown_any = false;
  // The first frame that drew characters still awaited, since frames last
  // drew none: the wait for the rebuilt font atlas is counted from it.
  std::optional<Instant> waiting_since;
  bool force = false;  // exposed, resized, framebuffer lost or new font texture
  // The last frame decided was held back and differs from the frame on
  // screen: what it drew is not in sight.
  bool held = false;
};

// A frame that draws characters being added to the font atlas is held back
// for at most this long after the first such frame, so the frame on screen
// stays instead of one with fallback glyphs. The window builds a frame at
// least every 200 ms, so a held frame is shown at most that much later.
inline constexpr std::chrono::milliseconds kGlyphWaitLimit{1000};

// Decides for one built frame, given its draw data in `frame`. True: the
// caller renders and swaps it, and `frame` becomes the one on screen (its
// bytes are taken, `frame` keeps the old ones for reuse). A frame is shown
// when nothing was shown yet or it differs from the frame on screen or the
// window needs painting (`force`), unless it draws characters still awaited
// (`glyphs_awaited`) and the first frame of that wait is younger than the
// limit. A frame that awaits none ends the wait, shown or not. `held` says
// whether this frame was held back while it differs from the one on screen.
bool decide_present(PresentState& state, std::vector<unsigned char>& frame, bool glyphs_awaited, Instant now);

}  // namespace app::shell
