/*
 * Follows a grove's changes through the scene into what the shader and the tally receive. The
 * tests edit or harvest the grove, advance the virtual clock by frames, then read sceneRecord (the
 * basket), eventSlots (the culms) and the tally text. A dig counts up slowly under a basket
 * animation, whereas felling counts at once and shows as negative ages in the slots. The last test
 * calls packGroveSlots directly, without a scene, to check sorting and the cut at 64 records.
 */
#include "game/bamboo_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game_scene_fixture.h"

namespace pg {
namespace {

using testing::GameSceneTest;
using testing::shaderOf;
using testing::tallyOf;
using Culm = BambooGrove::Culm;

// Takes the kind before the seed, although Culm stores the seed, then 1.0, then the kind.
Culm culm(float x, float z, double age, int64_t kind = 0, float seed = 0.4f) {
  return Culm{x, z, age, seed, 1.0, kind};
}

// A grove that holds still for a while: nothing sprouts in seconds of watching.
void quiet(BambooGrove& g, std::vector<Culm> culms) {
  g.culms = std::move(culms);
  // Falling culms share the slots with the standing ones, so leftovers would shift the slots the
  // tests read.
  g.falling.clear();
}

class BambooSceneTest : public GameSceneTest {
 protected:
  Display display{ScreenInfo{160, 100, 1, 0, "test"}, world.loop};
};

TEST_F(BambooSceneTest, OpensWithTheTotalsAndNoBasket) {
  BambooGrove& g = grove();
  quiet(g, {culm(0.2f, 0.5f, 1.5), culm(0.7f, 0.9f, 3.0)});
  g.dug = 4;
  g.felled = 2;
  garden().points = 55;
  auto scene = bambooScene(display);
  ShaderScene& s = shaderOf(scene);
  EXPECT_EQ(s.name(), "bamboo");
  EXPECT_EQ(s.fps(), 15);
  EXPECT_EQ(s.surface()->renderScale(), 0.6);
  EXPECT_EQ(s.sceneRecord.w, 0.0f);
  EXPECT_EQ(s.sceneValues.x, 0.0f);
  EXPECT_EQ(s.sceneValues.y, 0.0f);
  EXPECT_EQ(tallyOf(display)->string(), "55 pts\nShoots dug 4 · Felled 2\nGrowing 2 / 60");
  EXPECT_FLOAT_EQ(s.eventSlots[0].y, 0.5f) << "farthest first";
  EXPECT_FLOAT_EQ(s.eventSlots[1].y, 0.9f);
  // w holds kind plus seed, so 0 marks an unused slot.
  EXPECT_EQ(s.eventSlots[2].w, 0.0f);
}

TEST_F(BambooSceneTest, DiggingFillsTheBasketCountingOffTheCurrentPoints) {
  BambooGrove& g = grove();
  // Three moso shoots (5 each) and one madake shoot (8): 23 points.
  quiet(g, {culm(0.1f, 0.3f, 1.2, 0), culm(0.3f, 0.5f, 1.5, 0), culm(0.5f, 0.7f, 1.1, 0),
            culm(0.7f, 0.9f, 1.9, 1), culm(0.9f, 0.6f, 2.5, 0)});
  g.dug = 6;
  garden().points = 100;
  auto scene = bambooScene(display);
  ShaderScene& s = shaderOf(scene);
  auto tally = tallyOf(display);
  // The scene has to see the grove before the dig, since it animates only digs made after it was
  // opened.
  frame();
  // Ages 1.1 to 1.9 count as shoots; the culm aged 2.5 stays and is the one still growing.
  ASSERT_EQ(g.digShoots(), 4);
  ASSERT_EQ(garden().points, 123);
  frame();
  ASSERT_EQ(s.sceneRecord.w, 1.0f);
  const float start = s.sceneRecord.x;
  // The record carries the start time in x, the shoots in this basket in y, the total before the
  // dig in z and a running flag in w.
  EXPECT_EQ(s.sceneRecord.y, 4.0f);
  EXPECT_EQ(s.sceneRecord.z, 6.0f);

  // landed: (dug shown, points shown before anything else changes)
  struct Shown {
    double from;
    int64_t dug;
    int64_t points;
  };
  // The first shoot lands after 0.85 + 0.9 = 1.75 s and the others 0.2 s apart. Each adds an equal
  // share of the 23 points, rounded down, whatever its kind: two landed give 100 + 23 * 2 / 4 =
  // 111.
  const Shown table[] = {
      {0, 6, 100}, {1.75, 7, 105}, {1.95, 8, 111}, {2.15, 9, 117}, {2.35, 10, 123}};
  bool spent = false;
  for (;;) {
    const double d = s.time() - double(start);
    if (d > 5.6) break;
    // Points spent elsewhere half-way show at once, under the count-up.
    if (!spent && d > 2.0) {
      garden().addPoints(-50);
      spent = true;
      frame();
      // Starts the loop over so that the time is measured again after the extra frame.
      continue;
    }
    // The rows rise in time, so the last one already reached wins.
    const Shown* want = &table[0];
    for (const Shown& row : table)
      if (d >= row.from) want = &row;
    const int64_t points = want->points - (spent ? 50 : 0);
    EXPECT_EQ(tally->string(), std::to_string(points) + " pts\nShoots dug " +
                                   std::to_string(want->dug) + " · Felled 0\nGrowing 1 / 60")
        << "at " << d << " s";
    EXPECT_EQ(s.sceneRecord.w, 1.0f) << "at " << d << " s";
    frame();
  }
  while (s.time() - double(start) <= 5.95 + 1e-6) frame();
  EXPECT_EQ(s.sceneRecord.w, 0.0f) << "over 0.85 + 0.9 + 0.6 + 3.6 seconds after the dig";
  EXPECT_EQ(tally->string(), "73 pts\nShoots dug 10 · Felled 0\nGrowing 1 / 60");
}

TEST_F(BambooSceneTest, FelledCulmsFallWithoutABasketAndCountAtOnce) {
  BambooGrove& g = grove();
  quiet(g, {culm(0.2f, 0.4f, 3.0, 0, 0.3f), culm(0.6f, 0.8f, 3.0, 2, 0.7f), culm(0.4f, 0.6f, 2.2)});
  auto scene = bambooScene(display);
  ShaderScene& s = shaderOf(scene);
  frame();
  ASSERT_EQ(g.fell(), 2);
  const double felledAt = world.loop.now();
  frame();
  EXPECT_EQ(s.sceneRecord.w, 0.0f);
  EXPECT_EQ(tallyOf(display)->string(),
            std::to_string(garden().points) + " pts\nShoots dug 0 · Felled 2\nGrowing 1 / 60");

  // While they fall the two felled culms carry -0.001 - seconds since the felling.
  for (int i = 0; i < 40; i++) {
    const double since = world.loop.now() - felledAt;
    std::vector<Float4> fallingSlots;
    // A negative age marks a falling culm, and w above 0 a slot in use.
    for (size_t k = 0; k < 64; k++)
      if (s.eventSlots[k].w > 0 && s.eventSlots[k].z < 0) fallingSlots.push_back(s.eventSlots[k]);
    ASSERT_EQ(fallingSlots.size(), 2u) << "at " << since;
    for (const Float4& f : fallingSlots) EXPECT_NEAR(f.z, -0.001 - since, 1e-4) << "at " << since;
    EXPECT_FLOAT_EQ(fallingSlots[0].y, 0.4f) << "in depth order with the standing culm";
    EXPECT_FLOAT_EQ(fallingSlots[0].w, 0.3f);
    // Kind 2 plus seed 0.7.
    EXPECT_FLOAT_EQ(fallingSlots[1].w, 2.7f);
    frame();
  }
  // After three seconds they are gone.
  while (world.loop.now() - felledAt <= 3.0) frame();
  // One more frame, so the slots are packed after the three seconds have passed.
  frame();
  for (size_t k = 0; k < 64; k++) EXPECT_GE(s.eventSlots[k].z, 0.0f) << k;
  EXPECT_EQ(s.eventSlots[1].w, 0.0f);
}

TEST_F(BambooSceneTest, ACulmFelledWhileTheSceneIsStillIsNeverSeenFalling) {
  BambooGrove& g = grove();
  quiet(g, {culm(0.2f, 0.4f, 3.0)});
  auto scene = bambooScene(display);
  ShaderScene& s = shaderOf(scene);
  // Halts the scene's frames while the loop's clock runs on, so the whole fall passes unseen.
  activeNow = false;
  ASSERT_EQ(g.fell(), 1);
  for (int i = 0; i < 50; i++) frame();  // 3.3 s
  activeNow = true;
  scene->refresh(true);  // as the controller does after every change
  frame();
  for (size_t k = 0; k < 64; k++) EXPECT_EQ(s.eventSlots[k].w, 0.0f) << k;
}

TEST_F(BambooSceneTest, ADigMadeBeforeTheSceneIsNotReplayed) {
  BambooGrove& g = grove();
  quiet(g, {culm(0.2f, 0.4f, 1.5)});
  ASSERT_EQ(g.digShoots(), 1);
  auto scene = bambooScene(display);
  ShaderScene& s = shaderOf(scene);
  // Three seconds, well within the 5.35 s (0.85 + 0.9 + 3.6) that a basket of one shoot would run.
  for (int i = 0; i < 45; i++) {
    frame();
    ASSERT_EQ(s.sceneRecord.w, 0.0f);
  }
}

// ---- The slots.

TEST(GroveSlots, SeventyRecordsShowTheSixtyFourFarthest) {
  testing::GameWorld w;
  Garden garden(*w.defaults, w.loop, w.random);
  BambooGrove g(*w.defaults, w.loop, w.random, garden);
  g.culms.clear();
  // 60 culms and 10 falling; far culms in pairs of equal depth, whose order must hold,
  // and the nearest records falling ones.
  for (int i = 0; i < 60; i++) {
    // Integer division pairs the first 20: culms 0 and 1 both lie at 0.05, 18 and 19 at 0.23. The
    // other 40 run from 0.3 to 0.69, in front of them.
    const float z = i < 20 ? 0.05f + 0.02f * float(i / 2) : 0.3f + 0.01f * float(i - 20);
    g.culms.push_back(culm(0.01f * float(i), z, 0.05 * i));
  }
  const double now = w.loop.now();
  for (int i = 0; i < 10; i++)
    g.falling.push_back(
        {culm(0.8f + 0.01f * float(i), 0.7f + 0.03f * float(i), 3.0, 4, 0.6f), now - 0.1 * i});
  EventSlots slots{};
  packGroveSlots(g, now, false, slots);

  std::vector<float> depths;
  for (const auto& c : g.culms) depths.push_back(c.z);
  for (const auto& f : g.falling) depths.push_back(f.culm.z);
  std::sort(depths.begin(), depths.end());
  // The 60 culms and the falling records at 0.70, 0.73, 0.76 and 0.79 fill the 64 slots; the next,
  // at 0.82, is left out.
  ASSERT_LT(depths[63], depths[64]) << "the fixture must not tie across the cut";
  for (size_t i = 0; i < 64; i++) {
    ASSERT_GT(slots[i].w, 0.0f) << i;
    EXPECT_LE(slots[i].y, depths[63]) << i;
    if (i > 0) {
      EXPECT_GE(slots[i].y, slots[i - 1].y) << "farthest first, at " << i;
      if (slots[i].y == slots[i - 1].y && slots[i].z >= 0 && slots[i - 1].z >= 0) {
        // x grows with the index in the grove, so a rising x proves that the sort is stable.
        EXPECT_GT(slots[i].x, slots[i - 1].x) << "equal depths keep the grove's order, at " << i;
      }
    }
  }
  // The falling records: age from the moment of felling, kind + seed.
  int seen = 0;
  for (size_t i = 0; i < 64; i++) {
    if (slots[i].z >= 0) continue;
    // Recovers the record's index from its x: 0.83 gives 3, whose age must be -0.001 - 0.3 =
    // -0.301.
    const int n = int(std::lround((slots[i].x - 0.8f) / 0.01f));
    EXPECT_NEAR(slots[i].z, -0.001 - 0.1 * n, 1e-6);
    EXPECT_FLOAT_EQ(slots[i].w, 4.6f);
    seen++;
  }
  EXPECT_GT(seen, 0);
  // Slot 66 lies beyond the 64 culm slots; its y carries the signboard switch.
  EXPECT_EQ(slots[66].y, 0.0f);
  packGroveSlots(g, now, true, slots);
  EXPECT_EQ(slots[66].y, 1.0f);
}

}  // namespace
}  // namespace pg
