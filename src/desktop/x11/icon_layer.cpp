/*
 * Picks the icon window that the wallpaper is stacked against, and the side, from rectangles and
 * flags alone.
 */
#include "desktop/x11/icon_layer.h"

#include <algorithm>

namespace pg {
namespace {

bool overlaps(const PixelRect& a, const PixelRect& b) {
  return std::max(a.x, b.x) < std::min(a.x + a.width, b.x + b.width) &&
         std::max(a.y, b.y) < std::min(a.y + a.height, b.y + b.height);
}

}  // namespace

std::optional<IconLayerPlan> planIconLayer(const PixelRect& screen,
                                           const std::vector<IconLayerWindow>& windows,
                                           bool composited) {
  std::optional<size_t> transparent, opaque;
  for (size_t i = 0; i < windows.size(); ++i) {
    // The list runs bottom first, so a later match replaces an earlier one.
    if (!overlaps(screen, windows[i].rect)) continue;
    (windows[i].alpha && composited ? transparent : opaque) = i;
  }
  // A transparent layer wins even with an opaque one above it: transparent at 0 and opaque at 1
  // give below 0.
  if (transparent) return IconLayerPlan{IconLayerOrder::below, *transparent};
  if (opaque) return IconLayerPlan{IconLayerOrder::above, *opaque};
  return std::nullopt;
}

}  // namespace pg
