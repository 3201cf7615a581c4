/*
 * Sizes a surface's pixels and hands its frames over. Scale setters feed sizeAt, which both pixel
 * size queries share. A frame is encoded between beginFrame and commitFrame, which also freezes
 * the budget scale it was sized with.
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

void SurfaceLayer::setScaleFloor(double floor) {
  if (!std::isfinite(floor) || floor <= 0 || floor > 1)
    return log("layers: ignoring a render scale floor outside (0, 1]");
  scaleFloor_ = floor;
  // Raising the floor lifts a lower share at once: 0.5 under a new floor of 0.75 becomes 0.75.
  budgetScale_ = std::clamp(budgetScale_, scaleFloor_, 1.0);
}

void SurfaceLayer::setBudgetScale(double share) {
  if (std::isfinite(share)) budgetScale_ = std::clamp(share, scaleFloor_, 1.0);
}

PixelSize SurfaceLayer::pixelSize(double displayScale) const {
  return sizeAt(displayScale, budgetScale_);
}

PixelSize SurfaceLayer::committedPixelSize(double displayScale) const {
  return sizeAt(displayScale, committedScale_);
}

PixelSize SurfaceLayer::sizeAt(double displayScale, double share) const {
  if (!std::isfinite(displayScale) || displayScale <= 0) return {};
  auto side = [&](double points) {
    double px = std::floor(points * displayScale * renderScale_ * share);
    // NaN fails both comparisons and gives 0; the upper bound keeps the cast within int. 100.5
    // points × 2 × 0.5 × 0.75 = 75.375 gives 75.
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
  encoding_.clear();
  return encoding_;
}

void SurfaceLayer::commitFrame() {
  // The frame shown until now lands in encoding_, so beginFrame must clear it before new encoding.
  std::swap(encoding_, committed_);
  committedScale_ = budgetScale_;
  contentVersion_++;
  changed();
}

}  // namespace pg
