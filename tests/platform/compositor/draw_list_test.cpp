#include "platform/compositor/draw_list.h"

#include <gtest/gtest.h>

#include "platform/canvas/bitmap.h"
#include "platform/compositor/compositor.h"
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

  Compositor compositor;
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
  Compositor compositor;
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

}  // namespace
}  // namespace pg::testing
