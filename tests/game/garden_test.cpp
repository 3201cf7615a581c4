/*
 * Tests the garden on a virtual clock, a settings file in a temporary folder and a seeded random
 * source. A typical test makes a Garden on that world, sets its public fields by hand, moves the
 * loop's clock on and calls advance(), which turns the time since `last` into growth, drying and
 * sprouting. Moving the clock alone grows nothing. State reaches the disk through the defaults
 * object, as one record under "garden3" beside plain keys for points, harvest total and mist day,
 * and a second Garden on the same file must come back equal.
 */
#include "game/garden.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "game/game_world.h"
#include "game/log_bed.h"
#include "game/mushroom_kind.h"
#include "platform/time/calendar.h"

namespace pg {
namespace {

using testing::GameWorld;
using testing::LogCapture;
using Shroom = Garden::Shroom;

// These numbers serve both as a mushroom's kind and as the content of a log place, and they index
// MushroomKind::all. A place holding -1 has no log.
constexpr int64_t kShiitake = 0;
constexpr int64_t kNameko = 1;
constexpr int64_t kEnoki = 2;

// With the default pace of 1, ages can be worked out by hand: going from 0 to 1 takes a shiitake
// 300 s and a nameko 3600 s.
Shroom shroom(int64_t slot, int64_t kind, double age, float size = 0.07f, double pace = 1.0) {
  return Shroom{slot, kind, 0.5f, 0.6f, age, size, 0.5f, pace};
}

// No logs planted, so nothing sprouts and growth can be read off one mushroom.
void bare(Garden& g) {
  g.slots = {-1, -1, -1, -1, -1};
  g.shrooms.clear();
}

// Two mushrooms overlap when their points on the bed are nearer than 0.38 of their summed sizes.
// Two of size 0.07 need 0.38 * 0.14 = 0.0532 between them; exactly that distance is no overlap.
bool overlap(const Shroom& a, const Shroom& b) {
  const LogBed::Point p = a.at(1.6f);
  const LogBed::Point q = b.at(1.6f);
  return 0.38f * (a.size + b.size) > std::hypot(p.x - q.x, p.y - q.y);
}

// Starting j at i + 1 compares a pair once and no mushroom with itself. A failed ASSERT leaves
// this helper but not the test that called it.
void expectNoOverlap(const Garden& g) {
  for (size_t i = 0; i < g.shrooms.size(); ++i)
    for (size_t j = i + 1; j < g.shrooms.size(); ++j)
      ASSERT_FALSE(overlap(g.shrooms[i], g.shrooms[j])) << i << " and " << j;
}

class GardenTest : public ::testing::Test {
 protected:
  GameWorld w;
  // Gardens made in one test share the fixture's store, clock and random source, so a later one
  // can start from what an earlier one saved.
  Garden make() { return Garden(*w.defaults, w.loop, w.random); }
};

TEST_F(GardenTest, GapsOverTwoMinutesAreNotGrownButMoveTheClock) {
  struct Row {
    double gap;
    bool grows;
  };
  // The limit is inclusive: 120 s still grow, to 120 / 300 = 0.4, while 121 s add nothing.
  for (const Row& r :
       {Row{0.5, true}, Row{119, true}, Row{120, true}, Row{121, false}, Row{3600, false}}) {
    // The row gets its own world, hiding the fixture's, so that no saved garden or clock time
    // carries over from the row before.
    GameWorld w;
    Garden g(*w.defaults, w.loop, w.random);
    bare(g);
    g.shrooms = {shroom(2, kShiitake, 0)};
    g.resume();
    w.loop.advance(r.gap);
    g.advance();
    EXPECT_EQ(g.last, w.loop.now()) << r.gap;
    EXPECT_NEAR(g.shrooms[0].age, r.grows ? r.gap / 300 : 0.0, 1e-12) << r.gap;
    if (r.grows)
      EXPECT_LT(g.moisture, 0.4) << r.gap << ": a grown gap dries the logs";
    else
      EXPECT_EQ(g.moisture, 0.4) << r.gap << ": a dropped gap leaves them as they were";
    // A skipped gap does not leave a debt: the next second grows one second.
    w.loop.advance(1);
    g.advance();
    // After the dropped gap of 3600 s the age is 1 / 300; after the grown one of 120 s it is 121 /
    // 300.
    EXPECT_NEAR(g.shrooms[0].age, (r.grows ? r.gap + 1 : 1.0) / 300, 1e-12) << r.gap;
  }
}

// Watched second by second, freshly misted logs lose a tenth of their wetness every
// 42 seconds until they are at their driest, 0.15, where they stay.
TEST_F(GardenTest, LogsDryEvenlyToTheirDriest) {
  Garden g = make();
  bare(g);
  g.resume();
  g.moisture = 1.0;
  struct Mark {
    int second;
    double moisture;
  };
  int t = 0;
  // The seconds are running totals, since t carries over from mark to mark. Falling by 0.1 in 42
  // s, the logs need 0.85 / 0.1 * 42 = 357 s from 1.0 down to 0.15; the marks at 358 and 1000 show
  // that they stop there.
  for (Mark m : {Mark{42, 0.9}, Mark{210, 0.5}, Mark{336, 0.2}, Mark{357, 0.15}, Mark{358, 0.15},
                 Mark{1000, 0.15}}) {
    for (; t < m.second; ++t) {
      w.loop.advance(1);
      g.advance();
    }
    EXPECT_NEAR(g.moisture, m.moisture, 1e-9) << "after " << m.second << " s";
  }
}

TEST_F(GardenTest, TimeScaleSpeedsUpButNeverSlowsDown) {
  struct Row {
    const char* what;
    std::optional<double> scale;
    double grown;  // seconds of growth for one watched second
  };
  // A scale of 60 gives a nameko 60 / 3600 of its growth in one second. Values below 1, zero,
  // negative ones and infinity all count as 1.
  const Row rows[] = {
      {"absent", std::nullopt, 1},
      {"60", 60.0, 60},
      {"1", 1.0, 1},
      {"0.5", 0.5, 1},
      {"0", 0.0, 1},
      {"-3", -3.0, 1},
      {"inf", INFINITY, 1},
  };
  LogCapture logs;  // the infinite scale is reported
  for (const Row& r : rows) {
    if (r.scale) {
      w.defaults->setNumber("gardenTimeScale", *r.scale);
    } else {
      w.defaults->remove("gardenTimeScale");
    }
    Garden g = make();
    bare(g);
    g.shrooms = {shroom(1, kNameko, 0)};
    g.resume();
    w.loop.advance(1);
    g.advance();
    EXPECT_NEAR(g.shrooms[0].age, r.grown / 3600, 1e-12) << r.what;
  }
}

TEST_F(GardenTest, AnUnusableTimeScaleIsReportedOnceAtCreation) {
  w.defaults->setString("gardenTimeScale", "fast");
  // The capture has to start before the garden is made, or the report at creation would be missed.
  // The five advances that follow show that growing does not repeat it.
  LogCapture logs;
  Garden g = make();
  bare(g);
  g.shrooms = {shroom(1, kNameko, 0)};
  for (int i = 0; i < 5; ++i) {
    w.loop.advance(1);
    g.advance();
  }
  EXPECT_NEAR(g.shrooms[0].age, 5.0 / 3600, 1e-12);
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_TRUE(logs.contains("gardenTimeScale"));
}

TEST_F(GardenTest, LongGapsAtHighScaleRipenEverythingButNoOlder) {
  w.defaults->setNumber("gardenTimeScale", 1e9);
  Garden g = make();
  g.slots = {0, 1, 2, 5, 6};
  g.shrooms = {shroom(0, kShiitake, 0.2), shroom(3, 5, 0), shroom(4, 6, 0.99)};
  // The 100 s stay under the two-minute limit, so they are grown, as 1e11 scaled seconds. A longer
  // step would be dropped and test nothing.
  w.loop.advance(100);
  g.advance();
  // The loop also meets mushrooms that sprouted during the gap; they too must end at exactly 1.0.
  for (const Shroom& s : g.shrooms) EXPECT_EQ(s.age, 1.0);
  EXPECT_EQ(g.moisture, 0.15);
  EXPECT_LE(int64_t(g.shrooms.size()), Garden::capacity);
  expectNoOverlap(g);
}

TEST_F(GardenTest, MistingDoublesGrowthUntilLocalMidnight) {
  // 23:59:50 in Tokyo.
  using namespace std::chrono;
  w.loop.setWallClock(RunLoop::Clock::time_point(sys_days(year(2024) / June / 15) + hours(14) +
                                                 minutes(59) + seconds(50)));
  Garden g = make();
  bare(g);
  g.shrooms = {shroom(1, kShiitake, 0)};
  std::vector<GameEvent::Kind> heard;
  auto listening = g.events().subscribe([&](const GameEvent& e) { heard.push_back(e.kind); });
  using K = GameEvent::Kind;
  EXPECT_EQ(Garden::today(w.loop), "2024-06-15");
  EXPECT_FALSE(g.mistedToday());

  g.mist();
  EXPECT_TRUE(g.mistedToday());
  EXPECT_EQ(heard, std::vector{K::mist});
  EXPECT_EQ(g.moisture, 1.0);
  EXPECT_EQ(w.defaults->string("gardenMistDay"), "2024-06-15");
  EXPECT_TRUE(w.defaults->data("garden3").has_value());  // saved
  // Lowered by hand, because the first misting left it at 1.0 and a second one would otherwise not
  // show.
  g.moisture = 0.5;
  g.mist();  // same day: nothing
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(g.moisture, 0.5);

  w.loop.advance(5);
  g.advance();
  EXPECT_NEAR(g.shrooms[0].age, 2 * 5.0 / 300, 1e-12);

  w.loop.advance(20);  // 00:00:15 the next day
  EXPECT_EQ(Garden::today(w.loop), "2024-06-16");
  EXPECT_FALSE(g.mistedToday());
  g.advance();
  // The misting is judged by the day at the end of the step, for the whole step. The first 5 s
  // after the last advance were still before midnight, yet all 20 s grow at the single rate: 10 +
  // 20, not 10 + 10 + 15.
  EXPECT_NEAR(g.shrooms[0].age, (10 + 20) / 300.0, 1e-12);
  // One more advance on the same day gives a repeated day change the chance to show up in the list
  // below.
  g.advance();
  g.mist();
  EXPECT_EQ(heard, (std::vector{K::mist, K::dayChange, K::mist})) << "the new day told once";
  EXPECT_EQ(w.defaults->string("gardenMistDay"), "2024-06-16");
}

TEST_F(GardenTest, TodayIsTheLoopsLocalDate) {
  EXPECT_EQ(Garden::today(w.loop), "2024-06-15");
  EXPECT_EQ(Garden::today(w.loop), localDate(w.loop.wallNow()));
}

// The record is the dump of the whole garden as one JSON object, whether its list of
// mushrooms is written afresh or kept from the last record.
TEST_F(GardenTest, TheRecordIsTheGardensJsonDumpSaveAfterSave) {
  Garden g = make();
  // Builds the expected text from the garden's fields without using its own writer. nlohmann::json
  // sorts object keys by name, so the order in which they are listed here does not matter.
  const auto reference = [&] {
    nlohmann::json list = nlohmann::json::array();
    for (const Garden::Shroom& s : g.shrooms)
      list.push_back({{"slot", s.slot},
                      {"kind", s.kind},
                      {"u", s.u},
                      {"v", s.v},
                      {"age", s.age},
                      {"size", s.size},
                      {"seed", s.seed},
                      {"pace", s.pace}});
    // The texts are compared exactly, so the age of `last` is first cut to whole ticks of the wall
    // clock's duration. Going back by it from the wall time gives the moment of `last`, not of the
    // call.
    const auto since = std::chrono::duration_cast<RunLoop::Clock::duration>(
        std::chrono::duration<double>(w.loop.now() - g.last));
    return nlohmann::json{{"shrooms", list},
                          {"moisture", g.moisture},
                          {"at", secondsSinceReferenceDate(w.loop.wallNow() - since)},
                          {"slots", g.slots}}
        .dump();
  };
  EXPECT_EQ(g.record(), reference());
  w.loop.advance(7.3);
  g.advance();
  EXPECT_EQ(g.record(), reference()) << "grown";
  // The fields are written directly, with no call that could announce a change, so a kept list
  // must be checked against the mushrooms themselves. The patch grown from seed 42 needs at least
  // two mushrooms for these two lines.
  g.shrooms[0].age = 1;
  g.shrooms[1].u = -0.0f;  // a change of sign only
  EXPECT_EQ(g.record(), reference());
  g.shrooms.pop_back();
  g.moisture = 0.5;
  EXPECT_EQ(g.record(), reference());
  g.shrooms.clear();
  EXPECT_EQ(g.record(), reference());
}

TEST_F(GardenTest, AFreshGardenPlantsAStarterPatchWithoutSaving) {
  for (uint64_t seed : {1, 2, 3, 42, 1234, 99999}) {
    w.random.reseed(seed);
    Garden g = make();
    EXPECT_EQ(g.slots, (std::array<int64_t, 5>{-1, 0, 0, 0, -1}));
    EXPECT_EQ(g.moisture, 0.4);
    EXPECT_GE(g.shrooms.size(), 1u) << seed;
    EXPECT_LE(g.shrooms.size(), 6u) << seed;
    for (const Shroom& s : g.shrooms) {
      EXPECT_EQ(s.kind, kShiitake);
      EXPECT_GE(s.slot, 1);
      EXPECT_LE(s.slot, 3);
      // At pace 1 a shiitake of age 0.75 is 0.25 * 300 = 75 s from ripe and one of 0.95 is 15 s
      // from it, so a new garden has nothing to pick yet but soon will.
      EXPECT_GE(s.age, 0.75);
      EXPECT_LE(s.age, 0.95);
    }
    expectNoOverlap(g);
  }
  EXPECT_FALSE(w.defaults->all().contains("garden3"));
  EXPECT_FALSE(std::filesystem::exists(w.dir / "defaults.json"));
}

TEST_F(GardenTest, SproutIsRefusedWhereItWouldOverlap) {
  Garden g = make();
  bare(g);
  // One mushroom so large that it covers the whole bed.
  g.shrooms = {shroom(2, kShiitake, 0, 10.0f)};
  for (int64_t slot = 0; slot < 5; ++slot)
    for (int64_t kind = 0; kind < MushroomKind::count; ++kind)
      EXPECT_FALSE(g.sprout(slot, MushroomKind::all[size_t(kind)], 0));
  EXPECT_EQ(g.shrooms.size(), 1u);
  // The same mushroom, shrunk and moved to the far end, no longer blocks the bed, which shows that
  // the refusals came from its size. The age passed to sprout() must reach the new mushroom
  // unchanged.
  g.shrooms[0].size = 0.001f;
  g.shrooms[0].slot = 0;
  EXPECT_TRUE(g.sprout(4, MushroomKind::all[0], 0.3));
  EXPECT_EQ(g.shrooms.size(), 2u);
  EXPECT_EQ(g.shrooms[1].slot, 4);
  EXPECT_EQ(g.shrooms[1].age, 0.3);
}

TEST_F(GardenTest, SproutsKeepClearOfEachOtherAndOnTheirLogs) {
  Garden g = make();
  bare(g);
  int added = 0;
  int refused = 0;
  for (int n = 0; n < 600; ++n) {
    const int64_t slot = w.random.below(5);
    const MushroomKind& kind = MushroomKind::all[size_t(w.random.below(MushroomKind::count))];
    (g.sprout(slot, kind, 0) ? added : refused)++;
    // Dropping the 20 oldest keeps the bed from filling up for good, so that later tries still
    // find room, while those that stay are enough to cause refusals.
    if (g.shrooms.size() >= 40) g.shrooms.erase(g.shrooms.begin(), g.shrooms.begin() + 20);
  }
  // One try raises one of the two counters, so they add up to 600. Both must pass 100, or the
  // checks below would rest on too few sprouts or on no crowding.
  EXPECT_GT(added, 100);
  EXPECT_GT(refused, 100);
  expectNoOverlap(g);
  for (const Shroom& s : g.shrooms) {
    const MushroomKind& kind = MushroomKind::all[size_t(s.kind)];
    EXPECT_GE(s.pace, 0.8);
    EXPECT_LE(s.pace, 1.2);
    EXPECT_LE(s.size, kind.size.hi);
    // Ground kinds are not held to the limits of a log. On a log the sign of v tells the side, so
    // its bounds are checked on the absolute value.
    if (kind.ground) continue;
    EXPECT_GE(s.u, 0.08f);
    EXPECT_LE(s.u, 0.9f);
    EXPECT_GE(std::fabs(s.v), 0.55f);
    EXPECT_LE(std::fabs(s.v), 0.95f);
  }
}

TEST_F(GardenTest, ClusterChildrenShareTheirParentsSeedAndSide) {
  Garden g = make();
  bare(g);
  // A small parent, so that its children can clear it.
  g.shrooms = {Shroom{1, kNameko, 0.5f, -0.7f, 0, 0.035f, 0.123f, 1.0}};
  int joined = 0;
  // A sprout that succeeds is taken off again, so the next try meets the lone parent once more.
  // Having the parent's seed marks a child; other sprouts are skipped. The limit of 2000 tries
  // ends the loop if children stop coming.
  for (int n = 0; n < 2000 && joined < 4; ++n) {
    if (!g.sprout(1, MushroomKind::all[kNameko], 0)) continue;
    const Shroom s = g.shrooms.back();
    g.shrooms.pop_back();
    if (s.seed != 0.123f) continue;
    ++joined;
    EXPECT_LT(s.v, 0) << "children stay on their parent's side";
    EXPECT_LE(std::fabs(s.v), 0.95f);
    EXPECT_GE(std::fabs(s.v), 0.55f);
    // A child is 0.7 to 0.95 times its parent's size, here 0.0245 to 0.03325.
    EXPECT_LE(s.size, 0.035f * 0.95f);
    EXPECT_GE(s.size, 0.035f * 0.7f);
    EXPECT_NEAR(s.u, 0.5f, 0.04f + 1e-6f);
  }
  EXPECT_EQ(joined, 4);
}

TEST_F(GardenTest, BuyingFillsFromTheMiddleThenReplacesTheLeastValuableLog) {
  Garden g = make();
  g.points = 1000;
  // A fresh garden has shiitake on the three middle places, so two purchases fill the ends, the
  // left one first. At 40 points each they take 1000 down to 920.
  g.buy(MushroomKind::all[kNameko]);
  EXPECT_EQ(g.slots, (std::array<int64_t, 5>{1, 0, 0, 0, -1}));
  g.buy(MushroomKind::all[kNameko]);
  EXPECT_EQ(g.slots, (std::array<int64_t, 5>{1, 0, 0, 0, 1}));
  EXPECT_EQ(g.points, 920);
  EXPECT_EQ(w.defaults->integer("gardenPoints"), 920);

  // Two of these stand on place 1, with ages 0.2 and 0.4. Replacing that log must remove both and
  // leave the others in their order.
  g.shrooms = {shroom(0, kNameko, 0.1), shroom(1, kShiitake, 0.2), shroom(2, kShiitake, 0.3),
               shroom(1, kShiitake, 0.4), shroom(3, kShiitake, 0.5)};
  g.buy(MushroomKind::all[kEnoki]);  // shiitake on 1, 2 and 3: the leftmost goes
  EXPECT_EQ(g.slots, (std::array<int64_t, 5>{1, 2, 0, 0, 1}));
  ASSERT_EQ(g.shrooms.size(), 3u);
  EXPECT_EQ(g.shrooms[0].age, 0.1);
  EXPECT_EQ(g.shrooms[1].age, 0.3);
  EXPECT_EQ(g.shrooms[2].age, 0.5);
  EXPECT_EQ(g.points, 770);
  EXPECT_EQ(g.logsOf(kShiitake), 2);
  EXPECT_EQ(g.logsOf(kNameko), 2);

  // With all places empty, comparing the slots before and after a purchase tells which one was
  // filled: the middle first, then outwards, left before right.
  g.slots = {-1, -1, -1, -1, -1};
  std::vector<size_t> order;
  for (int n = 0; n < 5; ++n) {
    const auto before = g.slots;
    g.buy(MushroomKind::all[kShiitake]);
    for (size_t p = 0; p < 5; ++p)
      if (before[p] != g.slots[p]) order.push_back(p);
  }
  EXPECT_EQ(order, (std::vector<size_t>{2, 1, 3, 0, 4}));
}

TEST_F(GardenTest, BuyingWithoutEnoughPointsChangesNothing) {
  struct Row {
    int64_t points;
    int64_t kind;
    bool can;
  };
  // The rows sit on both sides of a price: 39 points do not buy a nameko and 40 do. A row that can
  // buy has exactly the price, so its points end at 0.
  for (const Row& r : {Row{39, kNameko, false}, Row{40, kNameko, true}, Row{0, kShiitake, false},
                       Row{14999, 6, false}, Row{15000, 6, true}}) {
    Garden g = make();
    g.points = r.points;
    int purchases = 0;
    auto listening = g.events().subscribe(
        [&](const GameEvent& e) { purchases += e.kind == GameEvent::Kind::purchase; });
    EXPECT_EQ(g.canBuy(MushroomKind::all[size_t(r.kind)]), r.can) << r.points;
    const auto slots = g.slots;
    g.buy(MushroomKind::all[size_t(r.kind)]);
    EXPECT_EQ(g.slots != slots, r.can) << r.points;
    EXPECT_EQ(purchases, r.can ? 1 : 0) << r.points;
    EXPECT_EQ(g.points, r.can ? 0 : r.points);
  }
  // A price of 0 is refused although a balance of 0 would cover it.
  MushroomKind free = MushroomKind::all[0];
  free.price = 0;
  Garden g = make();
  EXPECT_FALSE(g.canBuy(free));
}

TEST_F(GardenTest, HarvestPicksEveryRipeMushroomAndRecordsIt) {
  Garden g = make();
  bare(g);
  g.harvested = 10;
  g.points = 5;
  // Four have reached age 1; the enoki at 0.99 and the shiitake at 0.2 have not. No time passes
  // before the harvest, so growth cannot change the count.
  g.shrooms = {shroom(1, kShiitake, 1), shroom(2, kEnoki, 0.99), shroom(1, kShiitake, 1),
               shroom(3, kNameko, 1),   shroom(3, kShiitake, 1), shroom(0, kShiitake, 0.2)};
  std::vector<GameEvent> heard;
  auto listening = g.events().subscribe([&](const GameEvent& e) {
    // Checked inside the callback, because a listener that reads the store must already find the
    // new total, 10 + 4.
    EXPECT_EQ(w.defaults->integer("gardenHarvested"), 14) << "told once saved";
    heard.push_back(e);
  });
  EXPECT_EQ(g.ripeCount(), 4);
  EXPECT_EQ(g.ripeValue(), 6);
  EXPECT_EQ(g.harvest(), 4);
  EXPECT_EQ(g.points, 11);
  EXPECT_EQ(g.harvested, 14);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, GameEvent::Kind::harvest);
  EXPECT_EQ(heard[0].count, 4);
  EXPECT_EQ(heard[0].before, 10);
  EXPECT_EQ(heard[0].pointsBefore, 5);
  EXPECT_EQ(heard[0].points, 6);
  ASSERT_EQ(g.shrooms.size(), 2u);
  EXPECT_EQ(g.shrooms[0].kind, kEnoki);
  EXPECT_EQ(g.shrooms[1].age, 0.2);
  EXPECT_EQ(w.defaults->integer("gardenPoints"), 11);
  EXPECT_EQ(w.defaults->integer("gardenHarvested"), 14);

  EXPECT_EQ(g.harvest(), 0);
  EXPECT_EQ(heard.size(), 1u) << "nothing picked, nothing told";
  EXPECT_EQ(g.points, 11);
}

TEST_F(GardenTest, HarvestGrowsUpToNowFirst) {
  Garden g = make();
  bare(g);
  g.shrooms = {shroom(1, kShiitake, 0.99)};
  // No advance() is called here: harvest() must do the growing itself. The 10 s add 10 / 300 =
  // 0.033, which takes 0.99 past ripe.
  w.loop.advance(10);
  EXPECT_EQ(g.harvest(), 1);
}

TEST_F(GardenTest, FullLogsAndAFullGardenStopSprouting) {
  struct Row {
    const char* what;
    std::array<int64_t, 5> slots;
    std::array<int, 5> counts;
    bool sprouts;
  };
  // A log takes 13 mushrooms and the garden 64. The third row reaches 4 * 13 + 12 = 64 with one
  // place left on the last log, so there it is the total that stops sprouting.
  const Row rows[] = {
      {"13 on one log", {-1, -1, 0, -1, -1}, {0, 0, 13, 0, 0}, false},
      {"12 on one log", {-1, -1, 0, -1, -1}, {0, 0, 12, 0, 0}, true},
      {"64 in all", {0, 0, 0, 0, 0}, {13, 13, 13, 13, 12}, false},
      {"63 in all", {0, 0, 0, 0, 0}, {13, 13, 13, 12, 12}, true},
  };
  w.defaults->setNumber("gardenTimeScale", 60);
  for (const Row& r : rows) {
    Garden g = make();
    g.slots = r.slots;
    g.shrooms.clear();
    // Tiny and stacked at one spot per log, so new sprouts have room beside them.
    for (int64_t slot = 0; slot < 5; ++slot)
      for (int n = 0; n < r.counts[size_t(slot)]; ++n)
        g.shrooms.push_back(Shroom{slot, kShiitake, 0.5f, 0.6f, 0, 1e-4f, 0.5f, 1.0});
    const size_t before = g.shrooms.size();
    // Taken in steps of 100 s because a longer one could pass the two-minute limit and be dropped.
    // At scale 60 the five steps make 30000 s of growth.
    for (int n = 0; n < 5; ++n) {  // eight hours of growth
      w.loop.advance(100);
      g.advance();
    }
    EXPECT_EQ(g.shrooms.size() > before, r.sprouts) << r.what;
    EXPECT_LE(int64_t(g.shrooms.size()), Garden::capacity) << r.what;
    for (int64_t slot = 0; slot < 5; ++slot) EXPECT_LE(g.countOn(slot), Garden::perLog) << r.what;
  }
}

TEST_F(GardenTest, SavesAtLeastEveryTenSecondsWhileGrowing) {
  Garden g = make();
  w.loop.advance(5);
  g.advance();
  EXPECT_FALSE(w.defaults->data("garden3"));
  // Now 10.5 s have passed since creation, over the ten-second limit; the 5 s before were not.
  w.loop.advance(5.5);
  g.advance();
  ASSERT_TRUE(w.defaults->data("garden3"));
  EXPECT_EQ(g.lastSave, w.loop.now());
  const auto rec = nlohmann::json::parse(*w.defaults->data("garden3"));
  EXPECT_NEAR(rec.at("at").get<double>(), secondsSinceReferenceDate(w.loop.wallNow()), 1e-3);
  EXPECT_EQ(rec.at("slots"), nlohmann::json::parse("[-1,0,0,0,-1]"));
  // Whole numbers and fractions must keep their JSON types in the record, whatever their values.
  EXPECT_TRUE(rec.at("shrooms").at(0).at("slot").is_number_integer());
  EXPECT_TRUE(rec.at("shrooms").at(0).at("age").is_number_float());
}

TEST_F(GardenTest, TheSavedAtIsTheMomentOfLastNotOfSaving) {
  Garden g = make();
  const double at = secondsSinceReferenceDate(w.loop.wallNow());
  // The record must not claim growth up to a moment the garden has not reached, so it carries the
  // creation time, 500 s back.
  w.loop.advance(500);  // not watched: `last` stays
  g.save();
  const auto rec = nlohmann::json::parse(*w.defaults->data("garden3"));
  EXPECT_NEAR(rec.at("at").get<double>(), at, 1e-3);
}

TEST_F(GardenTest, OneSaveIsOneWrite) {
  Garden g = make();
  g.points = 20;
  int writes = 0;
  // The hook runs once for a write of the file. Misting changes both the mist day and the garden
  // record, so separate writes would count 2 here.
  w.defaults->beforeRenameHook = [&] { ++writes; };
  g.mist();
  EXPECT_EQ(writes, 1);
  g.buy(MushroomKind::all[kShiitake]);
  EXPECT_EQ(writes, 2);
  g.shrooms.push_back(shroom(2, kShiitake, 1));
  g.harvest();
  EXPECT_EQ(writes, 3);
}

TEST_F(GardenTest, EverythingSurvivesARestart) {
  w.defaults->setNumber("gardenTimeScale", 60);
  Garden a = make();
  a.points = 500;
  a.buy(MushroomKind::all[kNameko]);
  a.buy(MushroomKind::all[5]);
  for (int n = 0; n < 300; ++n) {
    w.loop.advance(1);
    a.advance();
    // Harvesting part of the way gives a harvest total to restore, and the 99 steps after it leave
    // mushrooms to compare.
    if (n == 200) a.harvest();
  }
  // Misting saves at once, so the file holds the garden's final state before it is opened again.
  a.mist();
  ASSERT_GT(a.shrooms.size(), 3u);
  ASSERT_GT(a.harvested, 0);

  w.reopen();
  LogCapture logs;
  Garden b(*w.defaults, w.loop, w.random);
  EXPECT_TRUE(logs.lines().empty());
  // No time passes between saving and loading, so the new garden has no gap to grow and the two
  // records can be compared as exact text.
  EXPECT_EQ(b.record(), a.record());
  EXPECT_EQ(b.slots, a.slots);
  EXPECT_EQ(b.harvested, a.harvested);
  EXPECT_EQ(b.points, a.points);
  EXPECT_EQ(b.moisture, a.moisture);
  ASSERT_EQ(b.shrooms.size(), a.shrooms.size());
  for (size_t i = 0; i < a.shrooms.size(); ++i) {
    EXPECT_EQ(b.shrooms[i].u, a.shrooms[i].u);
    EXPECT_EQ(b.shrooms[i].age, a.shrooms[i].age);
    EXPECT_EQ(b.shrooms[i].seed, a.shrooms[i].seed);
  }
  EXPECT_TRUE(b.mistedToday());
}

TEST_F(GardenTest, PointsNeverWrap) {
  Garden g = make();
  // Adding 10 to 2 below the maximum would overflow, which is undefined for signed integers; the
  // total stops at the maximum instead. Taking points away from there works as usual.
  g.points = std::numeric_limits<int64_t>::max() - 2;
  g.addPoints(10);
  EXPECT_EQ(g.points, std::numeric_limits<int64_t>::max());
  g.addPoints(-5);
  EXPECT_EQ(g.points, std::numeric_limits<int64_t>::max() - 5);
}

// Two runs of one seed end alike, mushroom for mushroom. A few figures of the end are
// pinned by name, so a change to a rule, a constant or the order random numbers are
// drawn in shows as the figure that moved.
TEST_F(GardenTest, SeededSimulationIsRepeatable) {
  struct End {
    std::vector<Shroom> shrooms;
    std::array<int64_t, Garden::places> slots;
    double moisture;
    int64_t harvested, points;
  };
  // Each run builds its own world with the same seed, so the second cannot inherit saved state,
  // clock time or random draws from the first.
  auto run = [] {
    GameWorld world(42);
    world.defaults->setNumber("gardenTimeScale", 60);
    Garden g(*world.defaults, world.loop, world.random);
    g.points = 200;
    for (int n = 0; n < 1000; ++n) {
      // A step is 1/15 s, or 4 s of growth at scale 60, so 1000 steps make 4000 s. The harvest
      // comes round six times, at n = 149, 299 and so on to 899.
      world.loop.advance(1.0 / 15);
      g.advance();
      if (n % 150 == 149) g.harvest();
      if (n == 300) g.buy(MushroomKind::all[kNameko]);
      if (n == 500) g.mist();
    }
    return End{g.shrooms, g.slots, g.moisture, g.harvested, g.points};
  };
  const End a = run(), b = run();
  ASSERT_EQ(a.shrooms.size(), b.shrooms.size());
  for (size_t i = 0; i < a.shrooms.size(); ++i) {
    // The fields are compared exactly, not within a tolerance, since equal steps on equal input
    // must give equal bits.
    const Shroom &p = a.shrooms[i], &q = b.shrooms[i];
    EXPECT_EQ(p.slot, q.slot) << i;
    EXPECT_EQ(p.kind, q.kind) << i;
    EXPECT_EQ(p.u, q.u) << i;
    EXPECT_EQ(p.v, q.v) << i;
    EXPECT_EQ(p.age, q.age) << i;
    EXPECT_EQ(p.size, q.size) << i;
    EXPECT_EQ(p.seed, q.seed) << i;
    EXPECT_EQ(p.pace, q.pace) << i;
  }
  EXPECT_EQ(a.slots, b.slots);
  EXPECT_EQ(a.moisture, b.moisture);
  EXPECT_EQ(a.harvested, b.harvested);
  EXPECT_EQ(a.points, b.points);

  EXPECT_EQ(a.harvested, 87);
  // The sum is 200 to start with, less 40 for the nameko log, plus 87 earned from the 87 mushrooms
  // picked.
  EXPECT_EQ(a.points, 247);
  EXPECT_EQ(a.shrooms.size(), 19u);
  EXPECT_EQ(a.slots, (std::array<int64_t, Garden::places>{1, 0, 0, 0, -1}));
  long ripe = 0, nameko = 0;
  double ages = 0;
  for (const Shroom& s : a.shrooms) {
    ripe += s.ripe();
    nameko += s.kind == kNameko;
    ages += s.age;
  }
  EXPECT_EQ(ripe, 12);
  EXPECT_EQ(nameko, 4);
  // The 12 ripe ones have stopped at age 1, so the other seven add up to about 4.64.
  EXPECT_NEAR(ages, 16.637918, 1e-6);
  // After the misting 499 steps remain, 1996 s of scaled time, and drying from 1.0 takes 357.
  EXPECT_NEAR(a.moisture, 0.15, 1e-9) << "dried out again since the mist";
}

}  // namespace
}  // namespace pg
