/*
 * Drives the deep sea scene on a virtual clock and checks its creatures, camera, fade, depth gauge
 * and layers. A scene is built from a display, the shared services and a callback that says
 * whether it may run; advancing the loop then steps it, and the tests read the state back from the
 * scene or from the uniforms of its committed frame. Settings, language and number format are
 * fixed before a scene is made. Seeded random numbers make each run repeatable.
 */
#include "scenes/deepsea/deep_sea_scene.h"

#include <gtest/gtest.h>
#include <optional>

#include <cstring>
#include <string>
#include <vector>

#include "platform/defaults/defaults.h"
#include "platform/locale/language.h"
#include "platform/locale/number_format.h"
#include "scenes/deepsea/depth_gauge.h"
#include "scenes/scene_services.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

using deepsea::Creature;

// The language and digit grouping are set before each test so that gauge texts do not depend on
// the machine's locale.
class DeepSeaSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overrideJapanese(false);
    overrideGroupingSeparator(",");
  }
  std::function<bool()> active() {
    // The callback reads the flag at each call, so a test can pause a running scene by changing
    // activeNow. It holds the fixture's address and must not outlive it.
    return [this] { return activeNow; };
  }
  static deepsea::SeaUniforms uniformsOf(const DeepSeaScene& s) {
    deepsea::SeaUniforms u;
    const auto bytes = s.surface()->committedFrame().uniforms();
    EXPECT_EQ(bytes.size(), sizeof u);
    // Copied out bytewise because the frame holds raw bytes, which need not be aligned for the
    // struct.
    std::memcpy(&u, bytes.data(), sizeof u);
    return u;
  }

  testing::TempDir dir;
  // Declared before the display, which is built with it, and so destroyed after it. The directory
  // likewise comes before the defaults that store their file in it.
  VirtualRunLoop loop;
  Defaults defaults{dir / "defaults.json"};
  Display display{ScreenInfo{1280, 800, 2, 32, "sea"}, loop};
  Random random{11};
  bool activeNow = true;
};

// Compares the stored bytes, so the floats must match bit for bit and not just closely. The size
// is checked first because it also bounds the read.
bool sameCreatures(const std::vector<Creature>& a, const std::vector<Creature>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Creature)) == 0;
}

TEST_F(DeepSeaSceneTest, StartsBlackWithTwelveCreaturesAndTheGaugeHidden) {
  DeepSeaScene scene(display, SceneServices{loop, random, defaults}, active());
  EXPECT_EQ(scene.life().creatures().size(), 12u);
  for (const Creature& c : scene.life().creatures()) {
    EXPECT_GE(c.age, 3.0f);
    EXPECT_LE(c.age, 20.0f);
  }
  EXPECT_EQ(scene.clock(), 0);
  EXPECT_EQ(scene.opacity(), 0);
  // The third camera component carries the scene's opacity to the shader, as the fade test also
  // shows.
  EXPECT_EQ(uniformsOf(scene).camera[2], 0) << "the first frame is black";
  EXPECT_EQ(scene.surface()->committedFrame().draws().size(), 3u);
  EXPECT_EQ(scene.gauge()->opacity(), 0);
  // Depth at time zero is 1000 + 9 * sin(1), about 1007.57, shown as 1,008.
  EXPECT_EQ(scene.gauge()->string(), "Depth 1,008 m    Water 4.3°C");

  // Picture below, gauge above, both in the display's content.
  const auto& layers = display.content()->sublayers();
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0], scene.surface());
  EXPECT_EQ(layers[1], scene.gauge());
  EXPECT_TRUE(scene.surface()->opaque());
  EXPECT_EQ(scene.surface()->committedFrame().draws().size(), 3u);
  // 1280x800 points at a scale of 2.
  EXPECT_EQ(scene.surface()->pixelSize(display.scale()), (PixelSize{2560, 1600}));
  const Rect g = scene.gauge()->frame();
  EXPECT_EQ(g.x, 22);
  EXPECT_EQ(g.y, 18);
  EXPECT_EQ(g.width, 320);
  EXPECT_EQ(g.height, 18);
  EXPECT_EQ(scene.gauge()->fontSize(), 12);
  EXPECT_EQ(scene.gauge()->contentsScale(), 2);
}

TEST_F(DeepSeaSceneTest, TheGaugeStaysAbovePanelsAtTheBottomAndLeft) {
  struct Case {
    EdgeInsets panels;
    double x, y;
  };
  // The insets run top, right, bottom, left, and y counts up from the bottom edge. A 32-point
  // bottom panel therefore lifts the gauge from 18 to 50, and a 48-point left panel moves it from
  // 22 to 70.
  const Case cases[] = {
      {{0, 0, 32, 0}, 22, 32 + 18},
      {{0, 0, 0, 48}, 48 + 22, 18},
      {{30, 40, 0, 0}, 22, 18},  // top and right panels are far from it
  };
  // Panels there from the start, or made while the scene runs.
  for (const Case& c : cases)
    for (const bool later : {false, true}) {
      SCOPED_TRACE(later ? "made later" : "there at the start");
      Display panelled{
          ScreenInfo{1280, 800, 1, 32, "sea", {}, {}, {}, later ? EdgeInsets{} : c.panels}, loop};
      DeepSeaScene scene(panelled, SceneServices{loop, random, defaults}, active());
      if (later) {
        ASSERT_TRUE(panelled.setPanels(c.panels, 32));
        // Changing the display's panels and telling the scene are two steps, in this order, since
        // the scene places its gauge by the free area.
        scene.freeAreaChanged();
      }
      const Rect g = scene.gauge()->frame();
      EXPECT_EQ(g.x, c.x);
      EXPECT_EQ(g.y, c.y);
      const Rect free = panelled.freeArea();
      // The whole gauge has to fit in the free area, not just its corner.
      EXPECT_TRUE(g.x >= free.x && g.y >= free.y && g.x + g.width <= free.x + free.width &&
                  g.y + g.height <= free.y + free.height);
    }
}

TEST_F(DeepSeaSceneTest, TestSharkSettingAddsTwoAnimals) {
  struct Case {
    const char* what;
    std::function<void()> set;
    size_t count;
  };
  // The order matters because the cases share one defaults store: each overwrites what the one
  // before left, and the last removes it. A string does not count as true.
  const Case cases[] = {
      {"true", [&] { defaults.setBoolean("testShark", true); }, 14},
      {"false", [&] { defaults.setBoolean("testShark", false); }, 12},
      {"a string", [&] { defaults.setString("testShark", "yes"); }, 12},
      {"absent", [&] { defaults.remove("testShark"); }, 12},
  };
  for (const Case& c : cases) {
    c.set();
    display.clear();
    // A new scene is made for each value, after the setting is in place and the display has been
    // cleared of the previous one.
    DeepSeaScene scene(display, SceneServices{loop, random, defaults}, active());
    EXPECT_EQ(scene.life().creatures().size(), c.count) << c.what;
  }
}

TEST_F(DeepSeaSceneTest, GaugeInJapanese) {
  overrideJapanese(true);
  DeepSeaScene scene(display, SceneServices{loop, random, defaults}, active());
  EXPECT_EQ(scene.gauge()->string(), "水深 1,008 m    水温 4.3℃");
  // The override is not part of the fixture, so it would otherwise carry over into tests that do
  // not reset it.
  overrideJapanese(false);
}

TEST(DepthGauge, DepthAndTemperatureStayInTheirBands) {
  // This test does without the fixture and has to fix the language and separator itself.
  overrideJapanese(false);
  overrideGroupingSeparator(",");
  EXPECT_NEAR(deepsea::seaDepth(0), 1000 + 9 * std::sin(1.0), 1e-12);
  EXPECT_EQ(deepsea::gaugeText(deepsea::readGauge(0)), "Depth 1,008 m    Water 4.3°C");
  // About 2740 samples over 20000 seconds. The depth may stray 37 metres from 1000 at most, and
  // the temperature 0.15 degrees from 4.3.
  for (double t = 0; t < 20000; t += 7.3) {
    const double d = deepsea::seaDepth(t);
    EXPECT_LE(std::abs(d - 1000), 37);
    EXPECT_NEAR(deepsea::waterTemperature(d), 4.3, 0.15);
  }
  const deepsea::GaugeReading r = deepsea::readGauge(0);
  EXPECT_EQ(r.metres, 1008);
  EXPECT_EQ(r.temperature(), "4.3");
}

TEST_F(DeepSeaSceneTest, StepsThirtyTimesASecondAndFadesInOverTwoSeconds) {
  DeepSeaScene scene(display, SceneServices{loop, random, defaults}, active());
  loop.advance(1.0);
  EXPECT_NEAR(scene.clock(), 1.0, 1e-9);
  // One second of a two-second fade gives a half. After 2.5 seconds the ratio would be 1.25, and
  // the exact comparison with 1 below shows it is capped.
  EXPECT_NEAR(scene.opacity(), 0.5f, 1e-5f);
  EXPECT_NEAR(scene.camY(), -0.0012, 1e-12);
  EXPECT_NEAR(scene.camZ(), 0.0025, 1e-12);
  EXPECT_NEAR(scene.gauge()->opacity(), 0.5, 1e-5);
  loop.advance(1.5);
  EXPECT_EQ(scene.opacity(), 1.0f);
  EXPECT_EQ(uniformsOf(scene).camera[2], 1.0f);
  EXPECT_EQ(scene.gauge()->opacity(), 1.0);
}

TEST_F(DeepSeaSceneTest, FreezesWhileInactiveAndResumesWhereItStopped) {
  DeepSeaScene scene(display, SceneServices{loop, random, defaults}, active());
  loop.advance(3);
  const double clock = scene.clock();
  // A copy, so that it keeps the old state while the scene runs on.
  const std::vector<Creature> before = scene.life().creatures();
  const uint64_t version = scene.surface()->contentVersion();
  activeNow = false;
  loop.advance(60);
  EXPECT_EQ(scene.clock(), clock);
  EXPECT_TRUE(sameCreatures(scene.life().creatures(), before));
  EXPECT_EQ(scene.surface()->contentVersion(), version) << "nothing redrawn";
  activeNow = true;
  loop.advance(1.0 / 30);
  // One step is added, not the 60 seconds spent inactive: the scene's clock counts its own steps
  // and not the loop's time.
  EXPECT_NEAR(scene.clock(), clock + 1.0 / 30, 1e-9);
}

TEST_F(DeepSeaSceneTest, StoppedSceneNeverAdvances) {
  DeepSeaScene scene(display, SceneServices{loop, random, defaults}, active());
  scene.stop();
  EXPECT_FALSE(scene.alive());
  loop.advance(5);
  // Called directly as well, so that a stopped scene is shown to ignore the step itself and not
  // just to have lost its timer.
  scene.tick();
  EXPECT_EQ(scene.clock(), 0);
}

TEST_F(DeepSeaSceneTest, SeededRunsRepeat) {
  // Two generators with the same seed, because scenes sharing one would take turns drawing from it
  // and diverge. The displays differ in scale, which must not affect the creatures.
  Random a{99}, b{99};
  Display other{ScreenInfo{1280, 800, 1, 0, "other"}, loop};
  DeepSeaScene one(display, SceneServices{loop, a, defaults}, active());
  DeepSeaScene two(other, SceneServices{loop, b, defaults}, active());
  loop.advance(120);
  EXPECT_TRUE(sameCreatures(one.life().creatures(), two.life().creatures()));
  // More than the starting twelve shows that animals joined during the run, so the comparison
  // covers later random choices too.
  EXPECT_GT(one.life().creatures().size(), 12u);
}

TEST_F(DeepSeaSceneTest, GaugeIsTouchedOnlyWhenItsTextChanges) {
  DeepSeaScene scene(display, SceneServices{loop, random, defaults}, active());
  loop.advance(3);  // faded in
  uint64_t version = scene.gauge()->textVersion();
  std::string last = scene.gauge()->string();
  int changes = 0;
  // Two minutes in steps of a thirtieth of a second, with the expected text worked out afresh from
  // the scene's clock after each.
  for (int i = 0; i < 30 * 120; i++) {
    loop.advance(1.0 / 30);
    const std::string now = deepsea::gaugeText(deepsea::readGauge(scene.clock()));
    if (now != last) changes++;
    last = now;
    EXPECT_EQ(scene.gauge()->string(), now);
  }
  // Without some changes the count below would compare zero with zero and prove nothing.
  EXPECT_GT(changes, 3);
  // Equal counts mean that no step set the same text again.
  EXPECT_EQ(scene.gauge()->textVersion() - version, uint64_t(changes));
}

}  // namespace
}  // namespace pg
