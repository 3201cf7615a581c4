/*
 * Turns bounds into a texture size and keeps two frames, one being encoded and one committed. A
 * scene calls beginFrame(), encodes, then calls commitFrame(), which swaps the two and raises the
 * version.
 */
#include "platform/layers/surface_layer.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"

namespace pg {

void SurfaceLayer::setRenderScale(double s) {
  if (!std::isfinite(s) || s <= 0)
    return log("layers: ignoring a render scale that is not positive");
  assign(renderScale_, s);
}

PixelSize SurfaceLayer::pixelSize(double displayScale) const {
  if (!std::isfinite(displayScale) || displayScale <= 0) return {};
  auto side = [&](double points) {
    double px = std::floor(points * displayScale * renderScale_);
    // NaN fails both comparisons and gives 0; the upper limit keeps the cast within int.
    return px > 0 && px < 1e9 ? static_cast<int>(px) : 0;
  };
  return {side(model_.bounds.width), side(model_.bounds.height)};
}

void SurfaceLayer::setResources(std::shared_ptr<const gpu::SurfaceResources> resources) {
  if (resources_ == resources) return;
  resources_ = std::move(resources);
  contentVersion_++;
  changed();
}

gpu::SurfaceFrame& SurfaceLayer::beginFrame() {
  // After a swap this still holds an earlier committed frame.
  encoding_.clear();
  return encoding_;
}

void SurfaceLayer::commitFrame() {
  std::swap(encoding_, committed_);
  contentVersion_++;
  changed();
}

}  // namespace pg
