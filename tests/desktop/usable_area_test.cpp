#include "desktop/wayland/usable_area.h"

#include <gtest/gtest.h>

namespace pg {
namespace {

// The compositor tells only the usable size: what is missing is kept clear on both
// sides of its axis, so a bar at either edge is cleared.
TEST(UsableArea, TheMissingSizeIsKeptClearOnBothSides) {
  struct Case {
    const char* what;
    int usableWidth, usableHeight;
    EdgeInsets insets;
  };
  const Case cases[] = {
      {"no panels", 1280, 720, {}},
      {"a 24-point bar", 1280, 696, {24, 0, 24, 0}},
      {"a 48-point dock at a side", 1232, 720, {0, 48, 0, 48}},
      {"not told yet", 0, 0, {}},
      {"larger than the output (nonsense)", 1300, 720, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(insetsFromUsableSize(1280, 720, c.usableWidth, c.usableHeight), c.insets) << c.what;
}

}  // namespace
}  // namespace pg
