#include "scenes/stars/sky_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pg::sky {
namespace {

TEST(SkyMathTest, ProjectionFiguresOnA1600By1000Screen) {
  const Camera camera({1600, 1000});
  EXPECT_NEAR(camera.scale, 1715.6055, 1e-4);
  EXPECT_NEAR(camera.forward.x, 0, 1e-12);
  EXPECT_NEAR(camera.forward.y, -0.8660254037844387, 1e-12);
  EXPECT_NEAR(camera.forward.z, 0.5, 1e-12);
  EXPECT_NEAR(camera.right.x, -1, 1e-12);
  EXPECT_NEAR(camera.up.y, 0.5, 1e-12);
  EXPECT_NEAR(camera.up.z, 0.8660254037844387, 1e-12);

  struct Case {
    double alt, az, x, y;
  };
  const Case cases[] = {
      {30, 180, 800, 500},        // the view centre
      {0, 180, 800, 40.30},       // the southern horizon
      {0, 130, -44.26, 145.79},   // east is on the left when looking south
      {0, 230, 1644.26, 145.79},  // west on the right
      {90, 0, 800, 1490.51},      // the zenith, whatever the azimuth
      {90, 123, 800, 1490.51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alt " << c.alt << " az " << c.az);
    const auto p = camera.project(c.alt, c.az);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, c.x, 0.01);
    EXPECT_NEAR(p->y, c.y, 0.01);
  }
}

TEST(SkyMathTest, FiftyDegreesFromTheCentreAlongTheScreenLandsOnTheEdge) {
  const Camera camera({1600, 1000});
  // Rotating the view centre by 50° about the screen's up axis.
  const double a = 50 * deg;
  const Vec3 d{camera.forward.x * std::cos(a) + camera.right.x * std::sin(a),
               camera.forward.y * std::cos(a) + camera.right.y * std::sin(a),
               camera.forward.z * std::cos(a) + camera.right.z * std::sin(a)};
  const double alt = std::asin(d.z) / deg, az = std::atan2(d.x, d.y) / deg;
  const auto p = camera.project(alt, az);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->x, 1600, 1e-6);
  EXPECT_NEAR(p->y, 500, 1e-6);
}

TEST(SkyMathTest, DirectionsFartherBehindThanTheCutDoNotProject) {
  const Camera camera({1600, 1000});
  // Due north the dot product with the view is −cos(alt + 30°).
  auto altFor = [](double dotWithView) { return std::acos(-dotWithView) / deg - 30; };
  EXPECT_TRUE(camera.project(altFor(-0.19999999), 0));
  EXPECT_FALSE(camera.project(altFor(-0.2001), 0));
  EXPECT_FALSE(camera.project(-90, 0));
  // Right at the cut the answer follows the dot product as computed.
  const double alt = altFor(-0.2);
  EXPECT_EQ(camera.project(alt, 0).has_value(), dot(direction(alt, 0), camera.forward) >= -0.2);
  // Straight behind the view: well outside.
  EXPECT_FALSE(camera.project(-30, 0));
}

TEST(SkyMathTest, HorizontalCoordinates) {
  // A star on the observer's parallel at its transit is at the zenith.
  const Horizontal z = horizontal(Star{123.4, latitude, 1, 5000}, 123.4);
  EXPECT_NEAR(z.alt, 90, 1e-9);
  // On the meridian to the south: altitude 90 − latitude + dec, azimuth 180.
  const Horizontal s = horizontal(83.8, -5, 83.8);
  EXPECT_NEAR(s.alt, 90 - latitude - 5, 1e-9);
  EXPECT_NEAR(std::abs(s.az), 180, 1e-9);
  // Six hours before transit a star on the equator rises due east.
  const Horizontal e = horizontal(90, 0, 0);
  EXPECT_NEAR(e.alt, 0, 1e-9);
  EXPECT_NEAR(e.az, 90, 1e-9);
  const Horizontal w = horizontal(0, 0, 90);
  EXPECT_NEAR(w.az, -90, 1e-9);
  // The pole star's altitude is the latitude.
  EXPECT_NEAR(horizontal(0, 90, 37).alt, latitude, 1e-9);
}

TEST(SkyMathTest, ColourRowsAndBoundaries) {
  struct Case {
    double temp;
    Rgb want;
  };
  const Case cases[] = {
      {3000, {1, 0.78, 0.6}},  {3799.99, {1, 0.78, 0.6}}, {3800, {1, 0.88, 0.74}},
      {4999, {1, 0.88, 0.74}}, {5000, {1, 0.96, 0.9}},    {6200, {0.97, 0.97, 1}},
      {8000, {0.88, 0.92, 1}}, {11999, {0.88, 0.92, 1}},  {12000, {0.8, 0.86, 1}},
      {30000, {0.8, 0.86, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(starColor(c.temp), c.want) << c.temp;
}

TEST(SkyMathTest, BrightnessAndSizeDimNearTheHorizon) {
  // Overhead nothing dims.
  EXPECT_NEAR(apparentMagnitude(2, 90), 2, 1e-12);
  // Below about 3.44° the sine is held at 0.06: air mass 16.67, 3.45 magnitudes.
  EXPECT_NEAR(apparentMagnitude(2, 3), 2 + 0.22 * (1 / 0.06 - 1), 1e-12);
  EXPECT_NEAR(apparentMagnitude(2, -5), 2 + 3.4467, 1e-4);
  EXPECT_LT(apparentMagnitude(2, 3.5), apparentMagnitude(2, 3.4));
  // So near the horizon only stars up to about 2.35 stay within 5.8.
  EXPECT_LE(apparentMagnitude(2.35, 1), 5.8);
  EXPECT_GT(apparentMagnitude(2.36, 1), 5.8);

  EXPECT_DOUBLE_EQ(starAlpha(0), 1);
  EXPECT_DOUBLE_EQ(starAlpha(5), 0.55);
  EXPECT_NEAR(starAlpha(7.75), 0, 1e-12);
  EXPECT_DOUBLE_EQ(starRadius(5.8), 0.45);
  EXPECT_DOUBLE_EQ(starRadius(7), 0.45);
  EXPECT_DOUBLE_EQ(starRadius(0.8), 0.45 + 0.34 * 5);
}

TEST(SkyMathTest, HaloQuadAndTwinkleByCatalogueMagnitude) {
  struct Case {
    double mag, quad, halo;
    bool twinkle;
  };
  const double r = 2;
  const Case cases[] = {
      {1.5, 5 * r, 0.45, true}, {1.6, 4 * r, 0.18, false}, {2.0, 4 * r, 0.18, false},
      {2.6, r + 1.2, 0, false}, {4.0, r + 1.2, 0, false},  {-1.44, 5 * r, 0.45, true},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(quadHalfSize(c.mag, r), c.quad) << c.mag;
    EXPECT_DOUBLE_EQ(haloStrength(c.mag), c.halo) << c.mag;
    EXPECT_EQ(twinkles(c.mag), c.twinkle) << c.mag;
  }
}

}  // namespace
}  // namespace pg::sky
