/*
 * Drives decide_present with made-up frame bytes and checks which frames reach the screen. One
 * PresentState carries the memory between calls: the bytes on screen, the pending request to paint
 * again, the held flag and the running wait for glyphs. Each test therefore offers frames to one
 * state in time order. The time is an argument, so waits of seconds are tested without sleeping.
 */
#include "app/shell/frame_present.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using app::Instant;
using app::shell::PresentState;
using Bytes = std::vector<unsigned char>;

// Offers one built frame; true when it is to be shown.
bool offer(PresentState& s, Bytes frame, Instant now, bool glyphs_awaited = false) {
  // decide_present swaps buffers with the frame it shows, so it works on this by-value copy and
  // the caller's bytes stay intact for later comparison.
  return app::shell::decide_present(s, frame, glyphs_awaited, now);
}

TEST(FramePresent, ShowsTheFirstFrameAndThenOnlyChangedOnes) {
  PresentState s;
  const Instant t0{};
  EXPECT_TRUE(offer(s, {1, 2, 3}, t0 + 10ms));
  EXPECT_EQ(s.shown, (Bytes{1, 2, 3}));
  EXPECT_FALSE(offer(s, {1, 2, 3}, t0 + 210ms));
  EXPECT_TRUE(offer(s, {1, 2, 3, 4}, t0 + 410ms));
  EXPECT_EQ(s.shown, (Bytes{1, 2, 3, 4}));
  // Empty draw data counts as a change from {1, 2, 3, 4}, and as unchanged when offered again.
  EXPECT_TRUE(offer(s, {}, t0 + 610ms));
  EXPECT_FALSE(offer(s, {}, t0 + 810ms));
}

TEST(FramePresent, TheFrameShownKeepsItsBytesAndTheCallerGetsTheOldOnesBack) {
  PresentState s;
  Bytes frame{5, 6};
  ASSERT_TRUE(app::shell::decide_present(s, frame, false, Instant{}));
  EXPECT_TRUE(frame.empty());  // swapped with the empty start
  frame = {7};
  ASSERT_TRUE(app::shell::decide_present(s, frame, false, Instant{} + 1s));
  EXPECT_EQ(frame, (Bytes{5, 6}));
  EXPECT_EQ(s.shown, (Bytes{7}));
}

TEST(FramePresent, AnExposedOrResizedWindowIsPaintedAgainOnce) {
  PresentState s;
  const Instant t0{};
  ASSERT_TRUE(offer(s, {7}, t0));
  s.force = true;
  EXPECT_TRUE(offer(s, {7}, t0 + 200ms));
  EXPECT_FALSE(s.force);
  EXPECT_FALSE(offer(s, {7}, t0 + 400ms));
}

// One frame offered: its draw data, whether it draws characters still
// awaited, and whether it is to be shown.
struct Step {
  std::chrono::milliseconds at;
  Bytes frame;
  bool awaited;
  bool shown;
  bool new_atlas = false;  // a rebuilt atlas came in just before
};

// Plays the steps on a fresh state, with times counted from Instant{}. After each one the screen
// must hold the offered frame if it was shown, and otherwise exactly what it held before.
void run_steps(const char* name, const std::vector<Step>& steps) {
  PresentState s;
  for (const Step& st : steps) {
    // Must be a copy: showing a frame swaps s.shown, so a reference would compare the new bytes
    // with themselves.
    const Bytes before = s.shown;
    if (st.new_atlas) s.force = true;
    EXPECT_EQ(offer(s, st.frame, Instant{} + st.at, st.awaited), st.shown) << name << " at " << st.at.count() << " ms";
    EXPECT_EQ(s.shown, st.shown ? st.frame : before) << name << " at " << st.at.count() << " ms";
  }
}

// The rows below stay in time order only while this limit is above 600 ms and below the five
// seconds of t.
constexpr auto kLimit = app::shell::kGlyphWaitLimit;

TEST(FramePresent, AFrameAwaitingGlyphsIsHeldFromTheFirstHeldFrameForAtMostTheLimit) {
  const std::chrono::milliseconds t{5000};  // after five still seconds
  run_steps("before anything is shown, the window stays empty rather than show fallbacks",
            {{0ms, {1}, true, false}, {kLimit - 1ms, {1}, true, false}, {kLimit, {1}, true, true}});
  // Counted from the last frame shown, at 0 ms, the wait would already be over at t and {2} would
  // pass at once.
  run_steps("still seconds before the new characters let no frame through",
            {{0ms, {1}, false, true},
             {200ms, {1}, false, false},
             {t, {2}, true, false},
             {t + 200ms, {2}, true, false},
             {t + kLimit - 1ms, {2}, true, false},
             {t + kLimit, {2}, true, true}});
  run_steps("the held frame is drawn with the first frame on the new atlas",
            {{0ms, {1}, false, true}, {t, {2}, true, false}, {t + 300ms, {3}, false, true, true}});
  run_steps("an identical frame is painted again on the new atlas",
            {{0ms, {1}, false, true}, {t, {1}, true, false}, {t + 300ms, {1}, false, true, true}});
  // The rebuild at t + 600ms sets force, yet {3} is still held, and the limit runs from t, not
  // from the rebuild.
  run_steps("a second rebuild still counts from the first held frame",
            {{0ms, {1}, false, true},
             {t, {2}, true, false},
             {t + 600ms, {3}, true, false, true},
             {t + kLimit - 1ms, {3}, true, false},
             {t + kLimit, {3}, true, true}});
  // The last {3} is refused for being unchanged, not for being held.
  run_steps("once the limit has passed, frames are shown while the wait goes on",
            {{0ms, {1}, false, true},
             {t, {2}, true, false},
             {t + kLimit, {2}, true, true},
             {t + kLimit + 50ms, {3}, true, true},
             {t + kLimit + 100ms, {3}, true, false}});
  // {1} equals the screen and is not shown, but it ends the wait begun at t. The wait for {4}
  // starts afresh at t + 900ms.
  run_steps("a frame awaiting nothing ends the wait, shown or not",
            {{0ms, {1}, false, true},
             {t, {2}, true, false},
             {t + 100ms, {1}, false, false},
             {t + 900ms, {4}, true, false},
             {t + 900ms + kLimit - 1ms, {4}, true, false},
             {t + 900ms + kLimit, {4}, true, true}});
}

// Whether what a frame drew is in sight: it is unless the frame was held
// back while it differs from the frame on screen.
TEST(FramePresent, AFrameHeldBackWhileItDiffersFromTheScreenIsOutOfSight) {
  struct Step {
    std::chrono::milliseconds at;
    Bytes frame;
    bool awaited;
    bool force;
    bool shown;
    // Not the opposite of shown: an unchanged frame is neither shown nor held.
    bool held;
  };
  const std::chrono::milliseconds t{5000};
  // {1} at t + 100ms still awaits glyphs, so it leaves the wait begun at t + 50ms running. That is
  // why {3}, first offered at t + 200ms, is due at t + 50ms + kLimit.
  const Step steps[] = {
      {0ms, {1}, true, false, false, true},  // nothing on screen yet
      {kLimit, {1}, true, false, true, false},
      {t, {1}, false, false, false, false},                 // the same again
      {t + 50ms, {2}, true, false, false, true},            // a new frame held back
      {t + 100ms, {1}, true, false, false, false},          // the frame on screen, built again
      {t + 150ms, {1}, true, true, false, false},           // the same frame, only a repaint asked for
      {t + 200ms, {3}, true, false, false, true},
      {t + kLimit + 50ms, {3}, true, false, true, false},  // shown at the limit
      {t + kLimit + 100ms, {4}, false, false, true, false},
  };
  PresentState s;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at.count());
    // Or-ing keeps a request that an earlier step left unmet, where plain assignment would drop
    // it.
    s.force = s.force || step.force;
    EXPECT_EQ(offer(s, step.frame, Instant{} + step.at, step.awaited), step.shown);
    EXPECT_EQ(s.held, step.held);
  }
}

// If holding the frame cleared force, the identical bytes at 200 ms would count as unchanged and
// the repaint would be lost.
TEST(FramePresent, AHeldBackFrameKeepsTheRequestToPaintAgain) {
  PresentState s;
  const Instant t0{};
  ASSERT_TRUE(offer(s, {1}, t0));
  s.force = true;
  EXPECT_FALSE(offer(s, {1}, t0 + 100ms, true));
  EXPECT_TRUE(s.force);
  EXPECT_TRUE(offer(s, {1}, t0 + 200ms));
  EXPECT_FALSE(s.force);
}

}  // namespace
