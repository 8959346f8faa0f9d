#pragma once
// Whether a built frame is shown. At rest most frames repeat the last one
// shown, and rendering them again in software costs far more than comparing
// their draw data, so a frame is rendered and swapped only when it differs.
#include <vector>

#include "app/clock.h"

namespace app::shell {

struct PresentState {
  std::vector<unsigned char> shown;  // the draw data of the frame on screen
  bool shown_any = false;
  Instant shown_at{};                // when it was shown (the window's start before that)
  bool force = false;                // exposed, resized, framebuffer lost or new font texture
};

// A frame that waits for characters being added to the font atlas is held
// back for at most this long, so the previous frame stays on screen instead of
// one with fallback glyphs.
inline constexpr std::chrono::milliseconds kGlyphWaitLimit{1000};

// Decides for one built frame, given its draw data in `frame`. True: the
// caller renders and swaps it, and `frame` becomes the one on screen (its
// bytes are taken, `frame` keeps the old ones for reuse). A frame is shown
// when nothing was shown yet or it differs from the frame on screen or the
// window needs painting (`force`), unless it draws characters still awaited
// (`glyphs_awaited`) and the frame on screen is younger than the limit.
bool decide_present(PresentState& state, std::vector<unsigned char>& frame, bool glyphs_awaited, Instant now);

}  // namespace app::shell
