/*
 * Drives the creature simulation directly, with seeded random numbers and hand-fed time steps, so
 * each run repeats exactly. Tests either spawn creatures through the model or replace its list
 * with hand-made ones, then call update and read the same list back. The early tests cover
 * starting values, the middle ones motion, retirement, the population limit and visibility. The
 * last runs two simulated hours and compares arrivals with their configured rates. Side and
 * direction follow one convention throughout: facing −1 enters from the left and moves right,
 * facing +1 does the reverse.
 */
#include "scenes/deepsea/sea_life.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace pg::deepsea {
namespace {

// One simulation step, at 30 steps a second.
constexpr float kDt = 1.0f / 30;

// A screen 982 points tall, where sizes and speeds are those of the tables.
struct SeaLifeTest : ::testing::Test {
  // Declared before life because members are initialised in declaration order and life is
  // constructed with it.
  Random random{7};
  SeaLife life{random, 1512, 982};
};

// Age 10 of 300 keeps the creature clear of both ends of its life, so a test sees retirement only
// if it changes age, life or position itself.
Creature make(int kind, float x, float y, float size) {
  Creature c;
  c.kind = float(kind);
  c.x = x;
  c.y = y;
  c.size = size;
  c.distance = 0.5f;
  c.life = 300;
  c.age = 10;
  return c;
}

// A height of 800 gives about 0.81. A height of 400 would give about 0.41 and is held at 0.6.
TEST_F(SeaLifeTest, ScaleFollowsTheScreenHeightButNotBelowSixTenths) {
  EXPECT_FLOAT_EQ(life.scale(), 1.0f);
  Random r{1};
  EXPECT_FLOAT_EQ(SeaLife(r, 1280, 800).scale(), 800.0f / 982);
  EXPECT_FLOAT_EQ(SeaLife(r, 800, 400).scale(), 0.6f);
}

// Starting ages of 3 to 20 seconds, unlike spawn's 0, mean the first animals are past their
// fade-in. The middle band runs from 151.2 to 1360.8 on this width.
TEST_F(SeaLifeTest, StartPopulationIsTwelveGelatinousAnimalsPartWayThroughTheirLives) {
  life.populate(false);
  const auto& cs = life.creatures();
  ASSERT_EQ(cs.size(), 12u);
  const int kinds[] = {0, 0, 0, 0, 0, 1, 1, 1, 8, 8, 8, 3};
  for (size_t i = 0; i < cs.size(); i++) {
    EXPECT_EQ(cs[i].kind, float(kinds[i])) << i;
    EXPECT_GE(cs[i].age, 3.0f);
    EXPECT_LE(cs[i].age, 20.0f);
    EXPECT_GE(cs[i].x, 0.1f * 1512);  // anywhere: inside the middle band
    EXPECT_LE(cs[i].x, 0.9f * 1512);
  }
}

// The two extra creatures follow the usual twelve, at indices 12 and 13. Both are edge kinds, yet
// they start on screen with an age of at least 3 so they can be seen at once.
TEST_F(SeaLifeTest, TestSharkAddsAnOarfishAndASubmersibleJustInsideTheirEdges) {
  life.populate(true);
  const auto& cs = life.creatures();
  ASSERT_EQ(cs.size(), 14u);
  for (size_t i : {12u, 13u}) {
    const Creature& c = cs[i];
    EXPECT_EQ(c.kind, i == 12 ? 11.0f : 12.0f);
    // Distance from the edge it entered by: the left one for facing −1, the right one otherwise.
    const float inside = c.facing < 0 ? c.x : 1512 - c.x;
    EXPECT_NEAR(inside, 0.3f * c.size, 1e-2f * c.size);
    EXPECT_GT(-c.facing * c.vx, 0) << "swims into the screen";
    EXPECT_GE(c.age, 3.0f);
    EXPECT_LE(c.age, 20.0f);
  }
}

// Direction must agree with facing even when the start position is random, or the animal would
// swim tail first.
TEST_F(SeaLifeTest, EdgeKindsSwimInFromTheirSideEvenWhenPlacedAnywhere) {
  for (int kind : {4, 7, 9, 10, 11, 12}) {
    for (bool anywhere : {false, true}) {
      for (int n = 0; n < 12; n++) {
        life.creatures().clear();
        life.spawn(kind, anywhere);
        const Creature& c = life.creatures().back();
        EXPECT_EQ(c.kind, float(kind));
        EXPECT_EQ(c.age, 0.0f);
        EXPECT_TRUE(c.facing == 1 || c.facing == -1);
        EXPECT_GT(-c.facing * c.vx, 0) << kind;
        if (anywhere) {
          EXPECT_GE(c.x, 0.1f * 1512);
          EXPECT_LE(c.x, 0.9f * 1512);
        } else {
          // The start lies 1.1 sizes outside the edge: a creature of size 400 begins at −440 or at
          // 1952.
          EXPECT_FLOAT_EQ(c.x, c.facing < 0 ? -1.1f * c.size : 1512 + 1.1f * c.size);
        }
      }
    }
  }
}

// The ranges hold for a scale of 1, which the fixture's height gives. Forty draws per kind sample
// each range without proving that its ends are reached.
TEST_F(SeaLifeTest, SpawnedKindsKeepTheirRanges) {
  struct Case {
    int kind;
    float zzLo, zzHi, sizeLo, sizeHi, lifeLo, lifeHi;
  };
  // Sizes before the division by distance (bubbles are not divided).
  const Case cases[] = {
      {0, 0.35f, 1, 20, 42, 40, 90},     {1, 0.35f, 1, 14, 26, 40, 90},
      {2, 0.35f, 1, 30, 70, 2.5f, 4},    {3, 0.35f, 1, 120, 200, 40, 90},
      {4, 0.35f, 1, 40, 65, 400, 400},   {5, 1, 1, 2, 6, 60, 60},
      {7, 0.45f, 1, 170, 300, 400, 400}, {8, 0.35f, 1, 26, 42, 40, 90},
      {9, 0.6f, 1, 380, 560, 400, 400},  {10, 0.7f, 1, 520, 760, 400, 400},
      {11, 0.6f, 1, 380, 560, 400, 400}, {12, 0.5f, 1, 220, 330, 400, 400},
  };
  for (const Case& k : cases) {
    for (int n = 0; n < 40; n++) {
      life.creatures().clear();
      life.spawn(k.kind, false);
      const Creature& c = life.creatures().back();
      EXPECT_GE(c.distance, k.zzLo) << k.kind;
      EXPECT_LE(c.distance, k.zzHi) << k.kind;
      // Spawning divides the table size by distance, so multiplying undoes it: a base of 200 at
      // distance 0.5 is stored as 400. The 0.1 percent slack below absorbs the rounding of that
      // round trip.
      const float base = c.size * (k.kind == 5 ? 1 : c.distance);
      EXPECT_GE(base, k.sizeLo * 0.999f) << k.kind;
      EXPECT_LE(base, k.sizeHi * 1.001f) << k.kind;
      EXPECT_GE(c.life, k.lifeLo) << k.kind;
      EXPECT_LE(c.life, k.lifeHi) << k.kind;
      if (k.kind == 5) {
        EXPECT_EQ(c.y, -10.0f);
        EXPECT_GE(c.vy, 50.0f);
        EXPECT_LE(c.vy, 110.0f);
        EXPECT_NEAR(c.x, 756, 0.3f * 1512 + 0.01f);
      }
      if (k.kind == 11) {
        // The oarfish travels along its tilted body, so its vertical speed follows from rot and
        // vx.
        EXPECT_NEAR(c.vy, c.vx * std::tan(c.rot), 1e-3f);
      }
    }
  }
}

// Fish that differed in distance or direction would drift apart, so both must be equal across a
// school. Twenty schools give both sides a chance to occur, and the final checks require that each
// did.
TEST_F(SeaLifeTest, SchoolsShareDistanceSideAndDirection) {
  bool sawLeft = false, sawRight = false;
  for (int n = 0; n < 20; n++) {
    life.creatures().clear();
    life.school();
    const auto& fish = life.creatures();
    ASSERT_GE(fish.size(), 6u);
    ASSERT_LE(fish.size(), 14u);
    const Creature& first = fish.front();
    (first.facing < 0 ? sawLeft : sawRight) = true;
    for (const Creature& c : fish) {
      EXPECT_EQ(c.kind, 6.0f);
      EXPECT_EQ(c.distance, first.distance);
      EXPECT_EQ(c.facing, first.facing);
      // From the left: facing −1 and swimming right, starting off screen.
      if (c.facing < 0) {
        EXPECT_GT(c.vx, 0);
        EXPECT_LE(c.x, -2 * c.size + 1e-3f);
      } else {
        EXPECT_LT(c.vx, 0);
        EXPECT_GE(c.x, 1512 + 2 * c.size - 1e-3f);
      }
    }
  }
  EXPECT_TRUE(sawLeft);
  EXPECT_TRUE(sawRight);
}

// A fish outside the screen but heading inwards must not count as having left. One second of steps
// is enough to catch a rule that looks at position alone.
TEST_F(SeaLifeTest, StaggeredSchoolFishSurviveUntilTheyHaveCrossed) {
  life.creatures().clear();
  life.school();
  const size_t n = life.creatures().size();
  // The fish farthest behind starts up to 160 points off screen.
  for (int i = 0; i < 30; i++) life.update(kDt, i * kDt);
  EXPECT_EQ(life.count(6), int(n));
}

// update moves a creature with its old velocity before computing the new one, so position and
// velocity are checked against different formulas.
TEST_F(SeaLifeTest, FirstStepMovesByTheVelocityItWasBornWith) {
  life.creatures().clear();
  life.spawn(0, true);
  const Creature before = life.creatures().front();
  life.update(kDt, 5.0);
  const Creature& after = life.creatures().front();
  EXPECT_FLOAT_EQ(after.x, before.x + before.vx * kDt);
  EXPECT_FLOAT_EQ(after.y, before.y);
  EXPECT_FLOAT_EQ(after.age, kDt);
  // Then the pulse of the bell decides.
  const float pulse = std::max(0.0f, std::sin(10 * before.phase + 1.3f * 5.0f));
  // At distance 0.5 a full pulse gives a rise of 12 and the rest phase a sinking of 6, since the
  // pulse never goes below 0.
  EXPECT_FLOAT_EQ(after.vy, (pulse * 9 - 3) / before.distance);
}

// The body turns first, and the jet then uses the new angle, so the expectations read s.rot and
// not 0.4.
TEST_F(SeaLifeTest, FireflySquidJetsAlongItsBody) {
  Creature c = make(8, 700, 500, 30);
  c.rot = 0.4f;
  c.spin = 0.3f;
  c.phase = 0.2f;
  life.creatures() = {c};
  life.update(kDt, 2.0);
  const Creature& s = life.creatures().front();
  EXPECT_FLOAT_EQ(s.rot, 0.4f + 0.3f * kDt);
  // The sine's argument is 2 + 1.8 = 3.8, where the sine is negative. Thrust is therefore clamped
  // to 0, and the expected vertical speed is the steady −2.
  const float thrust = 22 * std::max(0.0f, std::sin(10 * 0.2f + 0.9f * 2.0f)) / 0.5f;
  EXPECT_FLOAT_EQ(s.vx, -thrust * std::sin(s.rot));
  EXPECT_FLOAT_EQ(s.vy, thrust * std::cos(s.rot) - 2);
}

// Leaving needs both a position beyond the margin and movement away from the screen. With a margin
// of 44, 40 above the top stays and 50 below the bottom goes, while 200 off the left stays because
// it is still heading in. Reaching the life limit retires a creature wherever it is.
TEST_F(SeaLifeTest, RetirementByLifeAndByLeavingTheScreen) {
  struct Case {
    const char* what;
    Creature c;
    bool stays;
  };
  auto with = [](Creature c, auto change) {
    change(c);
    return c;
  };
  const Creature base = make(1, 700, 500, 20);  // m = 44
  const Case cases[] = {
      {"on screen", base, true},
      {"past its life, visible or not", with(base, [](Creature& c) { c.age = 300; }), false},
      {"an old bubble still on screen",
       with(make(5, 700, 500, 4), [](Creature& c) { c.life = 60, c.age = 60, c.vy = 80; }), false},
      {"a bubble rising from below", with(make(5, 700, -10, 2), [](Creature& c) { c.vy = 60; }),
       true},
      {"a bubble above the top", with(make(5, 700, 982 + 12, 2), [](Creature& c) { c.vy = 60; }),
       false},
      {"just above the top", with(base, [](Creature& c) { c.y = 982 + 40; }), true},
      {"sunk below the bottom", with(base, [](Creature& c) { c.y = -50, c.vy = -3; }), false},
      {"gone off the left", with(base, [](Creature& c) { c.x = -70, c.vx = -4; }), false},
      {"gone off the right", with(base, [](Creature& c) { c.x = 1512 + 70, c.vx = 4; }), false},
      {"still coming in from the left", with(base, [](Creature& c) { c.x = -200, c.vx = 30; }),
       true},
  };
  for (const Case& k : cases) {
    // A fresh generator and world per case keep the cases independent of their order.
    Random r{3};
    SeaLife sea(r, 1512, 982);
    sea.creatures() = {k.c};
    // Arrivals may join; only the first entry is ours.
    sea.update(kDt, 1.0);
    // Age tells our creature from a newcomer of the same kind: ours is at least 10 seconds old, a
    // new arrival is not.
    const bool stays = !sea.creatures().empty() && sea.creatures().front().kind == k.c.kind &&
                       sea.creatures().front().age == k.c.age + kDt;
    EXPECT_EQ(stays, k.stays) << k.what;
  }
}

// All 95 stand on screen in mid-life, so only the population limit can remove them.
TEST_F(SeaLifeTest, NeverMoreThanEightyAndTheOldestGoFirst) {
  auto& cs = life.creatures();
  cs.clear();
  for (int i = 0; i < 95; i++) {
    Creature c = make(1, 100 + i * 10.0f, 500, 10);
    c.phase = float(i);  // marks the creature; comb jellies never read it
    cs.push_back(c);
  }
  life.update(kDt, 1.0);
  ASSERT_EQ(cs.size(), 80u);
  // Whatever arrived went on the end; the front lost the oldest.
  int mine = 0;
  for (const Creature& c : cs)
    if (c.kind == 1 && c.age > kDt) mine++;
  // With no arrivals, 80 of ours remain, marked 15 to 94. One arrival pushes out one more, leaving
  // 79 marked 16 to 94.
  for (int i = 0; i < mine; i++) EXPECT_EQ(cs[size_t(i)].phase, float(95 - mine + i));
}

// The fade is at half strength 1.5 seconds after birth and again 1.5 seconds before the end.
// Distance dims from 1 at 0.35 to 0.5 at 1, so 0.675, midway, gives 0.75. Kind 2 follows its own
// curve: it starts at 0, is up by 0.15 seconds, then decays by exp(−1.1 · age) with no dimming at
// distance 1.
TEST(SeaLifeVisibility, FadesInAndOutAndDimsWithDistance) {
  struct Case {
    int kind;
    float distance, age, life, alpha;
  };
  const Case cases[] = {
      {0, 0.35f, 10, 90, 1},
      {0, 1, 10, 90, 0.5f},
      {0, 0.35f, 1.5f, 90, 0.5f},
      {0, 0.35f, 88.5f, 90, 0.5f},
      {0, 0.35f, 95, 90, 0},
      {0, 0.675f, 10, 90, 0.75f},
      {5, 1, 10, 60, 1},  // bubbles are not dimmed
      {2, 0.35f, 0, 3, 0},
      {2, 1, 0.15f, 3, std::exp(-1.1f * 0.15f)},
      {2, 1, 2, 3, std::exp(-2.2f)},
  };
  for (const Case& k : cases) {
    Creature c = make(k.kind, 0, 0, 1);
    c.distance = k.distance;
    c.age = k.age;
    c.life = k.life;
    EXPECT_NEAR(SeaLife::alpha(c), k.alpha, 1e-5f) << k.kind << " age " << k.age;
  }
}

// Two hours of steps with a fixed seed: the caps hold after every step, and each
// kind arrives at its rate while its cap allows.
TEST(SeaLifeLongRun, CapsHoldAndArrivalsFollowTheirRates) {
  Random random{20261216};
  SeaLife life(random, 1512, 982);
  life.populate(false);
  // 216,000 steps.
  const int steps = 2 * 3600 * 30;
  std::array<double, kKindCount> expected{};
  std::array<int, kKindCount> arrived{};
  double expectedBursts = 0;
  int bursts = 0;
  std::array<int, kKindCount> most{};
  auto tally = [&](std::array<int, kKindCount>& all, std::array<int, kKindCount>& fresh) {
    all = {};
    fresh = {};
    for (const Creature& c : life.creatures()) {
      all[size_t(c.kind)]++;
      // The limit lies between one step and two: age kDt counts as fresh, age 2 · kDt no longer
      // does, so a creature is not counted again on later steps.
      if (c.age < 1.5f * kDt) fresh[size_t(c.kind)]++;
    }
  };
  std::array<int, kKindCount> all{}, fresh{};
  // The first pass of the loop needs the starting counts to know which kinds have room.
  tally(all, fresh);
  for (int s = 0; s < steps; s++) {
    // Expected arrivals are summed before update, from the counts the step begins with. A kind at
    // its cap adds nothing for that step, since it cannot arrive.
    for (const Arrival& a : kArrivals)
      if (all[size_t(a.kind)] < a.cap) expected[size_t(a.kind)] += a.rate * kDt;
    // Bursts have no cap here, so their expectation grows on every step.
    expectedBursts += kBubbleBurstRate * kDt;
    life.update(kDt, s * double(kDt));
    ASSERT_LE(life.creatures().size(), SeaLife::kMaxCreatures);
    tally(all, fresh);
    for (size_t k = 0; k < kKindCount; k++) {
      // A school or a burst is one arrival.
      if (k == lanternfish || k == bubble)
        arrived[k] += fresh[k] > 0;
      else
        arrived[k] += fresh[k];
      most[k] = std::max(most[k], all[k]);
    }
  }
  bursts = arrived[bubble];
  for (const Arrival& a : kArrivals) {
    // Random arrivals at a steady rate spread by about the square root of their expected number.
    // The tolerance is four such deviations plus 2: for 100 expected, 58 to 142 pass. Fewer than
    // about ten would make the comparison say little.
    const double e = expected[size_t(a.kind)];
    EXPECT_GT(e, 10) << "kind " << a.kind << " hardly ever had room";
    EXPECT_NEAR(arrived[size_t(a.kind)], e, 4 * std::sqrt(e) + 2) << "kind " << a.kind;
    // Lanternfish are left out because a whole school joins at once and can overshoot the cap.
    if (a.kind != lanternfish) {
      EXPECT_LE(most[size_t(a.kind)], a.cap) << "kind " << a.kind;
    }
  }
  // A school may still arrive with 23 fish about, and it brings at most 14, so 37 is the ceiling.
  EXPECT_LE(most[lanternfish], 23 + 14);
  EXPECT_NEAR(bursts, expectedBursts, 4 * std::sqrt(expectedBursts) + 2);
  // Equality checks two things: these kinds never appear in pairs, and each did turn up during the
  // run.
  for (int k : {7, 9, 10, 11, 12}) EXPECT_EQ(most[size_t(k)], 1) << "kind " << k;
}

}  // namespace
}  // namespace pg::deepsea
