/*
 * Runs GameClock on a virtual run loop, so each tick lands at an exact, repeatable time. Watch
 * handles set the pace: the clock ticks at the shortest interval among the live ones and stops
 * when the last handle goes. The tests drive time through advance() and read what the tick
 * callback recorded.
 */
#include "game/game_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pg {
namespace {

struct Ticks {
  VirtualRunLoop loop;
  std::vector<double> at;
  // Declared last so that it is destroyed first, while the loop and the list its callback uses are
  // still there.
  std::optional<GameClock> clock;
  Ticks() {
    clock.emplace(loop, [this] { at.push_back(loop.now() - 1000); });
  }
};

TEST(GameClock, TicksAtTheShortestIntervalAskedForAndNotAtAllUnwatched) {
  Ticks t;
  t.loop.advance(100);
  EXPECT_TRUE(t.at.empty()) << "nobody watches: no timer";

  auto unseen = t.clock->watch(20);
  t.loop.advance(40);
  EXPECT_EQ(t.at, (std::vector<double>{120, 140}));

  t.at.clear();
  {
    auto frames = t.clock->watch(0.5);
    EXPECT_EQ(t.clock->interval(), 0.5);
    t.loop.advance(2);
    EXPECT_EQ(t.at.size(), 4u);
  }
  EXPECT_EQ(t.clock->interval(), 20) << "the fast watcher went; the slow one stays";
  t.at.clear();
  t.loop.advance(20);
  // The slow pace starts over when the fast watcher goes at 142, so the next tick is at 162 and
  // not at 160.
  EXPECT_EQ(t.at, (std::vector<double>{162}));

  unseen.reset();
  EXPECT_EQ(t.clock->interval(), 0);
  t.at.clear();
  t.loop.advance(100);
  EXPECT_TRUE(t.at.empty());
}

TEST(GameClock, AWatchTakenBeforeAFrameTimerMovesTheGameOnBeforeEachFrame) {
  Ticks t;
  std::vector<std::string> order;
  GameClock clock(t.loop, [&] { order.push_back("game"); });
  auto watch = clock.watch(0.25);
  Timer frames = t.loop.every(0.25, [&] { order.push_back("frame"); });
  // A second watcher at the same pace keeps the clock in step.
  auto other = clock.watch(0.25);
  // 0.25 and 0.75 are exact in binary, so exactly three rounds fall due.
  t.loop.advance(0.75);
  EXPECT_EQ(order, (std::vector<std::string>{"game", "frame", "game", "frame", "game", "frame"}));
}

TEST(GameClock, AdvanceNowMovesTheGameOnAtOnceAndHandlesMayOutliveTheClock) {
  Ticks t;
  t.loop.advance(3);
  t.clock->advanceNow();
  EXPECT_EQ(t.at, (std::vector<double>{3}));

  GameClock::Watch left = t.clock->watch(1);
  GameClock::Watch moved = std::move(left);
  EXPECT_FALSE(left);
  EXPECT_TRUE(moved);
  t.clock.reset();
  t.loop.advance(5);
  EXPECT_EQ(t.at.size(), 1u);
  moved.reset();  // the clock is gone: nothing to tell
  EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace pg
