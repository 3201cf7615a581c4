#include "scenes/thunderstorm/lightning_scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>

#include "platform/compositor/layer_recorder.h"
#include "platform/layers/gradient_layer.h"
#include "platform/layers/shape_layer.h"
#include "scenes/thunderstorm/sky.h"
#include "testing/scene_services.h"

namespace pg {
namespace {

using lightning::Bolt;
using lightning::BoltLayers;

class LightningSceneTest : public ::testing::Test {
 protected:
  std::function<bool()> active() {
    return [this] {
      calls++;
      return activeNow;
    };
  }
  const std::vector<std::shared_ptr<Layer>>& layers() const {
    return display.content()->sublayers();
  }

  VirtualRunLoop loop{100};
  testing::TestSceneServices services{loop};
  Display display{ScreenInfo{1600, 1000, 1, 0, "test"}, loop};
  Random random{42};
  bool activeNow = true;
  int calls = 0;
};

// A ground strike straight down the middle, so each chunk's height is known.
Bolt plumbLine(Random& random) {
  Bolt b;
  b.topY = 1010;
  b.endY = -10;
  b.leader = 0.4;
  b.flashTime = 1;
  b.branches.push_back(
      {{{800, 1010}, {800, 500}, {800, 400}, {800, 300}, {800, 100}, {800, -10}}, 0});
  b.branches.push_back({{{800, 400}, {760, 380}, {720, 350}}, 1});
  b.flash = lightning::drawFlash(random, b.leader, b.flashTime);
  return b;
}

// The colour of a sky picture's pixel (x, y from the top), straight 0..255.
std::array<int, 4> pixel(const Bitmap& b, int x, int y) {
  const uint32_t v =
      reinterpret_cast<const uint32_t*>(b.data() + size_t(y) * size_t(b.stride()))[x];
  return {int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff), int(v >> 24)};
}

std::array<int, 4> bytes(const Color& c) {
  return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)),
          255};
}

TEST_F(LightningSceneTest, SkyPictureOfTheScreensPixelsAndNothingElseAtFirst) {
  for (double scale : {1.0, 2.0}) {
    Display d{ScreenInfo{800, 500, scale, 0, "test"}, loop};
    LightningScene scene(d, services.with(random), active());
    ASSERT_EQ(d.content()->sublayers().size(), 1u);
    const auto& sky = scene.sky();
    EXPECT_EQ(d.content()->sublayers()[0], sky);
    EXPECT_EQ(sky->frame(), d.bounds());
    ASSERT_NE(sky->contents(), nullptr);
    const Bitmap& b = *sky->contents();
    ASSERT_EQ(b.widthPx(), int(800 * scale));
    ASSERT_EQ(b.heightPx(), int(500 * scale));
    EXPECT_EQ(sky->contentsScale(), scale);
    // Lighter at the top, the same across; opaque everywhere.
    for (int x : {0, b.widthPx() / 2, b.widthPx() - 1}) {
      for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(pixel(b, x, 0)[size_t(k)], bytes(lightning::kSkyTop)[size_t(k)], 1) << k;
        EXPECT_NEAR(pixel(b, x, b.heightPx() - 1)[size_t(k)],
                    bytes(lightning::kSkyBottom)[size_t(k)], 1)
            << k;
      }
      for (int y = 0; y < b.heightPx(); y += 7) ASSERT_EQ(pixel(b, x, y)[3], 255) << y;
    }
    EXPECT_GT(pixel(b, 0, b.heightPx() / 4)[2], pixel(b, 0, 3 * b.heightPx() / 4)[2]);
  }
  EXPECT_EQ(calls, 0);
}

// What a frame does with the sky where a bolt changed: a copy of its pixels.
TEST_F(LightningSceneTest, SkyIsCopiedNotShaded) {
  LightningScene scene(display, services.with(random), active());
  LayerRecorder recorder;
  DrawList list;
  recorder.record(*display.content(), 1, 1600, 1000, loop.now(), list);
  std::vector<const DrawList::LayerDraw*> draws;
  for (const auto& op : list.ops)
    if (const auto* d = std::get_if<DrawList::LayerDraw>(&op)) draws.push_back(d);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_TRUE(draws[0]->copyPicture);
  EXPECT_EQ(std::vector<int>(draws[0]->box, draws[0]->box + 4),
            (std::vector<int>{0, 0, 1600, 1000}));
}

// A screen too large for one picture gets the same sky shaded as a gradient.
TEST_F(LightningSceneTest, SkyTooLargeForAPictureIsAGradient) {
  Display huge{ScreenInfo{40000, 500, 1, 0, "test"}, loop};
  LightningScene scene(huge, services.with(random), active());
  const auto* sky = dynamic_cast<const GradientLayer*>(scene.sky().get());
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->frame(), huge.bounds());
  EXPECT_EQ(sky->contents(), nullptr);
  EXPECT_EQ(sky->colors(), (std::vector<Color>{lightning::kSkyBottom, lightning::kSkyTop}));
  // Lighter at the top.
  EXPECT_EQ(sky->startPoint(), (Point{0.5, 0}));
  EXPECT_EQ(sky->endPoint(), (Point{0.5, 1}));
}

TEST_F(LightningSceneTest, ChunksRevealTopDownAsTheLeaderDescends) {
  const Bolt bolt = plumbLine(random);
  const double t0 = 100;
  BoltLayers l = lightning::buildBoltLayers(bolt, display.bounds(), t0);
  EXPECT_EQ(l.main->frame(), display.bounds());
  EXPECT_EQ(l.side->frame(), display.bounds());
  EXPECT_EQ(l.main->opacity(), 0);
  EXPECT_EQ(l.side->opacity(), 0);
  // Six points in five chunks, three strokes each; the side branch has two chunks
  // of its three (a chunk of one point is left out).
  ASSERT_EQ(l.main->sublayers().size(), 15u);
  ASSERT_EQ(l.side->sublayers().size(), 6u);

  // The chunk starting at y = 500 shows 0.4 × 510 / 1020 s after t0.
  const double starts[] = {0, 0.2, 0.4 * 610 / 1020, 0.4 * 710 / 1020, 0.4 * 910 / 1020};
  for (int c = 0; c < 5; c++) {
    for (int k = 0; k < 3; k++) {
      const Layer& layer = *l.main->sublayers()[size_t(c * 3 + k)];
      const auto* grow = layer.animation("grow");
      ASSERT_NE(grow, nullptr);
      EXPECT_NEAR(grow->beginTime, t0 + starts[c], 1e-12) << c;
    }
  }
  // Halfway down the leader has passed y = 500 but not y = 300.
  auto strokeEnd = [&](const Layer& layer, double t) { return layer.presentation(t).strokeEnd; };
  const double mid = t0 + 0.2 + 0.02;
  EXPECT_EQ(strokeEnd(*l.main->sublayers()[2], mid), 1);  // top chunk drawn
  EXPECT_GT(strokeEnd(*l.main->sublayers()[5], mid), 0);  // y 500..400 growing
  EXPECT_LT(strokeEnd(*l.main->sublayers()[5], mid), 1);
  EXPECT_EQ(strokeEnd(*l.main->sublayers()[11], mid), 0);  // y 300..100 not yet
  EXPECT_EQ(strokeEnd(*l.main->sublayers()[14], t0 - 1), 0);
  for (const auto& s : l.main->sublayers()) EXPECT_EQ(strokeEnd(*s, t0 + 0.41), 1);
}

TEST_F(LightningSceneTest, StrokesOfEachChunk) {
  BoltLayers l = lightning::buildBoltLayers(plumbLine(random), display.bounds(), 100);
  const double mainWidths[] = {2.6, 2.418, 2.236, 2.054, 1.872};
  for (int c = 0; c < 5; c++) {
    for (int k = 0; k < 3; k++) {
      auto* shape = dynamic_cast<const ShapeLayer*>(l.main->sublayers()[size_t(c * 3 + k)].get());
      ASSERT_NE(shape, nullptr);
      const auto& style = lightning::kStrokeStyles[size_t(k)];
      EXPECT_NEAR(shape->lineWidth(), style.widthFactor * mainWidths[c], 1e-3) << c << "/" << k;
      EXPECT_EQ(shape->strokeColor(), style.color);
      EXPECT_FALSE(shape->fillColor().visible());
      EXPECT_EQ(shape->lineCap(), LineCap::round);
      ASSERT_EQ(shape->path().subpaths.size(), 1u);
    }
  }
  // Outer glow, inner glow, core, bottom to top.
  auto color = [&](size_t i) {
    return dynamic_cast<const ShapeLayer&>(*l.main->sublayers()[i]).strokeColor();
  };
  EXPECT_EQ(color(0), (Color{0.58, 0.52, 1, 0.07}));
  EXPECT_EQ(color(1), (Color{0.58, 0.52, 1, 0.16}));
  EXPECT_EQ(color(2), (Color{0.93, 0.94, 1, 1}));
  // Neighbouring chunks share their boundary point.
  auto path = [&](size_t i) {
    return dynamic_cast<const ShapeLayer&>(*l.main->sublayers()[i]).path().subpaths[0].points;
  };
  EXPECT_EQ(path(0).back(), path(3).front());
  EXPECT_EQ(path(12).back(), (Point{800, -10}));
  const auto& side = dynamic_cast<const ShapeLayer&>(*l.side->sublayers()[2]);
  EXPECT_NEAR(side.lineWidth(), 1.4, 1e-12);
}

// Glows follow a jagged channel within their share of their width, with fewer
// points; the core follows it exactly.
TEST_F(LightningSceneTest, GlowsFollowTheChannelLooselyTheCoreExactly) {
  Bolt bolt = plumbLine(random);
  bolt.branches = {{lightning::fractal(random, {800, 1010}, {700, -10}, 0.16), 0}};
  BoltLayers l = lightning::buildBoltLayers(bolt, display.bounds(), 100);
  const auto& channel = bolt.branches[0].points;
  const auto ranges = lightning::chunkRanges(channel.size(), lightning::depthStyle(0).chunks);
  ASSERT_EQ(l.main->sublayers().size(), ranges.size() * 3);
  for (size_t c = 0; c < ranges.size(); c++) {
    const std::vector<Point> chunk(channel.begin() + long(ranges[c].first),
                                   channel.begin() + long(ranges[c].end));
    for (size_t k = 0; k < 3; k++) {
      const auto& shape = dynamic_cast<const ShapeLayer&>(*l.main->sublayers()[c * 3 + k]);
      const auto& points = shape.path().subpaths.at(0).points;
      const double straying = lightning::kStrokeStyles[k].straying * shape.lineWidth();
      EXPECT_EQ(points, lightning::simplified(chunk, straying)) << c << "/" << k;
      EXPECT_EQ(points.front(), chunk.front());
      EXPECT_EQ(points.back(), chunk.back());
      if (k == 2)
        EXPECT_EQ(points, chunk);
      else
        EXPECT_LT(points.size(), chunk.size() * 2 / 3) << c << "/" << k;
    }
  }
}

// The containers' presentation opacities and every stroke's reveal at the
// current time.
std::vector<double> snapshot(const BoltLayers& l) {
  std::vector<double> v{l.main->presentation().opacity, l.side->presentation().opacity};
  for (const auto& c : {l.main, l.side})
    for (const auto& s : c->sublayers()) v.push_back(s->presentation().strokeEnd);
  return v;
}

TEST_F(LightningSceneTest, StrikeAddsFlashingContainersAndRemovesThemOnTime) {
  activeNow = false;
  LightningScene scene(display, services.with(random), active());
  loop.advance(1);
  const BoltLayers l = scene.strike();
  ASSERT_EQ(layers().size(), 3u);
  EXPECT_EQ(layers()[1], l.side);
  EXPECT_EQ(layers()[2], l.main);  // the main channel above its branches
  const Animation* light = l.main->animation("light");
  ASSERT_NE(light, nullptr);
  ASSERT_NE(l.side->animation("light"), nullptr);
  EXPECT_DOUBLE_EQ(light->beginTime, 101);
  const double total = light->duration;
  EXPECT_GE(total, 0.95);
  EXPECT_LE(total, 1.85);
  EXPECT_DOUBLE_EQ(l.side->animation("light")->duration, total);
  // Dim while the leader descends.
  EXPECT_NEAR(l.main->presentation().opacity, 0.22, 1e-9);

  loop.advance(total + 0.19);
  EXPECT_EQ(layers().size(), 3u);
  EXPECT_EQ(l.main->presentation().opacity, 0);
  loop.advance(0.02);
  EXPECT_EQ(layers().size(), 1u);
  EXPECT_EQ(l.main->superlayer(), nullptr);
  EXPECT_EQ(l.side->superlayer(), nullptr);
}

TEST_F(LightningSceneTest, PausedDisplayFreezesABoltMidFlashButStillRemovesIt) {
  activeNow = false;
  LightningScene scene(display, services.with(random), active());
  loop.advance(1);
  const BoltLayers l = scene.strike();
  const auto* light = dynamic_cast<const KeyframeAnimation*>(l.main->animation("light"));
  ASSERT_NE(light, nullptr);
  const double total = light->duration;
  const double leader = light->keyTimes[1] * total;
  // Just after the return stroke.
  loop.advance(leader + 0.05);
  const auto before = snapshot(l);
  EXPECT_GT(before[0], 0.75);
  display.setPaused(true);
  loop.advance(0.3);
  EXPECT_EQ(snapshot(l), before);
  ASSERT_EQ(layers().size(), 3u);
  // Removal counts run-loop time from the strike, paused or not.
  loop.advance(total + 0.2 - (leader + 0.05) - 0.3 - 0.01);
  EXPECT_EQ(layers().size(), 3u);
  EXPECT_EQ(snapshot(l), before);
  loop.advance(0.02);
  EXPECT_EQ(layers().size(), 1u);
}

TEST_F(LightningSceneTest, InactiveSceneStrikesNothingButKeepsScheduling) {
  activeNow = false;
  LightningScene scene(display, services.with(random), active());
  // One check at least every 3.5 s, none before 0.4 s.
  loop.advance(0.39);
  EXPECT_EQ(calls, 0);
  loop.advance(60);
  EXPECT_GE(calls, 60 / 3.5);
  EXPECT_LE(calls, 60 / 0.4 + 1);
  EXPECT_EQ(layers().size(), 1u);
  // The chain went on: the next check strikes.
  activeNow = true;
  const int before = calls;
  while (calls == before) loop.advance(0.01);
  EXPECT_EQ(layers().size(), 3u);
}

TEST_F(LightningSceneTest, StrikesEveryFewSecondsSometimesTwice) {
  // A tiny screen keeps the bolts tiny; this is about the timing.
  Display small(ScreenInfo{10, 5, 1, 0, "small"}, loop);
  std::vector<double> at;
  LightningScene scene(small, services.with(random), [&] {
    at.push_back(loop.now());
    return true;
  });
  loop.advance(2000);
  // Delays average 1.95 s; a quarter of the strikes come with a second one.
  const double plain = 2000 / 1.95;
  EXPECT_GT(double(at.size()), plain * 1.15);
  EXPECT_LT(double(at.size()), plain * 1.35);
  ASSERT_GT(at.size(), 2u);
  EXPECT_GE(at[0] - 100, 0.4);
  double longest = 0;
  for (size_t i = 1; i < at.size(); i++) longest = std::max(longest, at[i] - at[i - 1]);
  EXPECT_LE(longest, 3.5 + 1e-9);
  EXPECT_GT(longest, 3.0);
}

TEST_F(LightningSceneTest, StoppedSceneStrikesNoMoreAndLeavesNothingBehind) {
  auto scene = std::make_unique<LightningScene>(display, services.with(random), active());
  while (layers().size() < 3) loop.advance(0.01);
  scene->stop();
  EXPECT_FALSE(scene->alive());
  const int before = calls;
  // The bolt on screen still goes away.
  loop.advance(10);
  EXPECT_EQ(calls, before);
  EXPECT_EQ(layers().size(), 1u);
  // A strike right before the scene dies is taken down with it.
  scene->strike();
  EXPECT_EQ(layers().size(), 3u);
  scene.reset();
  EXPECT_EQ(layers().size(), 1u);
  EXPECT_EQ(loop.runDue(), std::numeric_limits<double>::infinity());
}

TEST_F(LightningSceneTest, SameSeedSameStorm) {
  auto run = [&](uint64_t seed) {
    VirtualRunLoop l2{100};
    testing::TestSceneServices own{l2, seed};
    Display d(ScreenInfo{800, 600, 1, 0, "t"}, l2);
    LightningScene scene(d, own, [] { return true; });
    while (d.content()->sublayers().size() < 3) l2.advance(0.01);
    auto main = d.content()->sublayers()[2];
    std::vector<Point> pts;
    for (const auto& s : main->sublayers())
      for (const Point& p : dynamic_cast<const ShapeLayer&>(*s).path().subpaths[0].points)
        pts.push_back(p);
    return std::make_pair(l2.now(), pts);
  };
  EXPECT_EQ(run(5), run(5));
  EXPECT_NE(run(5).second, run(6).second);
}

}  // namespace
}  // namespace pg
