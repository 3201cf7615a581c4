#include "game/game_clock.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Against a clock that makes every tick: the one told which ticks are idle makes
// only the others, at the very same times, and before each says which idle tick it
// passed over last; `catchUp` says so mid-way and `wake` makes the next tick due.
TEST(GameClock, IdleTicksArePassedOverAndTheOthersMadeAtTheirOwnTimes) {
  Ticks plain, idle;
  const auto w1 = plain.clock->watch(0.25), w2 = idle.clock->watch(0.25);
  // Only every tenth tick counts.
  const auto counts = [](double t) { return std::lround((t - 1000) * 4) % 10 == 0; };
  std::vector<double> told;
  idle.clock->setIdle([&](double t) { return !counts(t); },
                      [&](double t) { told.push_back(t - 1000); });
  plain.loop.advance(10.1);
  idle.loop.advance(10.1);
  std::vector<double> made, passed;
  for (size_t i = 0; i < plain.at.size(); ++i) {
    if (i != 0 && !counts(plain.at[i] + 1000)) continue;
    made.push_back(plain.at[i]);
    if (i > 1) passed.push_back(plain.at[i - 1]);
  }
  EXPECT_EQ(idle.at, made);
  EXPECT_EQ(told, passed);

  // Mid-way between counted ticks.
  plain.loop.advance(1.0);
  idle.loop.advance(1.0);
  idle.clock->catchUp();
  EXPECT_EQ(told.back(), plain.at.back()) << "the last tick due by now";
  idle.clock->wake();
  plain.loop.advance(0.25);
  idle.loop.advance(0.25);
  EXPECT_EQ(idle.at.back(), plain.at.back()) << "woken: the next tick is made";
}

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
