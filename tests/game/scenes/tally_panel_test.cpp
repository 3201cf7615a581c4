/*
 * Checks the score panel that lies over a display's picture, first as layer geometry and then as
 * composited pixels. Each test builds a Display, has addTallyPanel or a game scene add the panel
 * as the last sublayer of its content, and reads that layer back. TallyText then wraps the
 * returned text layer and filters repeated strings. The drawing tests need a working GPU device,
 * render the layer tree into a target of the display's pixel size and judge brightness by summed
 * channels.
 */
#include "game/tally_panel.h"

#include <gtest/gtest.h>

#include "game/mushroom_scene.h"
#include "game_scene_fixture.h"
#include "platform/compositor/compositor.h"
#include "platform/gpu/render_target.h"
#include "platform/image/image.h"

namespace pg {
namespace {

TEST(TallyPanel, SitsEighteenPointsUnderTheDisplaysOwnBand) {
  struct Row {
    ScreenInfo screen;
    double panelY;
  };
  // Layer y runs upwards, so panelY is the panel's bottom edge: the first row gives 900 - 24 - 18
  // - 76 = 782. In the last braces the top panel comes first, the bottom one third and the left
  // one last.
  const Row rows[] = {
      {{1440, 900, 2, 24, "laptop"}, 900 - 24 - 18 - 76},
      {{1920, 1080, 1, 0, "no band"}, 1080 - 18 - 76},
      {{2560, 1440, 1.5, 38, "tall band"}, 1440 - 38 - 18 - 76},
      // A top panel taller than the band pushes it down; side and bottom ones do not.
      {{1920, 1080, 1, 24, "top panel", {}, {}, {}, {48, 0, 0, 0}}, 1080 - 48 - 18 - 76},
      {{1920, 1080, 1, 24, "bottom panel", {}, {}, {}, {0, 0, 32, 0}}, 1080 - 24 - 18 - 76},
  };
  VirtualRunLoop loop;
  for (const Row& r : rows) {
    Display display(r.screen, loop);
    auto scenePicture = Layer::make();
    // A layer already in place makes the order testable: the panel must come second, and so be
    // drawn above it.
    display.content()->addSublayer(scenePicture);
    auto text = addTallyPanel(display);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(display.content()->sublayers().size(), 2u);
    const auto& panel = display.content()->sublayers().back();
    EXPECT_EQ(panel.get(), text->superlayer()) << "added over what was there";
    EXPECT_EQ(panel->frame(), (Rect{22, r.panelY, 250, 76})) << r.screen.name;
    // Checked against the display's own free area as well as the worked numbers; edges may touch.
    const Rect free = display.freeArea(), p = panel->frame();
    EXPECT_TRUE(p.x >= free.x && p.y >= free.y && p.x + p.width <= free.x + free.width &&
                p.y + p.height <= free.y + free.height)
        << r.screen.name;
    EXPECT_EQ(panel->backgroundColor(), Color::gray(0, 0.38));
    EXPECT_EQ(panel->cornerRadius(), 12);
    // The text box leaves 14 points on either side (14 + 222 + 14 = 250), 8 below and 6 above.
    EXPECT_EQ(text->frame(), (Rect{14, 8, 222, 62}));
    EXPECT_EQ(text->contentsScale(), r.screen.scale);
    EXPECT_EQ(text->fontName(), "");
    EXPECT_EQ(text->fontWeight(), TextWeight::semibold);
    EXPECT_EQ(text->fontSize(), 15);
    EXPECT_EQ(text->foregroundColor(), Color::gray(1, 0.92));
    EXPECT_EQ(text->string(), "") << "the scene puts the text in";
  }
}

TEST(TallyPanel, StaysRightOfALeftPanel) {
  VirtualRunLoop loop;
  Display display({1920, 1080, 1, 30, "dock", {}, {}, {}, {0, 0, 0, 64}}, loop);
  addTallyPanel(display);
  EXPECT_EQ(display.content()->sublayers().back()->frame(),
            (Rect{64 + 22, 1080 - 30 - 18 - 76, 250, 76}));
}

// In either game, a panel made while it runs moves the tally clear of it.
class TallyPanelInAGame : public testing::GameSceneTest {};
TEST_F(TallyPanelInAGame, MovesWhenPanelsAreMadeWhileTheGameRuns) {
  for (const bool bamboo : {false, true}) {
    SCOPED_TRACE(bamboo ? "bamboo" : "mushroom");
    Display display({1920, 1080, 1, 24, "panels later"}, world.loop);
    auto scene = bamboo ? bambooScene(display) : mushroomScene(display);
    ASSERT_TRUE(display.setPanels({48, 0, 0, 64}, 24));
    // setPanels changes the display; the scene is then told, and must move the panel it already
    // has. The 48-point top panel outweighs the 24-point band, giving x 86 and y 938.
    scene->freeAreaChanged();
    EXPECT_EQ(display.content()->sublayers().back()->frame(),
              (Rect{64 + 22, 1080 - 48 - 18 - 76, 250, 76}));
    scene->stop();
  }
}

TEST(TallyText, SetsTheLayerOnlyWhenTheTextChanges) {
  VirtualRunLoop loop;
  Display display({800, 600, 1, 0, "test"}, loop);
  TallyText tally(addTallyPanel(display));
  // Versions are compared with this starting value, so the test does not depend on how many
  // changes making the panel took.
  const uint64_t start = tally.layer()->textVersion();
  EXPECT_TRUE(tally.set("1 pts\nHarvested 0\nGrowing 3 / 64"));
  EXPECT_FALSE(tally.set("1 pts\nHarvested 0\nGrowing 3 / 64"));
  EXPECT_EQ(tally.layer()->textVersion(), start + 1);
  EXPECT_TRUE(tally.set("2 pts\nHarvested 1\nGrowing 2 / 64"));
  EXPECT_EQ(tally.layer()->string(), "2 pts\nHarvested 1\nGrowing 2 / 64");
  EXPECT_EQ(tally.last(), tally.layer()->string());
  EXPECT_EQ(tally.layer()->textVersion(), start + 2);
}

// The panel over a light picture, composited as the desktop shows it.
TEST(TallyPanel, DrawsDarkWithThreeLightLines) {
  gpu::Device device;
  ASSERT_TRUE(device.ok());
  device.makeCurrent();
  VirtualRunLoop loop;
  Display display({420, 200, 2, 20, "test"}, loop);
  auto picture = Layer::make();
  picture->setFrame(display.bounds());
  picture->setBackgroundColor({0.55, 0.62, 0.4, 1});
  display.content()->addSublayer(picture);
  TallyText tally(addTallyPanel(display));
  tally.set("1,234 pts\nShoots dug 12 · Felled 3\nGrowing 41 / 60");

  Compositor compositor(device);
  ASSERT_TRUE(compositor.ok());
  gpu::RenderTarget target(device, 840, 400);
  compositor.draw(*display.content(), display.scale(), target, 0);
  const Image im = target.readPixels();
  ASSERT_TRUE(writePng(im, testing::picturePath("tally_panel.png")));

  // Takes points from the top left and returns red + green + blue, 0 to 765. At scale 2, (300,
  // 150) reads row 300, column 600.
  auto at = [&](double xPt, double yFromTopPt) {
    const uint8_t* p = &im.rgba[(size_t(yFromTopPt * 2) * 840 + size_t(xPt * 2)) * 4];
    return p[0] + p[1] + p[2];
  };
  // The panel spans x 22...272 and, from the top, 38...114 points.
  const int outside = at(300, 150);
  // Left of the text box, which starts at x 36, yet inside the 12-point rounded corner, so this
  // reads bare panel.
  const int panelCorner = at(30, 110);
  EXPECT_LT(panelCorner, outside * 0.7) << "dark panel";
  int lit = 0;
  // The picture behind sums to about 400, so a sum above 600 can't come from it or the darkened
  // panel.
  for (double y = 46; y < 108; y += 1)
    for (double x = 36; x < 140; x += 1)
      if (at(x, y) > 600) lit++;
  EXPECT_GT(lit, 100) << "light text in the panel";
  for (double x = 300; x < 400; x += 5) EXPECT_EQ(at(x, 70), outside) << "nothing beside it";
}

}  // namespace
}  // namespace pg

namespace pg {
namespace {

// The whole display as the desktop shows it: the mushroom scene faded in, the panel
// over it with the garden's totals.
using testing::GameSceneTest;
using testing::shaderOf;
using testing::tallyOf;

TEST_F(GameSceneTest, ThePanelIsDrawnOverTheScene) {
  Display display({640, 360, 1, 24, "test"}, world.loop);
  Garden& g = garden();
  g.points = 4321;
  g.harvested = 87;
  auto scene = mushroomScene(display);
  // The scene must have finished fading in before it is composited, which the assertion below
  // confirms.
  for (int i = 0; i < 24; i++) frame();
  ASSERT_EQ(shaderOf(scene).opacity(), 1.0f);

  Compositor compositor(device);
  ASSERT_TRUE(compositor.ok());
  gpu::RenderTarget target(device, 640, 360);
  compositor.draw(*display.content(), display.scale(), target, world.loop.now());
  const Image im = target.readPixels();
  ASSERT_TRUE(writePng(im, testing::picturePath("mushroom_display.png")));
  // Twenty characters end after the first digit of 87.
  EXPECT_EQ(tallyOf(display)->string().substr(0, 20), "4321 pts\nHarvested 8");
  int lit = 0;  // light text where the panel is, on a dark forest
  // At scale 1 points and pixels coincide; the panel covers rows 42 to 117.
  for (int y = 24 + 18 + 8; y < 24 + 18 + 70; y++)
    for (int x = 36; x < 200; x++) {
      const uint8_t* p = &im.rgba[(size_t(y) * 640 + size_t(x)) * 4];
      if (p[0] + p[1] + p[2] > 600) lit++;
    }
  EXPECT_GT(lit, 80);
}

}  // namespace
}  // namespace pg
