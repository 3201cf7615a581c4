/*
 * Tests the run loop that sits on Qt's event dispatcher: delayed and repeating timers, timers made
 * inside a timer, and calls posted from another thread. The callbacks only run while waitUntil
 * lets the loop turn, so each test schedules first and then waits.
 */
#include "desktop/qt_run_loop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bus_fixture.h"

namespace pg::testing {
namespace {

class QtRunLoopTest : public ::testing::Test {
 protected:
  // The loop finds Qt's event dispatcher when it is made, so the application comes first.
  struct App {
    App() { coreApp(); }
  } app;
  // Members are built in the order they are declared, so this has to stay below app.
  QtRunLoop loop;
};

TEST_F(QtRunLoopTest, DelayedCallsFireInTimeOrderNeverEarly) {
  std::vector<std::pair<char, double>> fired;
  const double start = loop.now();
  // The later timer is made first, so order of creation cannot pass for order of time.
  Timer a = loop.after(0.03, [&] { fired.push_back({'a', loop.now()}); });
  Timer b = loop.after(0.01, [&] { fired.push_back({'b', loop.now()}); });
  ASSERT_TRUE(waitUntil([&] { return fired.size() == 2; }, 5));
  EXPECT_EQ(fired[0].first, 'b');
  EXPECT_EQ(fired[1].first, 'a');
  EXPECT_GE(fired[0].second - start, 0.01);
  EXPECT_GE(fired[1].second - start, 0.03);
}

TEST_F(QtRunLoopTest, RepeatsUntilInvalidated) {
  int ticks = 0;
  Timer t = loop.every(0.005, [&] { ++ticks; });
  ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }, 5));
  t.invalidate();
  const int stoppedAt = ticks;
  bool later = false;
  // Fifty milliseconds leave room for about ten more ticks of the 5 ms timer, had it not stopped.
  Timer marker = loop.after(0.05, [&] { later = true; });
  ASSERT_TRUE(waitUntil([&] { return later; }, 5));
  EXPECT_EQ(ticks, stoppedAt);
}

TEST_F(QtRunLoopTest, TimerScheduledFromATimerIsArmed) {
  bool second = false;
  // Kept outside the callback so that the handle outlives the call that creates it.
  Timer inner;
  Timer outer = loop.after(0.005, [&] { inner = loop.after(0.005, [&] { second = true; }); });
  EXPECT_TRUE(waitUntil([&] { return second; }, 5));
}

TEST_F(QtRunLoopTest, PostFromAnotherThreadRunsOnTheLoopThread) {
  const auto mainThread = std::this_thread::get_id();
  std::thread::id ranOn;
  bool ran = false;
  std::thread worker([&] {
    loop.post([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
  });
  // Once joined, the worker cannot touch ran or ranOn any more, so plain variables are enough.
  worker.join();
  ASSERT_TRUE(waitUntil([&] { return ran; }, 5));
  EXPECT_EQ(ranOn, mainThread);
}

}  // namespace
}  // namespace pg::testing
