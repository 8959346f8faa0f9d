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

TEST(Toasts, SixthPushDropsTheOldest) {
  std::vector<Toast> ts;
  const Instant t0{};
  for (int i = 1; i <= 6; ++i) app::shell::push_toast(ts, "t" + std::to_string(i), app::toast_colour::kInfo, t0);
  EXPECT_EQ(texts(ts), (std::vector<std::string>{"t2", "t3", "t4", "t5", "t6"}));
  app::shell::push_toast(ts, "t7", app::toast_colour::kError, t0);
  EXPECT_EQ(texts(ts), (std::vector<std::string>{"t3", "t4", "t5", "t6", "t7"}));
  EXPECT_EQ(ts.back().colour, app::toast_colour::kError);
}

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

  std::vector<Toast> us;
  app::shell::push_toast(us, "a", app::toast_colour::kInfo, t0 + 1s);
  app::shell::push_toast(us, "b", app::toast_colour::kInfo, t0);
  app::shell::push_toast(us, "c", app::toast_colour::kInfo, t0 + 1s);
  app::shell::drop_expired_toasts(us, t0 + 3s);
  EXPECT_EQ(texts(us), (std::vector<std::string>{"a", "c"}));
}

TEST(Toasts, AClockRunningBackwardsKeepsTheToast) {
  std::vector<Toast> ts;
  const Instant t0 = Instant{} + 100s;
  app::shell::push_toast(ts, "x", app::toast_colour::kInfo, t0);
  app::shell::drop_expired_toasts(ts, t0 - 10s);
  EXPECT_EQ(ts.size(), 1u);
}

}  // namespace
