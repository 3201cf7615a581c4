/*
 * Drives BambooGrove through growth, sprouting, digging, felling, buying kinds and saving, on a
 * clock and random source that the tests control. The usual step is w.loop.advance to move time,
 * then g.advance to turn the elapsed time, multiplied by gardenTimeScale, into growth. Groves in
 * the fixture share one Garden, whose points they earn and spend, and one defaults store, so what
 * one grove saves the next can load. Many tests overwrite g.culms or garden.points directly to
 * start from an exact state.
 */
#include "game/bamboo_grove.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>

#include "game/bamboo_kind.h"
#include "game/game_world.h"
#include "game/garden.h"

namespace pg {
namespace {

using nlohmann::json;
using testing::GameWorld;
using testing::LogCapture;
using Culm = BambooGrove::Culm;

constexpr int64_t kMoso = 0;
constexpr int64_t kMadake = 1;
constexpr int64_t kBlack = 2;

// By default each culm stands in the same spot. Lists built from it skip the spacing check that
// sprout makes, which is fine where only age and kind matter.
Culm culm(double age, int64_t kind = kMoso, double pace = 1.0, float x = 0.5f, float z = 0.5f) {
  return Culm{x, z, age, 0.4f, pace, kind};
}

// The order of the members matters: garden is built from w and so must come after it. Groves from
// make refer to both and must not outlive the fixture.
class GroveTest : public ::testing::Test {
 protected:
  GameWorld w;
  Garden garden{*w.defaults, w.loop, w.random};
  BambooGrove make() { return BambooGrove(*w.defaults, w.loop, w.random, garden); }
};

TEST_F(GroveTest, AFreshGroveHasReadyAndComingShootsWithoutSaving) {
  for (uint64_t seed : {1, 2, 3, 42, 777}) {
    w.random.reseed(seed);
    BambooGrove g = make();
    ASSERT_GE(g.culms.size(), 1u);
    ASSERT_LE(g.culms.size(), 5u);
    int ready = 0;
    for (const Culm& c : g.culms) {
      EXPECT_EQ(c.kind, kMoso);
      // Ages come from two separate bands, ready or still coming, so nothing starts between 0.8
      // and 1.05 and no shoot is about to turn ready at once.
      EXPECT_TRUE((c.age >= 1.05 && c.age <= 1.3) || (c.age >= 0.5 && c.age <= 0.8)) << c.age;
      ready += c.age >= 1;
    }
    EXPECT_LE(ready, 3);
    EXPECT_EQ(g.readyCount(), ready);
    EXPECT_EQ(g.unlocked, std::set<int64_t>{0});
    EXPECT_EQ(g.planting, 0);
  }
  EXPECT_FALSE(w.defaults->all().contains("grove2"));
  EXPECT_FALSE(std::filesystem::exists(w.dir / "defaults.json"));
}

TEST_F(GroveTest, AgeAdvancesAtTheRateOfTheStageAChunkStartsIn) {
  struct Row {
    double age;
    double pace;
    bool fertilized;
    double after;  // one 600-second chunk
  };
  // One unit of age takes 86400 s below 1, 345600 s from 1 to 2 and 604800 s from 2 to 3. The rate
  // is picked at the start of a chunk and held to its end: 1.999 gains 600 / 345600 = 0.0017 and
  // passes 2 without slowing down. Pace and fertiliser multiply the gain, and 3 is the ceiling.
  const Row rows[] = {
      {0.999, 1, false, 0.999 + 600.0 / 86400},   // becomes diggable
      {1.999, 1, false, 1.999 + 600.0 / 345600},  // keeps the shoot rate past 2
      {2.5, 1, false, 2.5 + 600.0 / 604800},
      {2.9999, 1, false, 3},
      {3, 1, false, 3},
      {0.5, 1.15, false, 0.5 + 600.0 / 86400 * 1.15},
      {0.5, 1, true, 0.5 + 600.0 / 86400 * 2},
  };
  w.defaults->setNumber("gardenTimeScale", 5);
  for (const Row& r : rows) {
    BambooGrove g = make();
    if (r.fertilized) {
      g.fertilize();
    } else {
      // The rows share one store and the fertilised day lives there, so a plain row clears it and
      // does not depend on the order of the rows.
      w.defaults->remove("groveFertDay");
    }
    g.culms = {culm(r.age, kMoso, r.pace)};
    g.resume();
    // 120 s at scale 5 is 600 s, exactly one chunk.
    w.loop.advance(120);
    g.advance();
    EXPECT_DOUBLE_EQ(g.culms[0].age, r.after) << r.age;
  }
  const BambooGrove g = make();
  EXPECT_EQ(std::count_if(g.culms.begin(), g.culms.end(), [](const Culm& c) { return c.age == 3; }),
            0);
}

TEST_F(GroveTest, ThreeSecondsAwayMeansSevenHundredAndTwentySecondChunksAtScaleSixty) {
  w.defaults->setNumber("gardenTimeScale", 60);
  BambooGrove g = make();
  g.culms = {culm(0)};
  w.loop.advance(120);  // 7200 s: twelve chunks
  g.advance();
  EXPECT_NEAR(g.culms[0].age, 7200.0 / 86400, 1e-12);
  // One second more than the gap above and nothing grows at all: a gap of 121 s is skipped, not
  // cut to 120. last still moves to now, so the skipped time is not made up later.
  w.loop.advance(121);
  g.advance();
  EXPECT_NEAR(g.culms[0].age, 7200.0 / 86400, 1e-12);
  EXPECT_EQ(g.last, w.loop.now());
}

TEST_F(GroveTest, AFullGroveNeverSproutsUntilRoomIsMade) {
  w.defaults->setNumber("gardenTimeScale", 1000);
  BambooGrove g = make();
  g.culms.clear();
  // The 60 culms stand from x 0.03 to 0.915. Each needs 0.1 of age, 60480 s, and a single step
  // below brings 120000 s, so all are grown by the time fell is called.
  for (int i = 0; i < 60; ++i)
    g.culms.push_back(culm(2.9, kMoso, 1, 0.03f + 0.015f * float(i), 0.5f));
  for (int n = 0; n < 10; ++n) {  // about two weeks
    w.loop.advance(120);
    g.advance();
    ASSERT_EQ(g.culms.size(), 60u);
  }
  EXPECT_EQ(g.fell(), 60);
  // A sprout is a matter of chance, so up to ten steps are allowed for the first one.
  for (int n = 0; n < 10 && g.culms.empty(); ++n) {
    w.loop.advance(120);
    g.advance();
  }
  EXPECT_FALSE(g.culms.empty());
}

TEST_F(GroveTest, HugeTimeScalesStayBounded) {
  // 100 s at this scale is 1e302 s: still a finite double, but far beyond any integer type and
  // beyond what could be worked off in chunks of 600 s. Growth has to be capped before it is
  // counted out.
  w.defaults->setNumber("gardenTimeScale", 1e300);
  BambooGrove g = make();
  w.loop.advance(100);
  g.advance();
  EXPECT_LE(int64_t(g.culms.size()), BambooGrove::capacity);
  for (const Culm& c : g.culms) {
    EXPECT_GE(c.age, 0);
    EXPECT_LE(c.age, 3);
  }
}

TEST_F(GroveTest, SproutsKeepTheirSpacing) {
  BambooGrove g = make();
  g.culms.clear();
  int refused = 0;
  // sprout returns false when it adds nothing. 400 tries are many more than the ground has room
  // for, so some must be refused.
  for (int n = 0; n < 400; ++n) refused += !g.sprout(0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(g.culms.size(), 30u);
  for (size_t i = 0; i < g.culms.size(); ++i) {
    const Culm& a = g.culms[i];
    EXPECT_GE(a.x, 0.03f);
    EXPECT_LE(a.x, 0.97f);
    EXPECT_GE(a.z, 0.05f);
    EXPECT_LE(a.z, 1.0f);
    for (size_t j = 0; j < i; ++j) {
      const Culm& b = g.culms[j];
      // Two culms clash only when they are near in both directions. The allowed width grows with
      // z, from about 0.014 at z 0.05 to 0.042 at z 1, and is taken at the later culm a, the one
      // that had to fit in beside b. Swapping a and b would test a different rule.
      const bool close = std::fabs(a.z - b.z) < 0.12f &&
                         std::fabs(a.x - b.x) < (0.3f + 0.7f * a.z) * 0.025f / 0.6f;
      ASSERT_FALSE(close) << i << " too close to " << j;
    }
  }
}

TEST_F(GroveTest, ChoosingUnlocksWithExactlyEnoughPointsThenCostsNothing) {
  BambooGrove g = make();
  garden.points = 300;
  int told = 0;
  auto listening = g.events().subscribe([&](const GameEvent& e) {
    if (e.kind == GameEvent::Kind::purchase) told++;
  });
  g.choose(BambooKind::all[kMadake]);
  EXPECT_EQ(garden.points, 0);
  EXPECT_EQ(g.unlocked, (std::set<int64_t>{0, 1}));
  EXPECT_EQ(g.planting, kMadake);
  EXPECT_EQ(w.defaults->integers("groveUnlocked"), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(w.defaults->integer("grovePlanting"), kMadake);
  EXPECT_EQ(w.defaults->integer("gardenPoints"), 0);

  // With no points left, changing back and forth still works: the price is paid once, at
  // unlocking.
  g.choose(BambooKind::all[kMoso]);
  g.choose(BambooKind::all[kMadake]);
  EXPECT_EQ(g.planting, kMadake);
  EXPECT_EQ(garden.points, 0);

  // 999 points do not buy this kind, and the refusal must leave points, planting and the unlocked
  // set as they were.
  garden.points = 999;
  g.choose(BambooKind::all[kBlack]);
  EXPECT_EQ(garden.points, 999);
  EXPECT_EQ(g.planting, kMadake);
  EXPECT_EQ(g.unlocked, (std::set<int64_t>{0, 1}));
  EXPECT_EQ(told, 3) << "bought, then two changes of kind; a refusal is no news";

  // A single try may find no room. The || stops at the first success, so back() is the culm just
  // planted.
  ASSERT_TRUE(g.sprout(0.1) || g.sprout(0.1) || g.sprout(0.1));
  EXPECT_EQ(g.culms.back().kind, kMadake);
}

TEST_F(GroveTest, DiggingPaysForEveryReadyShoot) {
  BambooGrove g = make();
  garden.points = 100;
  g.dug = 7;
  // Ready means 1 <= age < 2, so 1.5, 1.0, 1.2 and 1.99 count, while 2.0 is already too old. The
  // three moso and one madake are worth 23 together. The other three stay, in their old order.
  g.culms = {culm(1.5), culm(0.5), culm(1.0), culm(1.2, kMadake), culm(2.5), culm(1.99), culm(2.0)};
  std::vector<GameEvent> heard;
  auto listening = g.events().subscribe([&](const GameEvent& e) { heard.push_back(e); });
  EXPECT_EQ(g.readyShoots().size(), 4u);
  EXPECT_EQ(g.readyValue(), 23);
  EXPECT_EQ(g.digShoots(), 4);
  EXPECT_EQ(garden.points, 123);
  EXPECT_EQ(g.dug, 11);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, GameEvent::Kind::harvest);
  EXPECT_EQ(heard[0].count, 4);
  // before and pointsBefore hold the totals from before the dig, while points is the gain alone:
  // 100 + 23 = 123.
  EXPECT_EQ(heard[0].before, 7);
  EXPECT_EQ(heard[0].pointsBefore, 100);
  EXPECT_EQ(heard[0].points, 23);
  ASSERT_EQ(g.culms.size(), 3u);
  EXPECT_EQ(g.culms[0].age, 0.5);
  EXPECT_EQ(g.culms[1].age, 2.5);
  EXPECT_EQ(g.culms[2].age, 2.0);
  EXPECT_EQ(w.defaults->integer("groveDug"), 11);
  EXPECT_EQ(w.defaults->integer("gardenPoints"), 123);

  EXPECT_EQ(g.digShoots(), 0);
  EXPECT_EQ(heard.size(), 1u) << "nothing dug, nothing told";
}

TEST_F(GroveTest, FellingTopplesGrownCulmsForThreeSeconds) {
  BambooGrove g = make();
  garden.points = 1;
  // Only age 3 counts as grown, so 2.7 is left standing. The two felled culms bring 40 points, 1
  // to 41, and move from culms to falling, stamped with the time of the cut.
  g.culms = {culm(3, kMoso), culm(2.7), culm(3, kBlack)};
  EXPECT_EQ(g.grownBamboo().size(), 2u);
  const double at = w.loop.now();
  std::vector<GameEvent> heard;
  auto listening = g.events().subscribe([&](const GameEvent& e) { heard.push_back(e); });
  EXPECT_EQ(g.fell(), 2);
  EXPECT_EQ(garden.points, 41);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, GameEvent::Kind::fell);
  EXPECT_EQ((std::array{heard[0].count, heard[0].before, heard[0].pointsBefore, heard[0].points}),
            (std::array<int64_t, 4>{2, 0, 1, 40}));
  EXPECT_EQ(g.felled, 2);
  ASSERT_EQ(g.falling.size(), 2u);
  EXPECT_EQ(g.falling[0].at, at);
  EXPECT_EQ(g.falling[1].culm.kind, kBlack);
  ASSERT_EQ(g.culms.size(), 1u);

  EXPECT_EQ(g.fell(), 0);  // nothing grown: the toppling ones stay
  EXPECT_EQ(g.falling.size(), 2u);
  EXPECT_EQ(heard.size(), 1u) << "nothing felled, nothing told";
  // At exactly 3 s both are still falling; they go only once more than 3 s have passed, here at
  // 3.1.
  w.loop.advance(3);
  g.advance();
  EXPECT_EQ(g.falling.size(), 2u);
  w.loop.advance(0.1);
  g.advance();
  EXPECT_TRUE(g.falling.empty());

  g.culms.push_back(culm(3));
  w.loop.advance(200);  // an unwatched gap still lets toppled culms go
  g.fell();
  ASSERT_EQ(g.falling.size(), 1u);
  w.loop.advance(500);
  g.advance();
  EXPECT_TRUE(g.falling.empty());
}

TEST_F(GroveTest, FertilisingOncePerDay) {
  BambooGrove g = make();
  EXPECT_FALSE(g.fertilizedToday());
  g.fertilize();
  EXPECT_TRUE(g.fertilizedToday());
  EXPECT_EQ(w.defaults->string("groveFertDay"), "2024-06-15");
  EXPECT_FALSE(w.defaults->all().contains("grove2"));  // nothing else saved
  // The store holds the day of the last use, so a new day makes fertilising possible again without
  // anything being reset.
  w.loop.advance(86400);
  EXPECT_FALSE(g.fertilizedToday());
  g.fertilize();
  EXPECT_EQ(w.defaults->string("groveFertDay"), "2024-06-16");
}

TEST_F(GroveTest, UnlockedKinds) {
  struct Row {
    const char* what;
    std::optional<json> stored;
    std::set<int64_t> unlocked;
    bool logged;
  };
  // Kind 0 is in every result, stored or not, and duplicates collapse. An entry that is no integer
  // voids the whole list, so the 2 beside "x" is lost, whereas integers out of range are dropped
  // one by one and the 3 survives.
  const Row rows[] = {
      {"absent", std::nullopt, {0}, false},
      {"2 and 3", json{2, 3}, {0, 2, 3}, false},
      {"with 0 twice", json{0, 0, 4}, {0, 4}, false},
      {"a string inside", json{2, "x"}, {0}, true},
      {"not a list", json("all"), {0}, true},
      {"out of range", json{7, -1, 3}, {0, 3}, true},
  };
  for (const Row& r : rows) {
    // This world hides the fixture's: the unlocked kinds are read when a grove is built, so each
    // row needs a store that holds its own value by then.
    GameWorld w;
    if (r.stored) {
      std::ofstream(w.dir / "defaults.json") << json{{"groveUnlocked", *r.stored}}.dump();
      w.reopen();
    }
    LogCapture logs;
    Garden garden(*w.defaults, w.loop, w.random);
    BambooGrove g(*w.defaults, w.loop, w.random, garden);
    EXPECT_EQ(g.unlocked, r.unlocked) << r.what;
    EXPECT_EQ(logs.contains("groveUnlocked"), r.logged) << r.what;
    EXPECT_LE(logs.lines().size(), 1u) << r.what;
  }
}

TEST_F(GroveTest, OneDigIsOneWrite) {
  BambooGrove g = make();
  g.culms = {culm(1.5), culm(3)};
  int writes = 0;
  // The hook counts writes of the file. A dig changes the culms, the dug total and the garden's
  // points, and all of it must go out in one write, so that the file never holds points for shoots
  // that are still in the ground.
  w.defaults->beforeRenameHook = [&] { ++writes; };
  g.digShoots();
  EXPECT_EQ(writes, 1);
  g.fell();
  EXPECT_EQ(writes, 2);
}

TEST_F(GroveTest, EverythingSurvivesARestart) {
  w.defaults->setNumber("gardenTimeScale", 600);
  BambooGrove a = make();
  garden.points = 400;
  a.choose(BambooKind::all[kMadake]);
  for (int n = 0; n < 5; ++n) {  // three and a half days
    w.loop.advance(100);
    a.advance();
  }
  a.digShoots();
  ASSERT_GT(a.culms.size(), 3u);
  ASSERT_GT(a.dug, 0);
  // An explicit save brings the stored culms up to date, so the comparison below does not hang on
  // when the grove last saved by itself.
  a.save();

  w.reopen();
  // Capturing starts after the reopen, so only what Garden and the grove say while loading counts:
  // their own saved data must raise no complaint.
  LogCapture logs;
  Garden g2(*w.defaults, w.loop, w.random);
  BambooGrove b(*w.defaults, w.loop, w.random, g2);
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_EQ(b.record(), a.record());
  EXPECT_EQ(b.dug, a.dug);
  EXPECT_EQ(b.felled, a.felled);
  EXPECT_EQ(b.planting, kMadake);
  EXPECT_EQ(b.unlocked, a.unlocked);
  EXPECT_EQ(g2.points, garden.points);
}

// Two runs of one seed end alike, culm for culm. A few figures of the end are pinned
// by name, so a change to a rule, a constant or the order random numbers are drawn in
// shows as the figure that moved.
TEST_F(GroveTest, SeededSimulationIsRepeatable) {
  struct End {
    std::vector<Culm> culms;
    int64_t dug, felled, points;
  };
  // Captures nothing and builds its own world from seed 42, so the second run cannot inherit
  // anything from the first.
  auto run = [] {
    GameWorld world(42);
    world.defaults->setNumber("gardenTimeScale", 20000);  // two weeks
    Garden garden(*world.defaults, world.loop, world.random);
    BambooGrove g(*world.defaults, world.loop, world.random, garden);
    // 1000 steps of 1/15 s at scale 20000 come to about 1.33 million seconds, or 15 days, each
    // step covering some 1333 s.
    for (int n = 0; n < 1000; ++n) {
      world.loop.advance(1.0 / 15);
      g.advance();
      if (n == 200 || n == 500) g.digShoots();
      // Fells at n = 99, 199 and so on up to 999. That last one is the final step, which is why no
      // grown culm is left at the end.
      if (n % 100 == 99) g.fell();
      if (n == 400) g.fertilize();
    }
    return End{g.culms, g.dug, g.felled, garden.points};
  };
  const End a = run(), b = run();
  ASSERT_EQ(a.culms.size(), b.culms.size());
  for (size_t i = 0; i < a.culms.size(); ++i) {
    const Culm &p = a.culms[i], &q = b.culms[i];
    // Exact equality is meant, even for floating point: the same draws and sums in the same order
    // give the same bits, so a tolerance would only hide a difference.
    EXPECT_EQ(p.x, q.x) << i;
    EXPECT_EQ(p.z, q.z) << i;
    EXPECT_EQ(p.age, q.age) << i;
    EXPECT_EQ(p.seed, q.seed) << i;
    EXPECT_EQ(p.pace, q.pace) << i;
    EXPECT_EQ(p.kind, q.kind) << i;
  }
  EXPECT_EQ(a.dug, b.dug);
  EXPECT_EQ(a.felled, b.felled);
  EXPECT_EQ(a.points, b.points);

  EXPECT_EQ(a.dug, 29);
  EXPECT_EQ(a.felled, 17);
  EXPECT_EQ(a.points, 315);
  EXPECT_EQ(a.culms.size(), 26u);
  long shoots = 0, grown = 0;
  double ages = 0, xs = 0;
  for (const Culm& c : a.culms) {
    shoots += c.age < 2;
    grown += c.age >= 3;
    ages += c.age;
    xs += c.x;
  }
  // 19 of the 26 culms are under 2 and none has reached 3, so the other 7 are in between.
  EXPECT_EQ(shoots, 19);
  EXPECT_EQ(grown, 0) << "felled every 100 steps";
  EXPECT_NEAR(ages, 43.965257, 1e-6);
  // x is a float, so this sum has a looser tolerance than the sum of the double ages.
  EXPECT_NEAR(xs, 12.45964, 1e-4);
}

}  // namespace
}  // namespace pg
