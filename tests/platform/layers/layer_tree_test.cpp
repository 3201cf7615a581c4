/*
 * Tests the layer tree's structure and geometry. The structural tests insert, move and remove
 * layers, then check both sides of the link: the parent's ordered list and the child's superlayer.
 * Others cover ownership, the change count that the root keeps for its whole tree, and how frame,
 * position, anchor and rotation depend on each other. Refused input is checked by the state it
 * leaves behind and, in places, by a log line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/layers/layer.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

// Lists the sublayers as plain pointers, so that the tests compare identity and order rather than
// content.
std::vector<const Layer*> order(const Layer& l) {
  std::vector<const Layer*> out;
  for (const auto& s : l.sublayers()) out.push_back(s.get());
  return out;
}

TEST(LayerTree, InsertsAtIndexAboveAndBelow) {
  auto root = Layer::make(), a = Layer::make(), b = Layer::make(), c = Layer::make(),
       d = Layer::make(), e = Layer::make();
  root->addSublayer(a);
  root->addSublayer(b);
  root->insertSublayerBelow(c, b.get());  // a c b
  root->insertSublayerAbove(d, a.get());  // a d c b
  root->insertSublayer(e, 99);            // clamped to the top
  EXPECT_EQ(order(*root), (std::vector<const Layer*>{a.get(), d.get(), c.get(), b.get(), e.get()}));
  EXPECT_EQ(c->superlayer(), root.get());
}

TEST(LayerTree, MovingALayerWithinItsParentAndToAnother) {
  auto root = Layer::make(), a = Layer::make(), b = Layer::make(), c = Layer::make();
  root->addSublayer(a);
  root->addSublayer(b);
  root->addSublayer(c);
  root->insertSublayer(a, 2);  // a leaves its place first: b c a
  EXPECT_EQ(order(*root), (std::vector<const Layer*>{b.get(), c.get(), a.get()}));
  root->insertSublayerBelow(a, c.get());
  EXPECT_EQ(order(*root), (std::vector<const Layer*>{b.get(), a.get(), c.get()}));
  root->insertSublayerAbove(b, c.get());
  EXPECT_EQ(order(*root), (std::vector<const Layer*>{a.get(), c.get(), b.get()}));
  auto other = Layer::make();
  other->addSublayer(c);
  EXPECT_EQ(order(*root), (std::vector<const Layer*>{a.get(), b.get()}));
  EXPECT_EQ(c->superlayer(), other.get());
}

TEST(LayerTree, RemovingTheLastReferenceInsideRemoveIsSafe) {
  auto root = Layer::make();
  root->addSublayer(Layer::make());
  auto child = Layer::make();
  std::weak_ptr<Layer> weak = child;
  child->addSublayer(Layer::make());
  // The move leaves root with the only strong reference. The call below therefore drops the last
  // one while the layer's own method is still running, so the layer must stay alive until that
  // method is done.
  root->addSublayer(std::move(child));
  root->sublayers().back()->removeFromSuperlayer();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(root->sublayers().size(), 1u);
}

TEST(LayerTree, CyclesAndUnknownSiblingsAreRefusedWithALogLine) {
  testing::LogCapture logs;
  auto a = Layer::make(), b = Layer::make(), stranger = Layer::make();
  a->addSublayer(b);
  b->addSublayer(a);
  EXPECT_EQ(a->superlayer(), nullptr);
  EXPECT_TRUE(logs.contains("own sublayer"));
  auto c = Layer::make();
  a->insertSublayerBelow(c, stranger.get());
  // An unknown sibling does not stop the insertion: the layer goes in at the bottom, before b.
  EXPECT_EQ(a->sublayers().front(), c);
  EXPECT_TRUE(logs.contains("not a sublayer"));
}

TEST(LayerTree, ParentDyingLeavesChildrenDetached) {
  auto child = Layer::make();
  {
    auto parent = Layer::make();
    parent->addSublayer(child);
  }
  // The child outlives its parent through the test's own reference, so its link upwards must be
  // cleared when the parent dies.
  EXPECT_EQ(child->superlayer(), nullptr);
}

TEST(LayerTree, OnlyRealChangesCountAnywhereInTheTree) {
  auto root = Layer::make(), child = Layer::make();
  root->addSublayer(child);
  uint64_t n = root->changeCount();
  // These four calls set the values that a new layer already has, so none of them may raise the
  // count.
  child->setOpacity(1);
  child->setHidden(false);
  child->setPosition({0, 0});
  child->setBackgroundColor({});
  EXPECT_EQ(root->changeCount(), n);
  child->setOpacity(0.5);
  EXPECT_EQ(root->changeCount(), n + 1);
  child->removeFromSuperlayer();
  // Removal counts once in the tree that the child leaves.
  EXPECT_EQ(root->changeCount(), n + 2);
}

TEST(LayerGeometry, FrameFollowsPositionAnchorAndBounds) {
  auto l = Layer::make();
  l->setAnchorPoint({0.06, 0.5});
  // Setting the frame derives the position from the anchor: 10 + 0.06 * 100 = 16 and 20 + 0.5 * 40
  // = 40.
  l->setFrame({10, 20, 100, 40});
  EXPECT_EQ(l->bounds(), (Rect{0, 0, 100, 40}));
  EXPECT_DOUBLE_EQ(l->position().x, 16);
  EXPECT_DOUBLE_EQ(l->position().y, 40);
  EXPECT_EQ(l->frame(), (Rect{10, 20, 100, 40}));
  l->setRotation(std::numbers::pi / 2);
  Rect f = l->frame();
  // Turned a quarter about (16, 40): 40 wide, 100 high, the anchor stays put.
  EXPECT_NEAR(f.width, 40, 1e-9);
  EXPECT_NEAR(f.height, 100, 1e-9);
  // Before the turn the anchor lies 20 from the top and bottom and 6 from the left. Afterwards 20
  // lies to either side of it and 6 above, so the frame starts at 16 - 20 = -4 and 40 - 6 = 34.
  EXPECT_NEAR(f.x, -4, 1e-9);
  EXPECT_NEAR(f.y, 34, 1e-9);
}

TEST(LayerGeometry, BadNumbersAreIgnoredOrClamped) {
  testing::LogCapture logs;
  auto l = Layer::make();
  // One bad coordinate rejects the whole point, so y does not become 1 either. A negative width
  // and an excessive opacity are clamped instead, and a contents scale of 0 leaves the old value
  // of 1.
  l->setPosition({NAN, 1});
  l->setBounds({0, 0, -5, 10});
  l->setOpacity(3);
  l->setContentsScale(0);
  EXPECT_EQ(l->position(), (Point{0, 0}));
  EXPECT_EQ(l->bounds(), (Rect{0, 0, 0, 10}));
  EXPECT_DOUBLE_EQ(l->opacity(), 1);
  EXPECT_DOUBLE_EQ(l->contentsScale(), 1);
  EXPECT_TRUE(logs.contains("non-finite position"));
  EXPECT_TRUE(logs.contains("contents scale"));
}

}  // namespace
}  // namespace pg
