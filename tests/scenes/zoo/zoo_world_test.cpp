/*
 * Steps a simulated zoo in fixed ticks of a thirtieth of a second and checks where its animals
 * stand, how they move, and when they come and go. Tests set the scene by populating the world,
 * spawning a herd or one animal, or replacing the list with a single hand-edited animal, then
 * advance the clock and update together and read the list back. The random source is shared with
 * the world, so reseeding it before a spawn makes a run repeatable. List order carries meaning
 * throughout: the starting cast is addressed by index, and the first zebra in the list is the
 * herd's leader. An animal's seed doubles as its identity once indices shift.
 */
#include "scenes/zoo/zoo_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace pg {
namespace {

constexpr float kW = 1280, kH = 800;
// Literal 30s in the step counts below stand for this rate, so changing it means changing them
// too.
constexpr float kDt = 1.0f / 30;

class ZooWorldTest : public ::testing::Test {
 protected:
  // Steps the world `seconds` of scene time at the scene's rate.
  void run(double seconds) {
    // Rounding keeps fractional times exact in steps: 29.9 s gives 897 steps and 0.2 s gives 6,
    // where truncation could lose one to floating-point error.
    const int n = int(std::lround(seconds * 30));
    for (int i = 0; i < n; i++) {
      clock += kDt;
      world.update(kDt, clock);
    }
  }
  // Returns copies in list order, so a result survives later updates that add or remove animals,
  // and its element 0 is the first of that kind, the leader in the case of zebras.
  std::vector<Animal> of(ZooKind kind) const {
    std::vector<Animal> out;
    for (const Animal& a : world.animals())
      if (a.kind == kind) out.push_back(a);
    return out;
  }
  // A world holding only `a`.
  Animal& alone(const Animal& a) {
    world.animals().assign(1, a);
    return world.animals()[0];
  }

  // Declared before the world because members are initialised in declaration order and the world's
  // constructor takes it.
  Random random{11};
  ZooWorld world{kW, kH, random};
  double clock = 0;
};

TEST_F(ZooWorldTest, TheStartCastStandsWhereItBelongsInListOrder) {
  for (uint64_t seed = 1; seed <= 40; seed++) {
    random.reseed(seed);
    world.animals().clear();
    world.populate();
    const auto& all = world.animals();
    using K = ZooKind;
    // This order fixes the indices used in later tests: 0-1 lions, 2 panda, 3-8 penguins, 9-12
    // flamingos, 13-16 monkeys, 17 red panda, 18-19 giraffes, 20 elephant. Those 21 are followed
    // by one herd of three to five zebras, hence the size bounds.
    std::vector<K> want = {K::lion, K::lion, K::panda};
    want.insert(want.end(), 6, K::penguin);
    want.insert(want.end(), 4, K::flamingo);
    want.insert(want.end(), 4, K::monkey);
    want.insert(want.end(), {K::redPanda, K::giraffe, K::giraffe, K::elephant});
    ASSERT_GE(all.size(), want.size() + 3);
    ASSERT_LE(all.size(), want.size() + 5);
    for (size_t i = 0; i < all.size(); i++)
      EXPECT_EQ(all[i].kind, i < want.size() ? want[i] : K::zebra) << i;

    // At 1280 by 800 the scale is 800/982, about 0.815. The two anchors are x = 998.4, from which
    // the penguins' places are measured, and x = 793.6, from which the monkeys' branch is
    // measured.
    const float s0 = world.scale(), px = 0.78f * kW, tx = 0.62f * kW;
    // The maned male on the rock, the lioness beside it; neither goes anywhere.
    EXPECT_FLOAT_EQ(all[0].x, 0.32f * kW + 0.03f * kH);
    EXPECT_FLOAT_EQ(all[0].y, 0.19f * kH);
    EXPECT_FLOAT_EQ(all[0].size, 95 * s0);
    EXPECT_LT(all[0].seed, 0.5f);
    EXPECT_FLOAT_EQ(all[1].y, 0.1f * kH);
    EXPECT_GE(all[1].seed, 0.5f);
    EXPECT_FLOAT_EQ(all[2].x, 0.13f * kW);
    for (int i = 3; i < 9; i++) {
      const Animal& p = all[size_t(i)];
      // Penguins start 176 to 304 points left of their anchor, inside a home box that reaches 336
      // points left of it.
      EXPECT_GE(p.x, px - 0.38f * kH);
      EXPECT_LE(p.x, px - 0.22f * kH);
      EXPECT_FALSE(p.moving);
      EXPECT_FLOAT_EQ(p.home.xMin, px - 0.42f * kH);
      EXPECT_FLOAT_EQ(p.home.yMax, 0.22f * kH);
    }
    for (int i = 9; i < 13; i++) {
      const Animal& f = all[size_t(i)];
      EXPECT_GE(f.y, 0.09f * kH);
      EXPECT_LE(f.y, 0.14f * kH);
      EXPECT_GE(f.timer, 5);
      EXPECT_LE(f.timer, 20);
    }
    for (int i = 13; i < 15; i++) {  // hanging by one hand from the upper branch
      const Animal& m = all[size_t(i)];
      EXPECT_FLOAT_EQ(m.state, 1);
      // The grip, 1.78 sizes above the monkey's y, has to meet the branch at 465.6 whatever the
      // monkey's size, so y itself differs from one monkey to the next.
      EXPECT_NEAR(m.y + 1.78f * m.size, 0.582f * kH, 1e-3);
      EXPECT_FLOAT_EQ(m.home.xMax, tx - 0.03f * kH);
    }
    EXPECT_FLOAT_EQ(all[15].state, 0);
    EXPECT_FLOAT_EQ(all[15].y, 0.615f * kH);
    EXPECT_FLOAT_EQ(all[16].y, 0.215f * kH);
    // A hundred million seconds is over three years, so this timer cannot run out in any test
    // here.
    EXPECT_GE(all[16].timer, 1e8f);
    EXPECT_FLOAT_EQ(all[17].y, 0.432f * kH);
    // Its y equals the lower edge of its home, which puts it on the branch it later walks along.
    EXPECT_FLOAT_EQ(all[17].home.yMin, 0.432f * kH);
    for (size_t i = 18; i < 21; i++) {
      const Animal& a = all[i];
      EXPECT_GE(a.x, 0.1f * kW);
      EXPECT_LE(a.x, 0.9f * kW);
      EXPECT_GE(a.y, 0.365f * kH);
      EXPECT_LE(a.y, 0.455f * kH);
      EXPECT_TRUE(a.moving);
      const float base = a.kind == ZooKind::giraffe ? 92 : 115;
      // Size is tied to y: the same giraffe is drawn smaller the higher up the savanna band it
      // stands, so moving one vertically without recomputing its size would break this.
      EXPECT_FLOAT_EQ(a.size, base * s0 * world.backScale(a.y));
    }
  }
}

TEST_F(ZooWorldTest, SizesFollowTheScreenHeightButNeverShrinkBelowSixTenths) {
  struct Case {
    float h, s0;
  };
  // The scale is the height over 982 with a floor of 0.6. A height of 400 would give 0.41 and is
  // raised to 0.6, while 589.2 lands exactly on the floor.
  for (Case c : {Case{982, 1}, Case{1964, 2}, Case{400, 0.6f}, Case{589.2f, 0.6f}}) {
    ZooWorld w(1000, c.h, random);
    EXPECT_FLOAT_EQ(w.scale(), c.s0) << c.h;
    // The two heights sampled lie just outside the 0.365 to 0.455 band where the starting giraffes
    // and elephant stand, so those animals scale between 1 and 0.6.
    EXPECT_FLOAT_EQ(w.backScale(0.36f * c.h), 1);
    EXPECT_FLOAT_EQ(w.backScale(0.46f * c.h), 0.6f);  // farther back, smaller
  }
}

TEST_F(ZooWorldTest, AHerdWalksInFileWithThreeToFiveZebras) {
  std::set<size_t> sizes;
  for (uint64_t seed = 1; seed <= 200; seed++) {
    random.reseed(seed);
    world.animals().clear();
    // Alternating on the seed's parity gives a hundred herds of each sort.
    const bool onScreen = seed % 2 == 0;
    world.herd(onScreen);
    const auto& z = world.animals();
    sizes.insert(z.size());
    ASSERT_GE(z.size(), 3u);
    ASSERT_LE(z.size(), 5u);
    const float s0 = world.scale(), facing = z[0].facing;
    float yMin = 1e9f, yMax = -1e9f;
    for (size_t i = 0; i < z.size(); i++) {
      EXPECT_EQ(z[i].kind, ZooKind::zebra);
      EXPECT_EQ(z[i].facing, facing) << "one herd, one direction";
      EXPECT_FLOAT_EQ(z[i].size, 70 * s0 * world.backScale(z[i].y));
      yMin = std::min(yMin, z[i].y);
      yMax = std::max(yMax, z[i].y);
      if (i > 0) {
        // Each trails the one before by 85·s0, give or take 40·s0.
        const float gap = (z[i - 1].x - z[i].x) * facing;
        EXPECT_GE(gap, 45 * s0 - 1e-3f);
        EXPECT_LE(gap, 125 * s0 + 1e-3f);
      }
    }
    // Each zebra strays at most 0.012 of the height from the herd's common line, so two of them
    // differ by at most 19.2 points here.
    EXPECT_LE(yMax - yMin, 0.024f * kH + 1e-3f);
    EXPECT_GE(yMin, (0.37f - 0.012f) * kH - 1e-3f);
    EXPECT_LE(yMax, (0.44f + 0.012f) * kH + 1e-3f);
    if (onScreen) {
      EXPECT_GE(z[0].x, 0.3f * kW - 20 * s0 - 1e-3f);
      EXPECT_LE(z[0].x, 0.7f * kW + 20 * s0 + 1e-3f);
    } else {
      // The leader starts 60·s0 outside the edge it walks in from.
      const float edge = facing < 0 ? kW + 60 * s0 : -60 * s0;
      EXPECT_NEAR(z[0].x, edge, 20 * s0 + 1e-3f);
    }
  }
  // The bounds above would pass if each herd had four. Comparing the set proves that 3, 4 and 5 do
  // all occur.
  EXPECT_EQ(sizes, (std::set<size_t>{3, 4, 5}));
}

TEST_F(ZooWorldTest, AHerdFromOffScreenArrivesWhole) {
  for (uint64_t seed = 1; seed <= 20; seed++) {
    random.reseed(seed);
    world.animals().clear();
    world.herd(false);
    // A float near 1e9 can only change in steps of 64, so taking a thirtieth of a second off it
    // leaves it as it was and the herd does not stop.
    for (Animal& z : world.animals()) z.timer = 1e9f;  // keep walking
    const size_t n = world.animals().size();
    // Seeds tell this herd from zebras that arrive later, which indices or counts could not.
    std::set<float> herd;
    for (const Animal& z : world.animals()) herd.insert(z.seed);
    bool allSeen = false;
    for (int step = 0; step < 30 * 120 && !allSeen; step++) {
      clock += kDt;
      world.update(kDt, clock);
      const auto& z = of(ZooKind::zebra);
      // The count has to hold from the first step, while the tail of the herd is still outside the
      // near edge. Removing animals merely for being off screen would fail here, and so would a
      // second herd arriving early.
      ASSERT_EQ(z.size(), n) << "seed " << seed << " step " << step;
      allSeen =
          std::all_of(z.begin(), z.end(), [](const Animal& a) { return a.x > 0 && a.x < kW; });
    }
    EXPECT_TRUE(allSeen) << "seed " << seed;
    // And walking on, they leave on the far side (others may have come since).
    run(200);
    for (const Animal& z : of(ZooKind::zebra)) EXPECT_EQ(herd.count(z.seed), 0u);
  }
}

TEST_F(ZooWorldTest, TheHerdStopsAndStartsWithItsLeader) {
  world.herd(true);
  int changes = 0;
  bool was = world.animals()[0].moving;
  for (int step = 0; step < 30 * 120; step++) {
    clock += kDt;
    world.update(kDt, clock);
    const auto z = of(ZooKind::zebra);
    // The herd may have walked off before the two minutes are up. The changes counted until then
    // still have to reach four.
    if (z.empty()) break;
    // Compared with the current first zebra, so the rule is checked across a change of leader as
    // well.
    for (const Animal& a : z) ASSERT_EQ(a.moving, z[0].moving) << "step " << step;
    if (z[0].moving != was) changes++, was = z[0].moving;
  }
  EXPECT_GE(changes, 4) << "the herd should have stopped and started a few times";
}

TEST_F(ZooWorldTest, WhenTheLeaderLeavesTheNextZebraLeads) {
  world.herd(true);
  auto& z = world.animals();
  z[0].x = kW + 1.6f * z[0].size + 1;  // past the far edge
  // A herd has at least three zebras, so index 2 exists. Facing right makes the right edge the one
  // the leader leaves by.
  z[0].facing = z[1].facing = z[2].facing = 1;
  // The second zebra is put at rest with a long timer, so if it is moving after the step it can
  // only have copied its leader.
  z[1].timer = 1000;
  z[1].moving = false;
  z[0].timer = 1000;
  z[0].moving = true;
  clock += kDt;
  world.update(kDt, clock);
  auto left = of(ZooKind::zebra);
  // z is the live list, so equal sizes mean it holds zebras only, and its element 0 is the same
  // animal as left[0].
  ASSERT_EQ(left.size(), z.size());
  EXPECT_TRUE(left[0].moving) << "followed the old leader in its last step";
  // Now it leads: its own timer decides.
  world.animals()[0].timer = 0.001f;
  clock += kDt;
  world.update(kDt, clock);
  left = of(ZooKind::zebra);
  EXPECT_FALSE(left[0].moving);
  // The new timer is the one for a rest that follows a walk, 5 to 10 s. The rest of the herd stops
  // in the same step without deciding for itself.
  EXPECT_GE(left[0].timer, 5);
  EXPECT_LE(left[0].timer, 10);
  for (const Animal& a : left) EXPECT_FALSE(a.moving);
}

// Seeded herds walk until their leader leaves the screen. Every zebra's timer stays a
// real decision (never overdue), so the next in line takes over without the herd
// stopping in the step after the handover.
TEST_F(ZooWorldTest, AHerdWalksOnWhenItsLeaderLeaves) {
  int herds = 0, stoppedAtHandover = 0;
  for (uint64_t seed = 1; seed <= 200; seed++) {
    random.reseed(seed);
    world.animals().clear();
    world.herd(true);
    // The leader is remembered by seed because index 0 passes to the next zebra once it is gone.
    const float leader = world.animals()[0].seed;
    auto leaderHere = [&] {
      const auto z = of(ZooKind::zebra);
      return std::any_of(z.begin(), z.end(), [&](const Animal& a) { return a.seed == leader; });
    };
    float lowest = 1e9f;
    // The loop ends right after the step that removed the leader, so what follows sees the herd at
    // the handover. The limit is fifteen minutes of scene time.
    for (int step = 0; step < 30 * 900 && leaderHere(); step++) {
      clock += kDt;
      world.update(kDt, clock);
      // The minimum covers followers too. One whose timer was left to run below zero while it
      // copied its leader would stop the moment it took over.
      for (const Animal& a : of(ZooKind::zebra)) lowest = std::min(lowest, a.timer);
    }
    ASSERT_FALSE(leaderHere()) << "seed " << seed << ": the leader never left";
    EXPECT_GT(lowest, 0) << "seed " << seed << ": a zebra's timer ran out unanswered";
    const auto rest = of(ZooKind::zebra);
    ASSERT_FALSE(rest.empty()) << "seed " << seed;
    ASSERT_TRUE(rest[0].moving) << "seed " << seed << ": it followed the leader out";
    EXPECT_GT(rest[0].timer, 0);
    EXPECT_LE(rest[0].timer, 12);
    // Read before the step, since the update replaces a timer that has run out. It separates a
    // stop that was due anyway from one caused by the handover.
    const bool due = rest[0].timer <= kDt;
    clock += kDt;
    world.update(kDt, clock);
    herds++;
    if (!of(ZooKind::zebra)[0].moving) {
      stoppedAtHandover++;
      EXPECT_TRUE(due) << "seed " << seed << ": stopped with its timer still running";
    }
  }
  EXPECT_EQ(herds, 200);
  // A new leader stops at once only when its own timer happens to end in that step
  // (about one herd in 250).
  EXPECT_LE(stoppedAtHandover, 5) << "of " << herds << " herds";
}

TEST_F(ZooWorldTest, SavannaAnimalsToggleWalkingWhenTheirTimerRunsOut) {
  struct Case {
    ZooKind kind;
    bool walking;
    float lo, hi;  // the next timer
  };
  // The ranges belong to the state being entered: a walking giraffe stops for 4 to 12 s, and a
  // standing one sets off for 8 to 25 s.
  const Case cases[] = {
      {ZooKind::giraffe, true, 4, 12},  {ZooKind::giraffe, false, 8, 25},
      {ZooKind::elephant, true, 4, 12}, {ZooKind::elephant, false, 8, 25},
      {ZooKind::zebra, true, 5, 10},    {ZooKind::zebra, false, 5, 12},
  };
  for (const Case& c : cases) {
    world.animals().clear();
    world.spawnBack(c.kind, true, 0.4f * kH, 0.5f * kW, 1.0f);
    Animal& a = world.animals()[0];
    a.moving = c.walking;
    // Half a step is left, so the timer ends within the single update below.
    a.timer = 0.5f * kDt;
    const float x = a.x;
    clock += kDt;
    world.update(kDt, clock);
    // Fetched again because an arrival during the update can grow the vector and leave the earlier
    // reference dangling.
    const Animal& b = world.animals()[0];
    EXPECT_EQ(b.moving, !c.walking);
    EXPECT_GE(b.timer, c.lo);
    EXPECT_LE(b.timer, c.hi);
    // The decision comes before the movement within a step: an animal that has just started
    // already covers a full step, and one that has just stopped does not move.
    if (b.moving)
      EXPECT_FLOAT_EQ(b.x, x + b.speed * kDt);
    else
      EXPECT_FLOAT_EQ(b.x, x);
  }
}

TEST_F(ZooWorldTest, AStandingZebraLowersItsHeadToGraze) {
  world.spawnBack(ZooKind::zebra, true, 0.4f * kH, 0.5f * kW, 1.0f);
  world.animals()[0].moving = false;
  // Longer than the 11 s simulated, so it stays standing throughout.
  world.animals()[0].timer = 100;
  run(1);
  const float after1 = world.animals()[0].state;
  // Each step closes 4% of the remaining distance to 1, which leaves 0.96^30, about 0.29, after a
  // second and so a state near 0.71. After ten more seconds the remainder is far below the
  // tolerance.
  EXPECT_GT(after1, 0.6f);  // 1 − (1 − 1.2/30)^30
  EXPECT_LT(after1, 0.75f);
  run(10);
  EXPECT_NEAR(world.animals()[0].state, 1, 1e-3);
}

TEST_F(ZooWorldTest, PenguinsPickATargetInTheirHomeAndStopNearIt) {
  world.populate();
  Animal p = world.animals()[3];
  p.moving = false;
  p.timer = 0.5f * kDt;
  alone(p);
  clock += kDt;
  world.update(kDt, clock);
  Animal a = world.animals()[0];
  ASSERT_TRUE(a.moving);
  // Still the full 30, so the step that picks the target does not also count down the new timer.
  EXPECT_FLOAT_EQ(a.timer, 30);
  EXPECT_GE(a.target.x, a.home.xMin);
  EXPECT_LE(a.target.x, a.home.xMax);
  EXPECT_GE(a.target.y, a.home.yMin);
  EXPECT_LE(a.target.y, a.home.yMax);
  EXPECT_EQ(a.facing, a.target.x > p.x ? 1 : -1);
  int steps = 0;
  // One second more than the longest walk allowed, so the loop ends even if the penguin never gets
  // near its target.
  while (world.animals()[0].moving && steps < 30 * 31) {
    clock += kDt;
    world.update(kDt, clock);
    steps++;
  }
  a = world.animals()[0];
  EXPECT_FALSE(a.moving);
  // Arrival means being within 3 points, with one step of travel as slack. A walk ended by its
  // time limit far from the target would fail here.
  EXPECT_LT(std::hypot(a.target.x - a.x, a.target.y - a.y), 3.0f + a.speed * kDt);
  EXPECT_GE(a.timer, 2);
  EXPECT_LE(a.timer, 8);
  EXPECT_GT(a.gait, 0);
}

TEST_F(ZooWorldTest, AWalkEndsAfterThirtySecondsEvenShortOfTheTarget) {
  world.populate();
  Animal f = world.animals()[9];  // a flamingo
  f.moving = true;
  f.timer = 30;
  f.target = {f.x + 10000, f.y};  // out of reach
  alone(f);
  // 897 of the 900 steps in a 30 s walk, so 0.1 s is left. The next 6 steps carry it past the
  // limit.
  run(29.9);
  EXPECT_TRUE(world.animals()[0].moving);
  EXPECT_FLOAT_EQ(world.animals()[0].state, 1) << "wading";
  run(0.2);
  EXPECT_FALSE(world.animals()[0].moving);
  EXPECT_FLOAT_EQ(world.animals()[0].state, 0) << "on one leg";
  // The new rest lasts at least 10 s, and up to three of those last six steps may already have
  // been taken off it.
  EXPECT_GE(world.animals()[0].timer, 10 - 0.1f);
}

TEST_F(ZooWorldTest, TheFixedCastKeepsToItsPlaces) {
  world.populate();
  const std::vector<Animal> start = world.animals();
  run(1800);
  std::map<int, const Animal*> byKindIndex;
  const auto& now = world.animals();
  ASSERT_GE(now.size(), 18u);
  // Only the first 18 are compared by index. Savanna animals come after them in the list, so their
  // leaving does not shift these.
  for (size_t i = 0; i < 18; i++) {
    const Animal &a = now[i], &s = start[i];
    ASSERT_EQ(a.kind, s.kind) << i;
    switch (a.kind) {
      case ZooKind::lion:
      case ZooKind::panda:
        EXPECT_EQ(a.x, s.x);
        EXPECT_EQ(a.y, s.y);
        EXPECT_GE(a.state, 0);
        EXPECT_LE(a.state, 1);
        break;
      case ZooKind::penguin:
      case ZooKind::flamingo:
        // The bounds are widened to take in the starting point, so an animal that starts outside
        // its home box is still allowed its way in.
        EXPECT_GE(a.x, std::min(s.x, s.home.xMin) - 1e-3f) << i;
        EXPECT_LE(a.x, std::max(s.x, s.home.xMax) + 1e-3f) << i;
        EXPECT_GE(a.y, std::min(s.y, s.home.yMin) - 1e-3f) << i;
        EXPECT_LE(a.y, std::max(s.y, s.home.yMax) + 1e-3f) << i;
        EXPECT_NE(a.x, s.x) << "it has walked somewhere";
        break;
      case ZooKind::monkey:
        // A monkey with a low state sits and has to keep its exact place, while the hanging ones
        // may travel along the branch but not change height.
        if (s.state < 0.5f) {
          EXPECT_EQ(a.x, s.x);
          EXPECT_EQ(a.y, s.y);
        } else {
          EXPECT_GE(a.x, s.home.xMin);
          EXPECT_LE(a.x, s.home.xMax);
          EXPECT_EQ(a.y, s.y) << "still on its branch";
        }
        break;
      case ZooKind::redPanda:
        EXPECT_GE(a.x, s.home.xMin);
        EXPECT_LE(a.x, s.home.xMax);
        EXPECT_EQ(a.y, s.y);
        break;
      default:
        ADD_FAILURE() << "unexpected kind at " << i;
    }
  }
}

TEST_F(ZooWorldTest, PenguinsNeverLeaveTheirHomeBox) {
  world.populate();
  for (int step = 0; step < 30 * 600; step++) {
    clock += kDt;
    world.update(kDt, clock);
    // Checked after each of 18,000 steps, so a brief trip outside the box is caught, which a look
    // at the final position would miss.
    for (size_t i = 3; i < 9; i++) {
      const Animal& p = world.animals()[i];
      ASSERT_EQ(p.kind, ZooKind::penguin);
      ASSERT_GE(p.x, p.home.xMin) << "step " << step;
      ASSERT_LE(p.x, p.home.xMax) << "step " << step;
      ASSERT_GE(p.y, p.home.yMin) << "step " << step;
      ASSERT_LE(p.y, p.home.yMax) << "step " << step;
      ASSERT_GE(p.state, 0);
      ASSERT_LE(p.state, 1);
    }
  }
}

TEST_F(ZooWorldTest, TheRedPandaTurnsAtEitherEndOfItsBranch) {
  world.populate();
  Animal r = world.animals()[17];
  for (float dir : {1.0f, -1.0f}) {
    // Half a point from the end and facing it, so the next step would overrun.
    r.x = dir > 0 ? r.home.xMax - 0.5f : r.home.xMin + 0.5f;
    r.facing = dir;
    r.moving = true;
    r.timer = 100;
    alone(r);
    clock += kDt;
    world.update(kDt, clock);
    const Animal& a = world.animals()[0];
    EXPECT_EQ(a.facing, -dir);
    // The step that turns it does not move it: x stays half a point inside the end, and walking
    // back starts with the next step.
    EXPECT_FLOAT_EQ(a.x, r.x) << "clamped, not moved past the end";
    run(3);
    EXPECT_GE(world.animals()[0].x, r.home.xMin);
    EXPECT_LE(world.animals()[0].x, r.home.xMax);
  }
  // Resting with its timer out, it turns toward the middle of the branch.
  r.moving = false;
  // At rest near the right end and facing outward, so the turn to the left comes from its position
  // and not from the way it faced.
  r.timer = 0;
  r.x = r.home.xMax - 1;
  r.facing = 1;
  alone(r);
  clock += kDt;
  world.update(kDt, clock);
  EXPECT_TRUE(world.animals()[0].moving);
  EXPECT_EQ(world.animals()[0].facing, -1);
  EXPECT_GE(world.animals()[0].timer, 4);
  EXPECT_LE(world.animals()[0].timer, 9);
}

TEST_F(ZooWorldTest, AHangingMonkeyTurnsInwardNearTheEndsOfItsBranch) {
  world.populate();
  Animal m = world.animals()[13];
  struct Case {
    float x;  // offset from the home's middle, or the ends
    float facing;
  };
  // 32 points at this height. The cases start 16 points from either end, well inside the zone
  // where the direction is forced.
  const float edge = 0.04f * kH;
  for (Case c : {Case{m.home.xMin + 0.5f * edge, 1}, Case{m.home.xMax - 0.5f * edge, -1}}) {
    // Both earlier facings are tried, so an outcome that merely kept or flipped the old one would
    // fail in half the cases.
    for (float before : {1.0f, -1.0f}) {
      m.x = c.x;
      m.facing = before;
      m.moving = false;
      m.timer = 0;
      alone(m);
      clock += kDt;
      world.update(kDt, clock);
      const Animal& a = world.animals()[0];
      EXPECT_TRUE(a.moving);
      EXPECT_EQ(a.facing, c.facing);
      EXPECT_GE(a.timer, 2);
      EXPECT_LE(a.timer, 4);
    }
  }
  // Climbing hand over hand it stops at the end of the branch however long it goes.
  m.x = m.home.xMax - 1;
  m.facing = 1;
  m.moving = true;
  m.timer = 100;
  alone(m);
  run(5);
  // Unlike the red panda, which turns back, the climbing monkey is held exactly at the end while
  // its timer still runs.
  EXPECT_FLOAT_EQ(world.animals()[0].x, m.home.xMax);
  // Resting, it only swings.
  m.moving = false;
  m.timer = 100;
  m.gait = 0;
  alone(m);
  run(1);
  EXPECT_FLOAT_EQ(world.animals()[0].x, m.x);
  // The swing advances by 1.6 a second even at rest, while x stays put.
  EXPECT_NEAR(world.animals()[0].gait, 1.6f, 1e-3);
}

TEST_F(ZooWorldTest, AKangarooHopFollowsASineAndFinishesBeforeItRests) {
  Animal k;
  k.kind = ZooKind::kangaroo;
  // Built by hand because the starting cast has no kangaroo. Its speed comes to about 94 points a
  // second at this scale.
  k.x = 100, k.y = 0.25f * kH, k.size = 62 * world.scale(), k.speed = 115 * world.scale();
  k.facing = 1, k.moving = true, k.timer = 0.1f;  // runs out early in the hop
  alone(k);
  float peak = 0;
  int steps = 0;
  while (world.animals()[0].moving) {
    clock += kDt;
    world.update(kDt, clock);
    steps++;
    const Animal& a = world.animals()[0];
    // The landing step is left out, since by then the hop is over and the state is back to 0.
    if (a.moving && a.hop > 0) {
      // The height is a half sine over 0.55 s, highest at 0.275 s. The nearest step, the eighth at
      // 0.267 s, gives 0.999, which is why the peak has to exceed 0.99.
      EXPECT_NEAR(a.state, std::sin(a.hop / 0.55f * 3.14159265f), 1e-4);
      peak = std::max(peak, a.state);
    }
    ASSERT_LT(steps, 100);
  }
  // 0.55 s is 16.5 steps, so landing falls on the 17th. The timer ran out around the third, which
  // shows that it does not cut a hop short.
  EXPECT_EQ(steps, 17) << "0.55 s of hop at 30 steps a second";
  EXPECT_GT(peak, 0.99f);
  const Animal rest = world.animals()[0];
  EXPECT_FLOAT_EQ(rest.state, 0);
  EXPECT_GE(rest.timer, 1);
  EXPECT_LE(rest.timer, 3);
  // The landing step still moves it forward, so 17 full steps count, about 53 points.
  EXPECT_NEAR(rest.x, 100 + 17 * kDt * k.speed, 1e-2);
  run(0.9);
  EXPECT_FLOAT_EQ(world.animals()[0].x, rest.x) << "resting in place";
  // Together with the 0.9 s above this makes 3.1 s, just past the longest rest of 3 s.
  run(2.2);
  EXPECT_TRUE(world.animals()[0].moving) << "hopping again";
  EXPECT_GE(world.animals()[0].timer, 0);
}

TEST_F(ZooWorldTest, ABirdFlockFliesInAChevronAndLeavesBirdByBird) {
  int flocks = 0;
  for (uint64_t seed = 1; flocks < 6 && seed < 40; seed++) {
    random.reseed(seed);
    world.animals().clear();
    // Flocks are not spawned directly: the test waits for the world's own random arrival, which at
    // the rate tested below takes about 25 s on average.
    while (world.count(ZooKind::bird) == 0) {
      clock += kDt;
      world.update(kDt, clock);
    }
    flocks++;
    const std::vector<Animal> birds = of(ZooKind::bird);
    const float s0 = world.scale(), facing = birds[0].facing;
    ASSERT_GE(birds.size(), 3u);
    ASSERT_LE(birds.size(), 6u);
    // One step flown already: the leader is one step in from 30 points outside.
    const float x0 = facing < 0 ? kW + 30 : -30;
    EXPECT_NEAR(birds[0].x, x0 + facing * birds[0].speed * kDt, 1e-3);
    EXPECT_GE(birds[0].y, 0.66f * kH - 1);
    EXPECT_LE(birds[0].y, 0.9f * kH + 1);
    for (size_t i = 1; i < birds.size(); i++) {
      // Gives -1, +2, -3, +4 and so on, which places the birds alternately above and below the
      // leader and farther out the farther back they fly.
      const float j = i % 2 == 0 ? float(i) : -float(i);
      EXPECT_NEAR(birds[0].x - birds[i].x, 26 * float(i) * facing * s0, 1e-3);
      EXPECT_NEAR(birds[0].y - birds[i].y, 9 * j * s0, 0.2f)
          << "a chevron, give or take the bobbing";
    }
    // Each goes once it is 80 points past the far edge, not before, the leader first.
    size_t left = birds.size();
    while (left > 0) {
      clock += kDt;
      world.update(kDt, clock);
      const auto now = of(ZooKind::bird);
      // Birds trail each other by about 21 points, so no two cross the limit in one step. The
      // subtraction is unsigned, so a growing flock would wrap to a huge number and fail as well.
      ASSERT_LE(left - now.size(), 1u);
      for (const Animal& b : now) {
        EXPECT_TRUE(facing > 0 ? b.x <= kW + 80 : b.x >= -80);
        EXPECT_EQ(b.facing, facing);
      }
      left = now.size();
      if (left > 0) {
        ASSERT_LT(clock, 1e5);
      }
    }
  }
  EXPECT_EQ(flocks, 6);
}

// Over two seeded hours: every arrival rule fires at its rate while its condition
// holds, the caps hold, and savanna animals only ever walk in from outside.
TEST_F(ZooWorldTest, ArrivalsComeAtTheirRatesAndRespectTheirCaps) {
  random.reseed(2024);
  world.populate();
  struct Rule {
    ZooKind kind;
    // Giraffes, elephants and kangaroos come one at a time until the cap. Zebras and birds come as
    // a group and only when none are left, so their room is 1 while their cap is the largest
    // group.
    int room;      // arrivals happen while count(kind) < room
    float rate;    // per second
    int maxCount;  // never more at once
    // Seconds during which an arrival was possible. Dividing by the whole two hours instead would
    // make the rate look too low for kinds that are often at their cap.
    double exposure = 0;
    int arrivals = 0;
  };
  Rule rules[] = {{ZooKind::giraffe, 3, 0.04f, 3},
                  {ZooKind::elephant, 2, 1.0f / 35, 2},
                  {ZooKind::zebra, 1, 0.05f, 5},
                  {ZooKind::kangaroo, 2, 1.0f / 30, 2},
                  {ZooKind::bird, 1, 0.04f, 6}};
  std::set<float> seen;
  for (const Animal& a : world.animals()) seen.insert(a.seed);
  const int steps = 30 * 3600 * 2;
  for (int step = 0; step < steps; step++) {
    int before[kZooKindCount] = {};
    for (Rule& r : rules) {
      before[int(r.kind)] = world.count(r.kind);
      // Counted before the update, because whether there is room depends on the animals present as
      // the step begins.
      if (before[int(r.kind)] < r.room) r.exposure += kDt;
    }
    clock += kDt;
    world.update(kDt, clock);
    for (const Animal& a : world.animals()) {
      // insert reports false for a seed already known, so each animal is examined once, in the
      // step it first appears.
      if (!seen.insert(a.seed).second) continue;
      // A newcomer: after one step it is still outside, on the side it comes from.
      if (a.kind == ZooKind::giraffe || a.kind == ZooKind::elephant || a.kind == ZooKind::zebra ||
          a.kind == ZooKind::kangaroo) {
        ASSERT_TRUE(a.facing > 0 ? a.x < 0 : a.x > kW) << int(a.kind) << " at " << a.x;
      }
    }
    for (Rule& r : rules) {
      const int now = world.count(r.kind);
      ASSERT_LE(now, r.maxCount) << int(r.kind);
      // A flock or a herd is one arrival however many it brings.
      if (now > before[int(r.kind)] && before[int(r.kind)] < r.room) r.arrivals++;
    }
  }
  for (const Rule& r : rules) {
    // Too few arrivals would make the comparison below meaningless: at 31 the tolerance is already
    // 63%.
    ASSERT_GT(r.arrivals, 30) << int(r.kind);
    // The relative scatter of a Poisson count n is 1/√n, so the tolerance shrinks as arrivals add
    // up: 196 of them allow 3.5/14, or 25%, either way.
    const double measured = r.arrivals / r.exposure;
    // About ±3 standard errors of a Poisson count of this size.
    EXPECT_NEAR(measured / r.rate, 1.0, 3.5 / std::sqrt(double(r.arrivals)))
        << int(r.kind) << ": " << r.arrivals << " in " << r.exposure << " s";
  }
}

}  // namespace
}  // namespace pg
