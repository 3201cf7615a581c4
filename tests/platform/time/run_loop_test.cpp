/*
 * Exercises a run loop whose time moves when a test advances it, along with the calendar helpers
 * that turn instants into local dates. Callbacks run inside advance on the calling thread, so
 * results can be read as soon as it returns. Timer handles own their calls, which is why the tests
 * keep them in variables even where they never use them again. The date tests change the process's
 * TZ variable and call tzset after each change so that the C library takes it up.
 */
#include "platform/time/run_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/time/calendar.h"

namespace pg {
namespace {

TEST(VirtualRunLoop, FiresDueTimersInTimeOrderAtTheirOwnTime) {
  VirtualRunLoop loop(0);
  std::vector<std::pair<char, double>> fired;
  Timer b = loop.after(2.0, [&] { fired.push_back({'b', loop.now()}); });
  Timer a = loop.after(1.0, [&] { fired.push_back({'a', loop.now()}); });
  Timer c = loop.after(2.0, [&] {
    fired.push_back({'c', loop.now()});
  });  // same time: scheduling order
  loop.advance(5);
  ASSERT_EQ(fired.size(), 3u);
  // Inside a callback the loop's time is the moment the call was due, not the 5 seconds being
  // advanced to.
  EXPECT_EQ(fired[0], (std::pair<char, double>{'a', 1.0}));
  EXPECT_EQ(fired[1], (std::pair<char, double>{'b', 2.0}));
  EXPECT_EQ(fired[2], (std::pair<char, double>{'c', 2.0}));
  EXPECT_DOUBLE_EQ(loop.now(), 5.0);
  EXPECT_FALSE(a.valid());  // one-shot calls are spent
}

TEST(VirtualRunLoop, RepeatingTimerAndCallsScheduledByCallbacks) {
  VirtualRunLoop loop(0);
  int ticks = 0;
  std::vector<double> chained;
  Timer repeating = loop.every(0.25, [&] { ++ticks; });
  // Both handles live outside the callbacks. Were inner local to the outer callback, it would be
  // dropped on return and its call cancelled.
  Timer outer, inner;
  outer = loop.after(1.0, [&] { inner = loop.after(0.5, [&] { chained.push_back(loop.now()); }); });
  loop.advance(2.0);
  // 2.0 / 0.25 is 8, counting the tick due exactly at the end of the advance.
  EXPECT_EQ(ticks, 8);
  ASSERT_EQ(chained.size(), 1u);  // due inside the same advance, so it fires in it
  EXPECT_DOUBLE_EQ(chained[0], 1.5);
  repeating.invalidate();
  loop.advance(1.0);
  EXPECT_EQ(ticks, 8);
}

TEST(VirtualRunLoop, DroppingOrInvalidatingCancels) {
  VirtualRunLoop loop(0);
  int fired = 0;
  {
    Timer t = loop.after(1.0, [&] { ++fired; });
  }
  Timer self;
  self = loop.every(1.0, [&] {
    ++fired;
    self.invalidate();  // a timer may cancel itself while firing
  });
  Timer detached = loop.after(1.0, [&] { fired += 10; });
  detached.detach();
  loop.advance(3.0);
  // The scoped timer adds nothing, the self-cancelling one adds 1 and the detached one adds 10.
  EXPECT_EQ(fired, 11);
}

TEST(VirtualRunLoop, PostFromAnotherThreadRunsOnTheLoop) {
  VirtualRunLoop loop(0);
  std::thread::id ranOn;
  std::thread worker([&] { loop.post([&] { ranOn = std::this_thread::get_id(); }); });
  worker.join();
  // The worker has finished, yet nothing has run: post only queues. Advancing by zero then runs
  // the queue without moving time.
  EXPECT_EQ(ranOn, std::thread::id());
  loop.advance(0);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(VirtualRunLoop, WallClockMovesWithTimeAcrossLocalMidnight) {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  VirtualRunLoop loop(0);
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 31;
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_sec = 50;
  tm.tm_isdst = -1;
  loop.setWallClock(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
  EXPECT_EQ(localDate(loop.wallNow()), "2026-12-31");
  // Ten seconds reach midnight and ten more pass it.
  loop.advance(20);
  EXPECT_EQ(localDate(loop.wallNow()), "2027-01-01");
}

// The cached local date is the date, across midnights and a change of the clocks.
TEST(Calendar, LocalDatesAreTheLocalDateOfEveryInstant) {
  using namespace std::chrono;
  const char* before = getenv("TZ");
  // Copied because the setenv calls below may invalidate the pointer from getenv.
  const std::string previous = before ? before : "";
  for (const char* zone : {"Asia/Tokyo", "Europe/Berlin", "America/Santiago"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    LocalDates dates;
    // Through the night of Europe's spring change, in steps that land on every
    // side of midnight.
    auto at = system_clock::time_point(sys_days(year(2024) / March / 30) + hours(18));
    // 400 steps of 317 seconds cover about 35 hours, from 18:00 UTC on 30 March into 1 April. The
    // step after that goes back 48 hours, before the first instant asked for, so a cached day must
    // not be reused there.
    for (int i = 0; i < 400; ++i, at += seconds(317)) EXPECT_EQ(dates.at(at), localDate(at));
    EXPECT_EQ(dates.at(at - hours(48)), localDate(at - hours(48))) << "and back";
  }
  if (before)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Calendar, ReferenceDateIs2001InUtc) {
  // 11323 days of 86400 seconds lie between 1970 and 2001, eight of them leap days.
  EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(std::chrono::system_clock::from_time_t(978307200)),
                   0.0);
}

}  // namespace
}  // namespace pg
