/*
 * Checks that values sent from several threads all arrive, that sending fails once the receiver is
 * closed, and when the wake hook runs. A receiver reports disconnected only when no sender is left
 * and its queue is drained, so the tests reset tx before expecting it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "util/channel.h"

TEST(Channel, ManySendersOneReceiverKeepsEveryValue) {
  auto [tx, rx] = util::make_channel<int>();
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([s = tx, t] {
      for (int i = 0; i < 1000; ++i) s.send(t * 1000 + i);
    });
  for (auto& t : ts) t.join();
  // Each thread owned a copy of tx; this drops the last sender.
  tx.reset();
  long sum = 0;
  int n = 0;
  while (auto v = rx.try_recv()) {
    sum += *v;
    ++n;
  }
  EXPECT_EQ(n, 4000);
  // The values are 0 to 3999, each sent once.
  EXPECT_EQ(sum, 3999L * 4000 / 2);
  EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, SendAfterReceiverGoneIsDropped) {
  auto [tx, rx] = util::make_channel<int>();
  EXPECT_TRUE(tx.send(1));
  rx.close();
  EXPECT_FALSE(tx.send(2));
}

TEST(Channel, WakeHookRunsOnSendAndOnLastSenderGone) {
  auto [tx, rx] = util::make_channel<int>();
  std::atomic<int> wakes{0};
  rx.set_wake([&] { ++wakes; });
  tx.send(7);
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_FALSE(rx.disconnected());
  tx.reset();
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_FALSE(rx.disconnected());  // a value is still queued
  EXPECT_EQ(rx.try_recv(), 7);
  EXPECT_TRUE(rx.disconnected());
}
