/*
 * Takes one layer tree through a list of edits and, after each, draws the same recorded list
 * twice: with a compositor that keeps its previous frame, and with another into a reference
 * target. The two pictures are compared byte by byte, and the clip returned by the retaining
 * compositor is held against a bound on the area redrawn. The tree, both compositors and both
 * targets outlive the steps, so each step starts from what the earlier ones left and their order
 * matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "compositor_test_util.h"
#include "platform/compositor/compositor_gl.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/layers/gradient_layer.h"
#include "platform/layers/shape_layer.h"

// A retained frame redraws only what changed since the frame it holds; whatever
// changed, the picture must be the one a whole redraw gives.
namespace pg::testing {
namespace {

using FrameDamageTest = CompositorTest;

constexpr int kW = 320, kH = 200;

// Sublayers are added back to front: the sky fills the frame, the card lies directly above it, and
// the window comes last until the bolt joins. The steps rely on this order: taking out the card
// shifts the layers after it, while the bolt can go without moving another.
struct Tree {
  std::shared_ptr<Layer> root = Layer::make();
  std::shared_ptr<GradientLayer> sky = GradientLayer::make();
  std::shared_ptr<Layer> card = Layer::make();
  std::shared_ptr<Layer> box = Layer::make();
  std::shared_ptr<ShapeLayer> zig = ShapeLayer::make();
  std::shared_ptr<Layer> window = Layer::make();  // clips what is inside it
  std::shared_ptr<Layer> inside = Layer::make();
  std::shared_ptr<ShapeLayer> bolt;

  Tree() {
    root->setFrame({0, 0, kW, kH});
    sky->setFrame({0, 0, kW, kH});
    sky->setColors({{0.05, 0.08, 0.2, 1}, {0.3, 0.2, 0.4, 1}});
    root->addSublayer(sky);
    card->setFrame({20, 20, 80, 50});
    card->setBackgroundColor({0.9, 0.9, 0.8, 0.9});
    card->setCornerRadius(8);
    card->setBorderWidth(2);
    card->setBorderColor({0.2, 0.2, 0.2, 1});
    root->addSublayer(card);
    box->setFrame({150, 30, 20, 20});
    box->setBackgroundColor({0.8, 0.3, 0.2, 0.7});
    root->addSublayer(box);
    // The layer's frame is the whole view though its stroke covers far less, so the 0.3 bound on
    // the grown stroke holds only if damage follows the stroke and not the frame.
    zig->setFrame({0, 0, kW, kH});
    zig->setPath(Path::polyline({{30, 150}, {120, 170}, {200, 120}, {290, 160}}));
    zig->setFillColor({});
    zig->setStrokeColor({0.9, 0.9, 1.0, 0.9});
    zig->setLineWidth(4);
    zig->setStrokeEnd(0.5);
    root->addSublayer(zig);
    window->setFrame({220, 20, 70, 60});
    window->setMasksToBounds(true);
    window->setBackgroundColor({0.1, 0.3, 0.1, 1});
    inside->setFrame({-10, 10, 50, 30});
    inside->setBackgroundColor({0.9, 0.9, 0.2, 1});
    window->addSublayer(inside);
    root->addSublayer(window);
  }
};

// Fraction of the frame that the clip covers. The box going from (150, 30) to (160, 40) touches 30
// × 30 pixels: 900 / 64000 is about 0.014, within that step's 0.03.
double share(const DrawList::Clip& c) {
  return double(c.x1 - c.x0) * double(c.y1 - c.y0) / (kW * kH);
}

// Age 0: the window's buffer is copied into whole every frame. Age 1: the buffer
// keeps the frame shown last (as this target does), so only what changed is
// copied, and the picture must still come out the same.
class FrameDamageAgeTest : public FrameDamageTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(BufferAge, FrameDamageAgeTest, ::testing::Values(0, 1));

TEST_P(FrameDamageAgeTest, ARetainedFrameEqualsAWholeRedrawWhateverChanged) {
  Tree t;
  LayerRecorder recorder;
  CompositorGl retained(device), whole(device);
  gpu::RenderTarget shown(device, kW, kH), reference(device, kW, kH);
  DrawList list;

  struct Step {
    const char* what;
    std::function<void()> change;
    double maxShare;  // of the frame redrawn; 1 means drawn whole
  };
  const Step steps[] = {
      {"the first frame", [] {}, 1},
      {"nothing changed", [] {}, 0},
      {"a small layer moved",
       [&] {
         t.box->setFrame({160, 40, 20, 20});
       },
       0.03},
      {"a stroke grew", [&] { t.zig->setStrokeEnd(0.8); }, 0.3},
      {"a bolt on top",
       [&] {
         t.bolt = ShapeLayer::make();
         t.bolt->setFrame({0, 0, kW, kH});
         t.bolt->setPath(Path::polyline({{100, 190}, {110, 120}, {95, 80}}));
         t.bolt->setFillColor({});
         t.bolt->setStrokeColor({1, 1, 1, 1});
         t.bolt->setLineWidth(3);
         t.root->addSublayer(t.bolt);
       },
       0.1},
      {"the bolt faded", [&] { t.bolt->setOpacity(0.4); }, 0.1},
      // Ops are matched by place: everything above it counts as changed.
      {"a layer under the others went", [&] { t.card->removeFromSuperlayer(); }, 1},
      {"a clipped layer moved inside its window",
       [&] {
         t.inside->setFrame({30, -5, 50, 30});
       },
       0.1},
      {"the bolt went", [&] { t.bolt->removeFromSuperlayer(); }, 0.9},
      {"the sky changed",
       [&] {
         t.sky->setColors({{0.2, 0.1, 0.1, 1}, {0.1, 0.1, 0.3, 1}});
       },
       1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // One list feeds both compositors, so a difference in the pictures comes from drawing, not
    // from recording.
    recorder.record(*t.root, 1, kW, kH, 0, list);
    const DrawList::Clip* damage = retained.execute(list, shown.framebuffer(), true, GetParam());
    whole.execute(list, reference);
    const Image got = shown.readPixels(), want = reference.readPixels();
    // The loop below indexes both pictures with one counter, so unequal sizes must stop the test
    // first.
    ASSERT_EQ(got.rgba.size(), want.rgba.size());
    size_t differing = 0;
    for (size_t i = 0; i < got.rgba.size(); i++)
      if (std::abs(int(got.rgba[i]) - int(want.rgba[i])) > 1) differing++;
    EXPECT_EQ(differing, 0u);
    if (step.maxShare >= 1) {
      EXPECT_EQ(damage, nullptr) << "drawn in part";
    } else {
      // A null clip stands for a frame drawn whole, so it has to be ruled out before share() reads
      // it.
      ASSERT_NE(damage, nullptr) << "drawn whole";
      EXPECT_LE(share(*damage), step.maxShare);
    }
    if (differing) writePng(got, sample(std::string("damage-") + step.what + ".png"));
  }
}

}  // namespace
}  // namespace pg::testing
