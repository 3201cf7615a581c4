/*
 * Tests how the mushroom scene turns the garden's state into shader values, tally text and drawn
 * frames, and how the packing function fills the slots. The scene tests change the garden
 * directly, then advance the loop's virtual clock frame by frame; the scene notices a harvest or a
 * misting on its next step and plays it from there. The garden's own totals change at once while
 * the tally follows the animation, so both are checked separately. The slot tests call the packing
 * function alone, without a scene or a GPU device.
 */
#include "game/mushroom_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/log_bed.h"
#include "game_scene_fixture.h"

namespace pg {
namespace {

using testing::GameSceneTest;
using testing::shaderOf;
using testing::tallyOf;
using Shroom = Garden::Shroom;

// These numbers reach the shader as the whole part of a slot's w, so the slot tests depend on
// them.
constexpr int64_t kShiitake = 0;
constexpr int64_t kNameko = 1;
constexpr int64_t kFlyAgaric = 6;

// Age 1.0 makes it ready for picking; the remaining numbers are size, seed and pace.
Shroom ripe(int64_t slot, int64_t kind, float u, float v) {
  return Shroom{slot, kind, u, v, 1.0, 0.07f, 0.3f, 1.0};
}

// No logs, so nothing sprouts and the mushroom count holds still.
void bare(Garden& g) {
  g.slots = {-1, -1, -1, -1, -1};
  g.shrooms.clear();
}

// 4 ripe shiitake and 1 ripe nameko: 5 mushrooms worth 7 points.
void fivePickable(Garden& g) {
  bare(g);
  g.shrooms = {ripe(1, kShiitake, 0.3f, 0.7f), ripe(1, kShiitake, 0.6f, -0.7f),
               ripe(2, kShiitake, 0.4f, 0.8f), ripe(3, kShiitake, 0.5f, 0.7f),
               ripe(3, kNameko, 0.8f, -0.8f)};
  // Totals other than zero, so that a test can tell the count before a harvest from the count the
  // harvest adds.
  g.harvested = 10;
  g.points = 20;
}

class MushroomSceneTest : public GameSceneTest {
 protected:
  // Small, so the frames the timer draws cost little.
  Display display{ScreenInfo{160, 100, 1, 0, "test"}, world.loop};
};

TEST_F(MushroomSceneTest, FirstFrameHasNoSprayNoBasketButTheTotals) {
  Garden& g = garden();
  fivePickable(g);
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  EXPECT_EQ(s.name(), "mushroom");
  EXPECT_EQ(s.fps(), 15);
  EXPECT_EQ(s.surface()->renderScale(), 0.6);
  // A start time of -100 means no spray: it lies far enough back for the spray to be over at any
  // scene time.
  EXPECT_EQ(s.sceneValues.x, -100.0f);
  EXPECT_FLOAT_EQ(s.sceneValues.y, float(g.moisture));
  EXPECT_EQ(s.sceneRecord.w, 0.0f);
  auto tally = tallyOf(display);
  ASSERT_NE(tally, nullptr);
  EXPECT_EQ(tally->string(), "20 pts\nHarvested 10\nGrowing 5 / 64");
  // The warm-up already packed the garden.
  EXPECT_GT(s.eventSlots[0].w, 0.0f);
  // Five mushrooms fill slots 0 to 4. A w of 0 marks an empty slot, and a shiitake, kind 0, is
  // told from it only by its size of 0.07.
  EXPECT_EQ(s.eventSlots[5].w, 0.0f);
}

TEST_F(MushroomSceneTest, HarvestCountsTheTallyUpAsMushroomsLand) {
  Garden& g = garden();
  fivePickable(g);
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  auto tally = tallyOf(display);
  // Lets the scene run with the old totals first, so the harvest is something new to it.
  for (int i = 0; i < 5; i++) frame();

  ASSERT_EQ(g.harvest(), 5);
  // The garden books all 7 points at once; the tally below takes 2.6 s to catch up.
  ASSERT_EQ(g.points, 27);
  frame();
  ASSERT_EQ(s.sceneRecord.w, 1.0f) << "the basket starts on the next step";
  const float start = s.sceneRecord.x;
  // The start is the time of the step that noticed the harvest, stored as a float.
  EXPECT_EQ(start, float(s.time()));
  EXPECT_EQ(s.sceneRecord.y, 5.0f);
  EXPECT_EQ(s.sceneRecord.z, 10.0f);

  // From the harvest's own example: seconds after the harvest, and what shows.
  struct Shown {
    double from;
    const char* text;
  };
  // After k of the 5 landings the points shown are 20 + 7 * k / 5 rounded down: 21.4, 22.8, 24.2,
  // 25.6 and 27 give 21, 22, 24, 25 and 27. The times lie between frames, so rounding cannot shift
  // a row: 1.75 falls between 26 / 15 = 1.733 and 27 / 15 = 1.8.
  const Shown table[] = {
      {0.00, "20 pts\nHarvested 10\nGrowing 0 / 64"},
      {1.75, "21 pts\nHarvested 11\nGrowing 0 / 64"},
      {1.95, "22 pts\nHarvested 12\nGrowing 0 / 64"},
      {2.15, "24 pts\nHarvested 13\nGrowing 0 / 64"},
      {2.35, "25 pts\nHarvested 14\nGrowing 0 / 64"},
      {2.55, "27 pts\nHarvested 15\nGrowing 0 / 64"},
  };
  // Taken after the first step, when the growing count has already dropped to 0, so that change is
  // not among the five.
  const uint64_t versionAtStart = tally->textVersion();
  int frames = 0;
  for (;;) {
    const double d = s.time() - double(start);
    if (d > 7) break;
    // The last row that has begun wins, so the table has to stay in rising order.
    const Shown* want = &table[0];
    for (const Shown& row : table)
      if (d >= row.from) want = &row;
    EXPECT_EQ(tally->string(), want->text) << "at " << d << " s";
    // The flag is still set at 92 / 15 = 6.133 s and cleared at 93 / 15 = 6.2 s.
    EXPECT_EQ(s.sceneRecord.w, d <= 6.15 ? 1.0f : 0.0f) << "at " << d << " s";
    frame();
    frames++;
  }
  // Seven seconds at 15 frames each are about 105 rounds.
  EXPECT_GT(frames, 100);
  // Five landings, one text each: no flicker between the basket's and the garden's count.
  EXPECT_EQ(tally->textVersion() - versionAtStart, 5u);

  const uint64_t settled = tally->textVersion();
  for (int i = 0; i < 30; i++) frame();
  EXPECT_EQ(tally->textVersion(), settled) << "nothing changed, so nothing was set";
  EXPECT_EQ(tally->string(), "27 pts\nHarvested 15\nGrowing 0 / 64");
}

TEST_F(MushroomSceneTest, StillLogsDrawRarelyAndAHarvestOrMistDrawsEveryStep) {
  Garden& g = garden();
  fivePickable(g);
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  // The surface's content version goes up by one with each drawn frame, so a difference counts
  // frames.
  auto drawn = [&] { return s.surface()->contentVersion(); };
  world.loop.advance(3);  // faded in
  uint64_t before = drawn();
  // The extra millisecond makes sure that the frame due at exactly 24 s is inside the span. The
  // two-second spans below do the same for their 30th frame.
  world.loop.advance(24.001);
  EXPECT_EQ(drawn() - before, 3u) << "one frame every eight seconds";

  ASSERT_EQ(g.harvest(), 5);
  before = drawn();
  world.loop.advance(2.001);
  EXPECT_EQ(drawn() - before, 30u) << "every step while the basket plays";
  // Together with the two seconds before, this is well past the 6.2 s a basket of five plays.
  world.loop.advance(10);  // the basket is done
  before = drawn();
  world.loop.advance(4);
  // Four seconds are half the resting interval, so at most one frame can fall into them.
  EXPECT_LE(drawn() - before, 1u);

  g.mist();
  before = drawn();
  world.loop.advance(2.001);
  EXPECT_EQ(drawn() - before, 30u) << "every step while the spray plays";
}

TEST_F(MushroomSceneTest, ASceneMadeAfterAHarvestOrMistingDoesNotReplayIt) {
  Garden& g = garden();
  fivePickable(g);
  ASSERT_EQ(g.harvest(), 5);
  g.mist();
  // Confirms that there is a misting the new scene could replay.
  ASSERT_TRUE(g.mistedToday());
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  for (int i = 0; i < 45; i++) {
    frame();
    ASSERT_EQ(s.sceneRecord.w, 0.0f);
    ASSERT_EQ(s.sceneValues.x, -100.0f);
  }
  EXPECT_EQ(tallyOf(display)->string(), "27 pts\nHarvested 15\nGrowing 0 / 64");

  // A second scene on another display plays the next harvest too, once each.
  Display other(ScreenInfo{120, 90, 1, 0, "other"}, world.loop);
  auto second = mushroomScene(other);
  g.shrooms = {ripe(2, kShiitake, 0.5f, 0.7f)};
  ASSERT_EQ(g.harvest(), 1);
  // Both scenes hang on the same loop, so one advance steps both. Each keeps its own record of
  // what it has played.
  frame();
  EXPECT_EQ(s.sceneRecord.w, 1.0f);
  EXPECT_EQ(shaderOf(second).sceneRecord.w, 1.0f);
}

TEST_F(MushroomSceneTest, MistingPlaysOneSprayOfFourSeconds) {
  Garden& g = garden();
  bare(g);
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  frame();
  g.mist();
  frame();
  const float start = s.sceneValues.x;
  EXPECT_EQ(start, float(s.time()));
  EXPECT_NEAR(s.sceneValues.y, 1.0f, 1e-3) << "wet at once (one step dries it a little)";
  // The last round ends at 59 / 15 = 3.93 s with the spray still on. Three more frames reach 4.13
  // s, so the end has to fall between the two.
  while (s.time() - start < 3.9) {
    frame();
    ASSERT_EQ(s.sceneValues.x, start);
  }
  for (int i = 0; i < 3; i++) frame();
  // Over: the hour's wrap of the scene time cannot bring it back.
  EXPECT_EQ(s.sceneValues.x, -100.0f);
  // The garden accepts one misting a day, so the scene finds nothing new to play.
  g.mist();  // the same day: nothing
  frame();
  EXPECT_EQ(s.sceneValues.x, -100.0f);
}

TEST_F(MushroomSceneTest, AnInactiveSceneStandsStill) {
  Garden& g = garden();
  fivePickable(g);
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  activeNow = false;
  const double clock = s.clock();
  ASSERT_EQ(g.harvest(), 5);
  for (int i = 0; i < 30; i++) frame();
  // Compared exactly: while inactive the clock must not move at all.
  EXPECT_EQ(s.clock(), clock);
  EXPECT_EQ(s.sceneRecord.w, 0.0f);
  activeNow = true;
  scene->refresh(true);  // as the controller does after every change
  frame();
  // The harvest made during the pause is not lost, since the scene compares with what it last saw
  // when it steps again.
  EXPECT_EQ(s.sceneRecord.w, 1.0f) << "the harvest plays once the scene runs again";
}

// ---- The slots.

class MushroomSlotsTest : public ::testing::Test {
 protected:
  testing::GameWorld w;
  Garden g{*w.defaults, w.loop, w.random};
  EventSlots slots{};
};

TEST_F(MushroomSlotsTest, SeventyStoredMushroomsShowTheSixtyFourHighest) {
  bare(g);
  // Fourteen heights on each of the five logs, several mushrooms at the same height.
  for (int i = 0; i < 70; i++) {
    // Mushrooms i and i + 35 share log and u, hence the very same point: 3 and 38 both get slot 3
    // and u = 0.1. The age, 0.01 * i, is different for each and serves as its identity below.
    const int64_t slot = i % 5;
    const float u = 0.1f + 0.06f * float((i / 5) % 7);
    g.shrooms.push_back(Shroom{slot, kShiitake, u, 0.0f, 0.01 * i, 0.06f, 0.5f, 1.0});
  }
  const float aspect = 1.6f;
  packMushroomSlots(g, aspect, false, slots);

  std::vector<float> heights;
  for (const auto& s : g.shrooms) heights.push_back(s.at(aspect).y);
  std::vector<float> sorted = heights;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  const float cut = sorted[63];  // the 64th highest
  // With a tie here it would be open which mushroom is shown, and the checks against the cut would
  // prove little.
  ASSERT_GT(cut, sorted[64]) << "the fixture must not tie across the cut";

  for (size_t i = 0; i < 64; i++) {
    ASSERT_GT(slots[i].w, 0.0f) << i;
    EXPECT_GE(slots[i].y, cut) << i;
    if (i > 0) {
      EXPECT_LE(slots[i].y, slots[i - 1].y) << "highest first, at " << i;
    }
    if (i > 0 && slots[i].y == slots[i - 1].y && slots[i].x == slots[i - 1].x) {
      // The same point means a pair from the loop above, whose ages differ by 0.35. The one stored
      // first has to come first.
      EXPECT_GT(slots[i].z, slots[i - 1].z) << "equal heights keep the garden's order, at " << i;
    }
  }
  // Every packed slot is one of the garden's mushrooms at its own point.
  for (size_t i = 0; i < 64; i++) {
    // Looks the mushroom up by its age, rounded to float as in the slot.
    const auto it = std::find_if(g.shrooms.begin(), g.shrooms.end(),
                                 [&](const Shroom& s) { return float(s.age) == slots[i].z; });
    ASSERT_NE(it, g.shrooms.end());
    const LogBed::Point p = it->at(aspect);
    EXPECT_EQ(slots[i].x, p.x);
    EXPECT_EQ(slots[i].y, p.y);
  }
}

TEST_F(MushroomSlotsTest, SlotsCarryKindAndCappedSizeAndTheLogs) {
  g.slots = {-1, 0, 3, 6, -1};
  g.shrooms = {Shroom{2, kNameko, 0.5f, 0.7f, 0.25, 0.045f, 0.9f, 1.1},
               Shroom{4, kFlyAgaric, 0.0f, 0.05f, 1.0, 1.7f, 0.1f, 0.9}};
  // Old values everywhere, so the zeros checked below prove that unused slots are cleared.
  slots.fill(Float4{9, 9, 9, 9});  // what an earlier garden left
  packMushroomSlots(g, 1.78f, true, slots);

  EXPECT_FLOAT_EQ(slots[0].z, 0.25f);
  // w is kind plus size: 1 + 0.045. The second mushroom's size of 1.7 would turn kind 6 into 7.7,
  // so it is cut to 0.99.
  EXPECT_FLOAT_EQ(slots[0].w, 1.045f);
  EXPECT_FLOAT_EQ(slots[1].z, 1.0f);
  EXPECT_FLOAT_EQ(slots[1].w, 6.99f) << "the size is capped below 1 so the kind stays whole";
  for (size_t i = 2; i < 64; i++) EXPECT_EQ(slots[i].w, 0.0f) << i;
  EXPECT_EQ(slots[2].x, 0.0f);
  // Slots 64 and 65 hold each log's kind plus one, with 0 for no log: -1, 0, 3, 6, -1 become 0, 1,
  // 4, 7, 0.
  EXPECT_EQ(slots[64].x, 0.0f);
  EXPECT_EQ(slots[64].y, 1.0f);
  EXPECT_EQ(slots[64].z, 4.0f);
  EXPECT_EQ(slots[64].w, 7.0f);
  EXPECT_EQ(slots[65].x, 0.0f);
  EXPECT_EQ(slots[66].y, 1.0f);
  packMushroomSlots(g, 1.78f, false, slots);
  // Packing again without the signboard has to clear its flag, not leave the earlier 1.
  EXPECT_EQ(slots[66].y, 0.0f);
  EXPECT_EQ(slots[67].w, 9.0f) << "slots past 66 are not the scene's";
}

TEST_F(MushroomSlotsTest, ThePictureDoesNotDependOnSeedOrPace) {
  g.shrooms = {Shroom{1, kShiitake, 0.5f, 0.7f, 0.5, 0.07f, 0.1f, 0.8}};
  packMushroomSlots(g, 1.6f, false, slots);
  const EventSlots first = slots;
  g.shrooms[0].seed = 0.9f;
  g.shrooms[0].pace = 1.2;
  packMushroomSlots(g, 1.6f, false, slots);
  // Covers the 67 slots the packing writes, 0 to 66.
  for (size_t i = 0; i < 67; i++) {
    EXPECT_EQ(slots[i].x, first[i].x);
    EXPECT_EQ(slots[i].w, first[i].w);
  }
}

}  // namespace
}  // namespace pg
