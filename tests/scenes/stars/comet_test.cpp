#include "scenes/stars/comet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pg::sky {
namespace {

TEST(CometTest, SpriteSizeFollowsTheScreenHeightWithAFloor) {
  struct Case {
    double height, width, spriteHeight;
  };
  const Case cases[] = {
      {500, 90, 32.4},
      {589.2, 90, 32.4},
      {982, 150, 54},
      {1964, 300, 108},
  };
  for (const Case& c : cases) {
    const Size s = cometSpriteSize(c.height);
    EXPECT_NEAR(s.width, c.width, 1e-9) << c.height;
    EXPECT_NEAR(s.height, c.spriteHeight, 1e-9) << c.height;
  }
  const auto sprite = drawCometSprite(1964, 2);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->widthPx(), 600);
  EXPECT_EQ(sprite->heightPx(), 216);
}

TEST(CometTest, SpriteHasABrightHeadAndAFadingTail) {
  const auto sprite = drawCometSprite(982, 1);
  ASSERT_TRUE(sprite);
  const Image img = sprite->toImage();
  auto alphaAt = [&](double x, double y) {  // points, y up
    const int px = int(x), py = img.height - 1 - int(y);
    return int(img.rgba[(size_t(py) * size_t(img.width) + size_t(px)) * 4 + 3]);
  };
  const double hx = 0.06 * 150, hy = 0.5 * 54;
  EXPECT_GT(alphaAt(hx, hy), 200);
  EXPECT_GT(alphaAt(40, 30), alphaAt(120, 38));  // the tail fades away from the head
  EXPECT_GT(alphaAt(40, 30), 20);
  EXPECT_EQ(alphaAt(60, 5), 0);  // outside the tail
}

TEST(CometTest, PickedNearOrionSixTimesInTen) {
  Random random(7);
  int some = 0;
  for (int i = 0; i < 2000; i++) {
    const auto c = pickComet(random);
    if (!c) continue;
    some++;
    EXPECT_GE(c->ra, orionRA - 45);
    EXPECT_LE(c->ra, orionRA + 35);
    EXPECT_GE(c->dec, -15);
    EXPECT_LE(c->dec, 25);
  }
  EXPECT_NEAR(some / 2000.0, 0.6, 0.04);
}

TEST(CometTest, PlacedAtTheHeadWithTheTailTowardsItsSkyDirection) {
  const Camera camera({1600, 1000});
  const Comet comet{orionRA, 10};
  const auto at = placeComet(comet, orionRA, camera);
  ASSERT_TRUE(at);
  const auto head = camera.project(horizontal(comet.ra, comet.dec, orionRA));
  EXPECT_NEAR(at->head.x, head->x, 1e-9);
  EXPECT_NEAR(at->head.y, head->y, 1e-9);
  // On the meridian the tail (9° north, 2° east) points up and a little left.
  EXPECT_GT(at->rotation, M_PI / 2);
  EXPECT_LT(at->rotation, M_PI / 2 + 0.3);
}

TEST(CometTest, HiddenBelowTheHorizonOrBehindTheView) {
  const Camera camera({1600, 1000});
  // Twelve hours from transit at dec 10 the head is far below the horizon.
  EXPECT_FALSE(placeComet({orionRA, 10}, orionRA + 180, camera));
  // Find the sidereal angle where the head sets through −1° and check both sides.
  const Comet c{orionRA, 0};
  double lst = orionRA;
  while (horizontal(c.ra, c.dec, lst).alt > -1) lst += 0.01;
  EXPECT_FALSE(placeComet(c, lst, camera));
  EXPECT_TRUE(placeComet(c, lst - 0.05, camera));
}

}  // namespace
}  // namespace pg::sky
