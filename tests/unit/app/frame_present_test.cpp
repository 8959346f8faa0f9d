#include "app/frame_present.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using app::Instant;
using app::PresentState;
using Bytes = std::vector<unsigned char>;

TEST(FramePresent, ShowsTheFirstFrameAndThenOnlyChangedOnes) {
  PresentState s;
  const Instant t0{};
  s.shown_at = t0;
  Bytes a{1, 2, 3};
  EXPECT_TRUE(app::decide_present(s, a, false, t0 + 10ms));
  EXPECT_EQ(s.shown, (Bytes{1, 2, 3}));

  Bytes same{1, 2, 3};
  EXPECT_FALSE(app::decide_present(s, same, false, t0 + 210ms));
  EXPECT_EQ(s.shown_at, t0 + 10ms);

  Bytes longer{1, 2, 3, 4};
  EXPECT_TRUE(app::decide_present(s, longer, false, t0 + 410ms));
  EXPECT_EQ(s.shown, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(s.shown_at, t0 + 410ms);

  Bytes empty;
  EXPECT_TRUE(app::decide_present(s, empty, false, t0 + 610ms));
  Bytes empty_again;
  EXPECT_FALSE(app::decide_present(s, empty_again, false, t0 + 810ms));
}

TEST(FramePresent, AnExposedOrResizedWindowIsPaintedAgainOnce) {
  PresentState s;
  const Instant t0{};
  Bytes a{7};
  ASSERT_TRUE(app::decide_present(s, a, false, t0));
  s.force = true;
  Bytes same{7};
  EXPECT_TRUE(app::decide_present(s, same, false, t0 + 200ms));
  EXPECT_FALSE(s.force);
  Bytes again{7};
  EXPECT_FALSE(app::decide_present(s, again, false, t0 + 400ms));
}

TEST(FramePresent, AFrameAwaitingGlyphsIsHeldBackForAtMostTheLimit) {
  PresentState s;
  const Instant start{};
  s.shown_at = start;
  // Before anything is shown: the window stays empty rather than show fallbacks.
  Bytes first{1};
  EXPECT_FALSE(app::decide_present(s, first, true, start + 100ms));
  EXPECT_FALSE(s.shown_any);
  Bytes complete{2};
  EXPECT_TRUE(app::decide_present(s, complete, false, start + 150ms));

  // Later: the frame on screen stays while the rebuilt atlas is on its way...
  Bytes waiting{3};
  EXPECT_FALSE(app::decide_present(s, waiting, true, start + 150ms + app::kGlyphWaitLimit - 1ms));
  EXPECT_EQ(s.shown, (Bytes{2}));
  // ...but not longer than the limit.
  Bytes late{3};
  EXPECT_TRUE(app::decide_present(s, late, true, start + 150ms + app::kGlyphWaitLimit));
  EXPECT_EQ(s.shown, (Bytes{3}));
  // A frame identical to the one shown is never shown again, awaited or not.
  Bytes same{3};
  EXPECT_FALSE(app::decide_present(s, same, true, start + 10s));
}

}  // namespace
