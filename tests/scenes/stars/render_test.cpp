#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "scenes/scene_render_test.h"
#include "scenes/stars/star_list.h"
#include "scenes/stars/stars_scene.h"

namespace pg {
namespace {

std::filesystem::path samplePath(const std::string& name) {
  return testing::sceneSample("stars", name);
}

// The sky drawn through the compositor, frames stepped by hand (no meteors or
// airliners: the scene is never active for its chains).
class StarsRenderTest : public testing::SceneRenderTest {
 protected:
  StarsRenderTest() : SceneRenderTest(ScreenInfo{1280, 800, 1, 25, "render"}) {}

  // Everything as the display composites it, the stars' surface included.
  Image render(const StarsScene&) { return SceneRenderTest::render(); }

  // Sum of the colour channels at a point (points, y up).
  static int brightness(const Image& img, double scale, double x, double y) {
    const int px = int(std::floor(x * scale)), py = img.height - 1 - int(std::floor(y * scale));
    if (px < 0 || py < 0 || px >= img.width || py >= img.height) return 0;
    const uint8_t* p = &img.rgba[(size_t(py) * size_t(img.width) + size_t(px)) * 4];
    return p[0] + p[1] + p[2];
  }
  // The brightest pixel within `r` pixels of a point: its brightness and offset.
  struct Peak {
    int value = 0;
    double dx = 0, dy = 0;
  };
  static Peak peakNear(const Image& img, double scale, double x, double y, int r) {
    Peak best;
    for (int j = -r; j <= r; j++)
      for (int i = -r; i <= r; i++) {
        const int v = brightness(img, 1, x * scale + i, y * scale + j);
        if (v > best.value) best = {v, double(i), double(j)};
      }
    return best;
  }

  Random random{2026};
};

TEST_F(StarsRenderTest, OrionStandsSouthWhereTheProjectionPutsIt) {
  StarsScene scene(display, services.with(random), [] { return false; });
  scene.setComet(std::nullopt);
  // 139.6 s into the first loop Orion's right ascension crosses the meridian.
  scene.frame((sky::orionRA - 48.8) / (sky::timeLapse * sky::siderealDegPerSecond));
  ASSERT_NEAR(scene.timeLapse().lst, sky::orionRA, 1e-9);
  const Image img = render(scene);
  writePng(img, samplePath("orion_south.png"));

  const sky::Camera& camera = scene.camera();
  const double ground = camera.project(0, 180)->y + 20;
  int checked = 0;
  for (const sky::Star& s : sky::catalog()) {
    if (s.mag > 1.6) break;  // brightest first
    const sky::Horizontal h = sky::horizontal(s, scene.timeLapse().lst);
    const auto p = camera.project(h);
    if (h.alt < 8 || !p || p->x < 10 || p->x > 1270 || p->y < ground || p->y > 790) continue;
    SCOPED_TRACE(::testing::Message()
                 << "star ra " << s.ra << " dec " << s.dec << " at " << p->x << ", " << p->y);
    const Peak peak = peakNear(img, display.scale(), p->x, p->y, 6);
    // Twinkling dims a bright star to 56 % at most; red ones have less blue.
    EXPECT_GT(peak.value, 3 * 100);
    EXPECT_LE(std::hypot(peak.dx, peak.dy), 1.5);
    checked++;
  }
  // Sirius, Betelgeuse, Rigel, Procyon and Aldebaran are in view.
  EXPECT_GE(checked, 5);

  // Sirius and Betelgeuse by name, as the sky shows them from 35.68° N.
  const auto sirius = camera.project(sky::horizontal(101.2872, -16.7161, sky::orionRA));
  const auto betelgeuse = camera.project(sky::horizontal(88.7929, 7.4071, sky::orionRA));
  ASSERT_TRUE(sirius && betelgeuse);
  // Sirius rises after Betelgeuse, so it stands further east: left, facing south;
  // and lower, being further south. Both shine where they are computed.
  EXPECT_LT(sirius->x, betelgeuse->x);
  EXPECT_LT(sirius->y, betelgeuse->y);
  EXPECT_NEAR(sirius->x, 437.53, 0.01);  // worked out by hand
  EXPECT_NEAR(sirius->y, 480.27, 0.01);
  for (const auto& p : {*sirius, *betelgeuse})
    EXPECT_GT(peakNear(img, display.scale(), p.x, p.y, 2).value, 3 * 100) << p.x << ", " << p.y;

  // Between the stars the sky stays dark, and the ground darker still.
  EXPECT_LT(brightness(img, 1, 640, 20), 3 * 10);
  int dark = 0, samples = 0;
  for (double y = ground + 10; y < 790; y += 37)
    for (double x = 15; x < 1270; x += 41) {
      samples++;
      if (brightness(img, 1, x, y) < 3 * 40) dark++;
    }
  EXPECT_GT(dark, samples * 9 / 10);
}

TEST_F(StarsRenderTest, TheSkyFadesOutAtTheEndOfTheLoop) {
  StarsScene scene(display, services.with(random), [] { return false; });
  scene.setComet(std::nullopt);
  scene.frame(410);
  const Image before = render(scene);
  for (int i = 0; i < 15 * 6 && scene.timeLapse().opacity > 0.2f; i++) scene.frame(1.0 / 15);
  ASSERT_TRUE(scene.timeLapse().fading());
  const Image fading = render(scene);
  writePng(fading, samplePath("fading.png"));
  long sumBefore = 0, sumFading = 0;
  for (size_t i = 0; i < before.rgba.size(); i += 4) {
    sumBefore += before.rgba[i] + before.rgba[i + 1] + before.rgba[i + 2];
    sumFading += fading.rgba[i] + fading.rgba[i + 1] + fading.rgba[i + 2];
  }
  EXPECT_LT(sumFading, sumBefore);
}

}  // namespace
}  // namespace pg
