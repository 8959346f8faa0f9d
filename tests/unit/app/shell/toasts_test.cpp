/*
 * Checks the toast list as a plain vector owned by the caller. push_toast appends with a given
 * instant and caps the length, drop_expired_toasts removes by age against a second instant, and
 * toast_anchor finds where the stack's bottom-right corner goes. Time is always passed in, so no
 * test sleeps.
 */
#include "app/shell/toasts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using app::Instant;
using app::shell::Toast;

std::vector<std::string> texts(const std::vector<Toast>& ts) {
  std::vector<std::string> out;
  for (const auto& t : ts) out.push_back(t.text);
  return out;
}

// The cap is five. The pushes share one instant, so the order of pushing and not the age decides
// what goes: the sixth push removes t1, the seventh t2.
TEST(Toasts, SixthPushDropsTheOldest) {
  std::vector<Toast> ts;
  const Instant t0{};
  for (int i = 1; i <= 6; ++i) app::shell::push_toast(ts, "t" + std::to_string(i), app::toast_colour::kInfo, t0);
  EXPECT_EQ(texts(ts), (std::vector<std::string>{"t2", "t3", "t4", "t5", "t6"}));
  app::shell::push_toast(ts, "t7", app::toast_colour::kError, t0);
  EXPECT_EQ(texts(ts), (std::vector<std::string>{"t3", "t4", "t5", "t6", "t7"}));
  EXPECT_EQ(ts.back().colour, app::toast_colour::kError);
}

// The limit itself counts as expired: at 2,599,999,999 ns the toast stays, one nanosecond later it
// goes.
TEST(Toasts, ExpireAtTwoPointSixSeconds) {
  struct Case {
    std::chrono::nanoseconds age;
    bool kept;
  };
  const Case cases[] = {
      {0ns, true},
      {2s, true},
      {2599ms, true},
      {2'599'999'999ns, true},
      {2600ms, false},
      {3s, false},
  };
  for (const auto& c : cases) {
    std::vector<Toast> ts;
    const Instant pushed = Instant{} + 10s;
    app::shell::push_toast(ts, "x", app::toast_colour::kSuccess, pushed);
    app::shell::drop_expired_toasts(ts, pushed + c.age);
    EXPECT_EQ(ts.size(), c.kept ? 1u : 0u) << "age " << c.age.count() << " ns";
  }
}

TEST(Toasts, ExpiryKeepsTheOrderOfTheRest) {
  std::vector<Toast> ts;
  const Instant t0 = Instant{} + 100s;
  app::shell::push_toast(ts, "a", app::toast_colour::kInfo, t0);
  app::shell::push_toast(ts, "b", app::toast_colour::kInfo, t0 + 1s);
  app::shell::push_toast(ts, "c", app::toast_colour::kInfo, t0 + 1500ms);
  app::shell::push_toast(ts, "d", app::toast_colour::kInfo, t0 + 2s);
  // At t0 + 4.1 s: "a" (4.1 s) and "b" (3.1 s) are gone, "c" is exactly 2.6 s old and goes too.
  app::shell::drop_expired_toasts(ts, t0 + 4100ms);
  EXPECT_EQ(texts(ts), (std::vector<std::string>{"d"}));

  // These pushes are out of time order. At t0 + 3 s "b" is 3 s old while "a" before it is 2 s old,
  // so the expiry has to look past the first young toast.
  std::vector<Toast> us;
  app::shell::push_toast(us, "a", app::toast_colour::kInfo, t0 + 1s);
  app::shell::push_toast(us, "b", app::toast_colour::kInfo, t0);
  app::shell::push_toast(us, "c", app::toast_colour::kInfo, t0 + 1s);
  app::shell::drop_expired_toasts(us, t0 + 3s);
  EXPECT_EQ(texts(us), (std::vector<std::string>{"a", "c"}));
}

// The age here is -10 s. It has to stay signed, since an unsigned difference would wrap to a huge
// age and drop the toast.
TEST(Toasts, AClockRunningBackwardsKeepsTheToast) {
  std::vector<Toast> ts;
  const Instant t0 = Instant{} + 100s;
  app::shell::push_toast(ts, "x", app::toast_colour::kInfo, t0);
  app::shell::drop_expired_toasts(ts, t0 - 10s);
  EXPECT_EQ(ts.size(), 1u);
}

TEST(Toasts, TheStackStaysClearOfThePagesActionBars) {
  using app::Rect;
  using app::Vec2;
  struct Case {
    const char* what;
    Rect work;
    std::vector<Rect> areas;
    Vec2 stack;
    Vec2 want;
  };
  // The bottom bars as the pages draw them: right of the 212 px navigation,
  // across the page, down to the window's bottom edge.
  const Rect big = Rect::from_size(0, 0, 1240, 680), small = Rect::from_size(0, 0, 980, 600);
  const Rect table_bar{212, 589, 1240, 680}, drill_bar{212, 496, 980, 600}, drill_bar_big{212, 604, 1240, 680};
  // Without a bar the corner lies 18 inside the window: 1240 - 18 = 1222 and 680 - 18 = 662. With
  // two bars one lift is not enough: 18 over the bar at 589 the stack spans 527 to 571 and meets
  // the bar at 540, so it rises again to 522, whichever bar is listed first.
  const Case cases[] = {
      {"no action bar: the bottom-right corner", big, {}, {280, 44}, {1222, 662}},
      {"the table's action bar, default window", big, {table_bar}, {280, 44}, {1222, 571}},
      {"the drill's bottom bar, default window", big, {drill_bar_big}, {280, 44}, {1222, 586}},
      {"five toasts over the drill's bar, smallest window", small, {drill_bar}, {300, 250}, {962, 478}},
      {"a stack not yet measured", small, {drill_bar}, {0, 0}, {962, 478}},
      {"a bar away from the corner's column", big, {Rect{212, 600, 700, 680}}, {280, 44}, {1222, 662}},
      {"a bar that ends 18 under the stack", big, {Rect{212, 662, 1240, 680}}, {280, 44}, {1222, 644}},
      {"two bars, one over the other", big, {table_bar, Rect{1000, 540, 1240, 589}}, {280, 44}, {1222, 522}},
      {"the same two the other way round", big, {Rect{1000, 540, 1240, 589}, table_bar}, {280, 44}, {1222, 522}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec2 at = app::shell::toast_anchor(c.work, c.areas, c.stack);
    EXPECT_FLOAT_EQ(at.x, c.want.x);
    EXPECT_FLOAT_EQ(at.y, c.want.y);
    // Nothing of the stack over a bar, and at least 18 between them.
    const Rect box{at.x - c.stack.x, at.y - c.stack.y, at.x, at.y + app::shell::kToastMargin};
    for (const Rect& a : c.areas) {
      EXPECT_TRUE(box.x1 <= a.x0 || a.x1 <= box.x0 || box.y1 <= a.y0 || a.y1 <= box.y0)
          << "over the bar at " << a.x0 << "," << a.y0;
    }
  }
  // A stack taller than the room over the bar starts 18 under the top.
  const Vec2 tall = app::shell::toast_anchor(small, {drill_bar}, {300, 560});
  // Over the bar at 496 the bottom would be at 478 and the top at -82, so the top margin wins over
  // the bar.
  EXPECT_FLOAT_EQ(tall.y, 18 + 560);
}

}  // namespace
