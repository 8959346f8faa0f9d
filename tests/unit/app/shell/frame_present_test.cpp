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
  return app::shell::decide_present(s, frame, glyphs_awaited, now);
}

TEST(FramePresent, ShowsTheFirstFrameAndThenOnlyChangedOnes) {
  PresentState s;
  const Instant t0{};
  s.shown_at = t0;
  EXPECT_TRUE(offer(s, {1, 2, 3}, t0 + 10ms));
  EXPECT_EQ(s.shown, (Bytes{1, 2, 3}));
  EXPECT_FALSE(offer(s, {1, 2, 3}, t0 + 210ms));
  EXPECT_EQ(s.shown_at, t0 + 10ms);
  EXPECT_TRUE(offer(s, {1, 2, 3, 4}, t0 + 410ms));
  EXPECT_EQ(s.shown, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(s.shown_at, t0 + 410ms);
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

TEST(FramePresent, AFrameAwaitingGlyphsIsHeldBackForAtMostTheLimit) {
  PresentState s;
  const Instant start{};
  s.shown_at = start;
  // Before anything is shown: the window stays empty rather than show fallbacks.
  EXPECT_FALSE(offer(s, {1}, start + 100ms, true));
  EXPECT_FALSE(s.shown_any);
  const Instant shown = start + 150ms;
  EXPECT_TRUE(offer(s, {2}, shown));

  // Later: the frame on screen stays while the rebuilt atlas is on its way...
  EXPECT_FALSE(offer(s, {3}, shown + app::shell::kGlyphWaitLimit - 1ms, true));
  EXPECT_EQ(s.shown, (Bytes{2}));
  // ...but not longer than the limit.
  EXPECT_TRUE(offer(s, {3}, shown + app::shell::kGlyphWaitLimit, true));
  EXPECT_EQ(s.shown, (Bytes{3}));
  // A frame identical to the one shown is never shown again, awaited or not.
  EXPECT_FALSE(offer(s, {3}, shown + 10s, true));
}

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
