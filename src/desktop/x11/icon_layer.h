#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/x11/covered_screens.h"

namespace pg {

// Another client's desktop-type window: where a file manager or a desktop shell
// shows the desktop icons.
struct IconLayerWindow {
  uint32_t client = 0;    // the window itself
  uint32_t topLevel = 0;  // the child of the root that holds it (its frame, if any)
  PixelRect rect;
  bool alpha = false;  // drawn with an alpha channel: what lies below shows through
  std::string name;    // its class, for the log
};

enum class IconLayerOrder { below, above };

struct IconLayerPlan {
  IconLayerOrder order;
  size_t index;  // into the windows given
};

// Where the wallpaper of `screen` goes relative to the icon layers of other
// clients, `windows` in stacking order, bottom first. While a compositing manager
// runs (`composited`), a transparent layer on the screen keeps ours right below it,
// so its icons stay visible and usable. An opaque one would hide ours entirely, and
// so does a transparent one without a compositing manager (the X server fills what
// it leaves out with black): ours goes above it. The topmost of the kind counts.
// None when no such window touches the screen.
std::optional<IconLayerPlan> planIconLayer(const PixelRect& screen,
                                           const std::vector<IconLayerWindow>& windows,
                                           bool composited);

}  // namespace pg
