#include "platform/compositor/draw_list.h"

#include "platform/compositor/layer_recorder.h"
// The main thread's half of compositing must build without any GL header.
#ifdef GL_TRIANGLES
#error "recording pulls in GL"
#endif

#include <gtest/gtest.h>

#include <variant>

#include "platform/canvas/bitmap.h"
#include "platform/layers/gradient_layer.h"
#include "platform/layers/surface_layer.h"
#include "platform/layers/text_layer.h"

// Recording is the main thread's half of compositing: it must work, and be
// checkable, with no GL context at all.
namespace pg::testing {
namespace {

struct Block {
  float v[4];
};

std::shared_ptr<Layer> rootOf(double w, double h) {
  auto r = Layer::make();
  r->setFrame({0, 0, w, h});
  return r;
}

TEST(DrawList, NamesPicturesAndSurfacesByKeyAndVersionSoOnlyChangesAreRedone) {
  auto root = rootOf(100, 50);
  auto surface = SurfaceLayer::make();
  surface->setFrame({0, 0, 100, 50});
  surface->setRenderScale(0.5);
  root->addSublayer(surface);
  auto picture = Layer::make();
  picture->setFrame({10, 10, 20, 20});
  picture->setContents(std::make_shared<const Bitmap>(std::move(*makeBitmap(20, 20, 2))));
  root->addSublayer(picture);
  auto text = TextLayer::make();
  text->setFrame({0, 30, 100, 20});
  text->setString("Tally");
  root->addSublayer(text);

  LayerRecorder compositor;
  DrawList list;
  // A surface without a frame or resources has nothing to show yet.
  compositor.record(*root, 2, 200, 100, 0, list);
  EXPECT_EQ(list.surfaceCount, 0u);
  EXPECT_EQ(list.pictures.size(), 2u);

  auto res = std::make_shared<gpu::SurfaceResources>("test");
  surface->setResources(res);
  auto& f = surface->beginFrame();
  f.setUniforms(Block{{1, 2, 3, 4}});
  f.drawFullScreen(0);
  surface->commitFrame();
  compositor.record(*root, 2, 200, 100, 0, list);
  ASSERT_EQ(list.surfaceCount, 1u);
  const DrawList::Surface& s = list.surfaces[0];
  EXPECT_EQ(s.key, surface->id());
  EXPECT_EQ(s.version, surface->contentVersion());
  EXPECT_EQ(s.resources, res);
  EXPECT_EQ(s.frame.uniforms().size(), sizeof(Block));
  EXPECT_EQ(s.frame.draws().size(), 1u);
  EXPECT_EQ((std::pair{s.widthPx, s.heightPx}), (std::pair{100, 50})) << "render scale 0.5 at 2×";

  // The text is rasterised once; a new string is a new picture version.
  const uint64_t rasters = compositor.stats().textRasters;
  const auto versions = [&] {
    std::vector<uint64_t> v;
    for (const auto& p : list.pictures) v.push_back(p.version);
    return v;
  };
  const auto before = versions();
  compositor.record(*root, 2, 200, 100, 1, list);
  EXPECT_EQ(compositor.stats().textRasters, rasters);
  EXPECT_EQ(versions(), before);
  text->setString("Tally 2");
  compositor.record(*root, 2, 200, 100, 2, list);
  EXPECT_EQ(compositor.stats().textRasters, rasters + 1);
  EXPECT_NE(versions(), before);
  // Keys never collide between a layer's text and its bitmap contents.
  EXPECT_NE(list.pictures[0].key, list.pictures[1].key);
}

TEST(DrawList, TheListOwnsWhatItNamesSoTheTreeCanChangeWhileItIsDrawn) {
  auto root = rootOf(10, 10);
  auto surface = SurfaceLayer::make();
  surface->setFrame({0, 0, 10, 10});
  surface->setResources(std::make_shared<gpu::SurfaceResources>("test"));
  root->addSublayer(surface);
  surface->beginFrame().setUniforms(Block{{1, 0, 0, 0}});
  surface->commitFrame();
  LayerRecorder compositor;
  DrawList list;
  compositor.record(*root, 1, 10, 10, 0, list);
  // The scene encodes its next frame and even goes away; the list is untouched.
  surface->beginFrame().setUniforms(Block{{9, 9, 9, 9}});
  surface->commitFrame();
  surface->removeFromSuperlayer();
  surface.reset();
  ASSERT_EQ(list.surfaceCount, 1u);
  Block b;
  std::memcpy(&b, list.surfaces[0].frame.uniforms().data(), sizeof b);
  EXPECT_EQ(b.v[0], 1.0f);
  EXPECT_NE(list.surfaces[0].resources, nullptr);
}

TEST(DrawList, EachOpCarriesOnlyItsOwnKindOfData) {
  auto root = rootOf(40, 40);
  auto clipper = Layer::make();
  clipper->setFrame({5, 5, 20, 20});
  clipper->setMasksToBounds(true);
  root->addSublayer(clipper);
  auto gradient = GradientLayer::make();
  gradient->setFrame({0, 0, 20, 20});
  gradient->setColors({{1, 0, 0, 1}, {0, 0, 1, 1}});
  clipper->addSublayer(gradient);

  LayerRecorder recorder;
  DrawList list;
  recorder.record(*root, 1, 40, 40, 0, list);
  // Clip in, the gradient, clip out; the root draws nothing of its own.
  ASSERT_EQ(list.ops.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<DrawList::ClipChange>(list.ops[0]));
  ASSERT_TRUE(std::holds_alternative<DrawList::LayerDraw>(list.ops[1]));
  ASSERT_TRUE(std::holds_alternative<DrawList::ClipChange>(list.ops[2]));
  EXPECT_EQ(std::get<DrawList::ClipChange>(list.ops[0]).clip, 0);
  EXPECT_EQ(std::get<DrawList::ClipChange>(list.ops[2]).clip, -1);
  const auto& layer = std::get<DrawList::LayerDraw>(list.ops[1]);
  EXPECT_EQ(layer.content, LayerContent::axialGradient);
  ASSERT_EQ(list.gradients.size(), 1u);
  ASSERT_EQ(layer.source, 0);
  EXPECT_EQ(list.gradients[0].stopCount, 2);
  EXPECT_EQ(list.gradients[0].stops[0], 1.0f);
  EXPECT_EQ(list.gradients[0].stops[6], 1.0f) << "second stop's blue";

  // The next frame starts from nothing but keeps the capacity.
  recorder.record(*root, 1, 40, 40, 0, list);
  EXPECT_EQ(list.gradients.size(), 1u);
  EXPECT_EQ(list.ops.size(), 3u);
}

}  // namespace
}  // namespace pg::testing
