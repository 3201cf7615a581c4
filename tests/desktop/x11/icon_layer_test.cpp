/*
 * Checks, row by row, which icon window planIconLayer picks for one screen and whether our layer
 * goes above or below it. The table holds a screen, the windows on it and the expected order and
 * index, and one loop runs the rows. The index counts into the row's own window list, so it
 * depends on that list running from bottom to top.
 */
#include "desktop/x11/icon_layer.h"

#include <gtest/gtest.h>

namespace pg {
namespace {

IconLayerWindow layer(const char* name, PixelRect rect, bool alpha) {
  IconLayerWindow w;
  w.name = name;
  w.rect = rect;
  w.alpha = alpha;
  return w;
}

TEST(IconLayer, PlanPerScreen) {
  const PixelRect left{0, 0, 1600, 900}, right{1600, 0, 1024, 768};
  const IconLayerWindow wholeOpaque = layer("xfdesktop", {0, 0, 2624, 900}, false);
  const IconLayerWindow leftClear = layer("icons-left", {0, 0, 1600, 900}, true);
  const IconLayerWindow rightClear = layer("icons-right", {1600, 0, 1024, 768}, true);
  // The left screen covers x from 0 to 1599 and this window starts at 1600, so the two share no
  // pixel and the window does not count for that screen.
  const IconLayerWindow touching = layer("edge", {1600, 0, 10, 10}, true);  // only meets left
  struct Case {
    const char* what;
    PixelRect screen;
    std::vector<IconLayerWindow> windows;  // bottom first
    std::optional<IconLayerOrder> order;
    // Rows that expect no plan leave this at 0, as the loop moves on before comparing it.
    size_t index = 0;
    bool composited = true;
  };
  const Case cases[] = {
      {"none", left, {}, std::nullopt},
      {"an opaque layer over both screens", right, {wholeOpaque}, IconLayerOrder::above, 0},
      {"a transparent one on this screen", left, {leftClear}, IconLayerOrder::below, 0},
      {"one on the other screen only", left, {rightClear}, std::nullopt},
      {"sharing only an edge", left, {touching}, std::nullopt},
      // A transparent layer wins over an opaque one: its icons can be seen.
      {"both kinds", left, {leftClear, wholeOpaque}, IconLayerOrder::below, 0},
      {"the topmost of a kind",
       right,
       {rightClear, wholeOpaque, rightClear},
       IconLayerOrder::below,
       2},
      {"the topmost opaque",
       left,
       {wholeOpaque, rightClear, wholeOpaque},
       IconLayerOrder::above,
       2},
      {"an empty window", left, {layer("empty", {0, 0, 0, 0}, true)}, std::nullopt},
      // Without a compositing manager a transparent layer draws black where it is
      // clear: ours stays above every layer there.
      {"transparent, nothing compositing", left, {leftClear}, IconLayerOrder::above, 0, false},
      {"both kinds, nothing compositing",
       left,
       {wholeOpaque, leftClear},
       IconLayerOrder::above,
       1,
       false},
      {"the other screen's, nothing compositing", left, {rightClear}, std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto plan = planIconLayer(c.screen, c.windows, c.composited);
    // This has to stop the test on a mismatch: the lines below read *c.order, which must hold a
    // value whenever there is a plan.
    ASSERT_EQ(plan.has_value(), c.order.has_value());
    if (!plan) continue;
    EXPECT_EQ(plan->order, *c.order);
    EXPECT_EQ(plan->index, c.index);
  }
}

}  // namespace
}  // namespace pg
