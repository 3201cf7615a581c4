/*
 * Checks who hears an announced GameEvent and how DayWatch spots a change of date. The handle from
 * subscribe() is what keeps a listener attached: announce() calls the live listeners in turn, and
 * resetting or destroying a handle detaches its listener, even in the middle of an announcement.
 */
#include "game/game_events.h"

#include <gtest/gtest.h>

#include <optional>

namespace pg {
namespace {

TEST(GameEvents, ASubscriptionListensUntilItsHandleGoes) {
  GameEvents events;
  int a = 0, b = 0;
  auto first = events.subscribe([&](const GameEvent&) { a++; });
  {
    auto second = events.subscribe([&](const GameEvent&) { b++; });
    events.announce({GameEvent::Kind::mist});
  }
  events.announce({GameEvent::Kind::mist});
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  first.reset();
  events.announce({GameEvent::Kind::mist});
  EXPECT_EQ(a, 2);
}

TEST(GameEvents, AListenerMayEndAnotherOrItselfWhileBeingTold) {
  GameEvents events;
  // Optional and declared first, so the listener below can capture it before the handle it will
  // hold exists.
  std::optional<GameEvents::Subscription> later;
  int told = 0, laterTold = 0;
  auto first = events.subscribe([&](const GameEvent&) {
    told++;
    later.reset();  // ends the next listener before its turn
  });
  later = events.subscribe([&](const GameEvent&) { laterTold++; });
  std::optional<GameEvents::Subscription> once;
  // This listener destroys its own handle while it is running, so announce() must cope with its
  // listeners changing under it.
  once = events.subscribe([&](const GameEvent&) { once.reset(); });
  events.announce({GameEvent::Kind::harvest});
  events.announce({GameEvent::Kind::harvest});
  EXPECT_EQ(told, 2);
  EXPECT_EQ(laterTold, 0);
  EXPECT_FALSE(once.has_value());
}

TEST(GameEvents, AHandleMayOutliveTheGame) {
  GameEvents::Subscription kept;
  {
    GameEvents events;
    kept = events.subscribe([](const GameEvent&) {});
  }
  kept.reset();  // nothing left to tell it anything
}

TEST(DayWatch, SaysOnlyWhenTheDateMovesOnAfterTheFirst) {
  DayWatch day;
  EXPECT_FALSE(day.moved("2024-06-15")) << "the first date seen is no change";
  EXPECT_FALSE(day.moved("2024-06-15"));
  EXPECT_TRUE(day.moved("2024-06-16"));
  EXPECT_FALSE(day.moved("2024-06-16"));
  EXPECT_TRUE(day.moved("2024-06-14")) << "a clock set back is a change too";
}

}  // namespace
}  // namespace pg
