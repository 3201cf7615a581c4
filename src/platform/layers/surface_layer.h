#pragma once
#include <cstdint>
#include <memory>

#include "platform/gpu/surface_frame.h"
#include "platform/gpu/surface_resources.h"
#include "platform/layers/geometry.h"
#include "platform/layers/layer.h"

namespace pg {

// A layer whose pixels a scene draws itself on the GPU, into a texture of the
// surface's own at `pixelSize`. The scene never calls GL: it sets its resources
// once (pipelines, static buffers) and encodes each frame as data
// (`beginFrame()` … `commitFrame()`); the drawing side runs the last committed
// frame when it composites the display, and stretches the texture over the
// bounds with linear filtering.
class SurfaceLayer : public Layer {
 public:
  SurfaceLayer() : Layer(Kind::surface) {}
  static std::shared_ptr<SurfaceLayer> make() { return std::make_shared<SurfaceLayer>(); }

  // Pixels rendered per display pixel (below 1 renders fewer pixels and stretches
  // them). Not positive or not finite: logged, 1 is kept.
  double renderScale() const { return renderScale_; }
  void setRenderScale(double s);
  // floor(bounds × displayScale × renderScale × budgetScale), never negative:
  // the size the next frame is encoded at.
  PixelSize pixelSize(double displayScale) const;
  // The size the committed frame was encoded at (its uniforms say so too).
  PixelSize committedPixelSize(double displayScale) const;

  // The lowest share of its render scale the frame budget may draw it at: 1
  // (the default) keeps it fixed. Outside (0, 1]: logged, the old one is kept.
  double scaleFloor() const { return scaleFloor_; }
  void setScaleFloor(double floor);
  // The share of its render scale the budget draws it at now, within the floor
  // and 1. It takes effect with the scene's next frame, so a frame's pixels and
  // its uniforms always agree; nothing is redrawn for it alone.
  double budgetScale() const { return budgetScale_; }
  void setBudgetScale(double share);
  double committedBudgetScale() const { return committedScale_; }

  // What frames draw with; null draws nothing.
  void setResources(std::shared_ptr<const gpu::SurfaceResources> resources);
  const std::shared_ptr<const gpu::SurfaceResources>& resources() const { return resources_; }

  // An empty frame to encode into; `commitFrame()` makes it the one shown, and
  // tells the compositor that the display must be drawn again.
  gpu::SurfaceFrame& beginFrame();
  void commitFrame();
  // The frame last committed (empty before the first).
  const gpu::SurfaceFrame& committedFrame() const { return committed_; }
  bool hasFrame() const { return contentVersion_ > 0; }
  // Counts commits (and resource changes).
  uint64_t contentVersion() const { return contentVersion_; }

  // An opaque surface covers everything below it within its bounds.
  bool opaque() const { return opaque_; }
  void setOpaque(bool o) { assign(opaque_, o); }

 private:
  PixelSize sizeAt(double displayScale, double share) const;

  double renderScale_ = 1;
  double scaleFloor_ = 1;
  double budgetScale_ = 1;
  double committedScale_ = 1;
  std::shared_ptr<const gpu::SurfaceResources> resources_;
  gpu::SurfaceFrame encoding_;
  gpu::SurfaceFrame committed_;
  uint64_t contentVersion_ = 0;
  bool opaque_ = false;
};

}  // namespace pg
