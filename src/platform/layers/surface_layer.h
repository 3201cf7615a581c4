#pragma once
#include <cstdint>
#include <memory>

#include "platform/layers/geometry.h"
#include "platform/layers/layer.h"

namespace pg {

// A layer whose pixels a scene renders itself on the GPU into a texture of its
// own. The compositor stretches that texture over the bounds with linear
// filtering. The scene calls `markDrawn()` after each frame it renders, which
// tells the compositor that the display must be drawn again.
class SurfaceLayer : public Layer {
 public:
  SurfaceLayer() : Layer(Kind::surface) {}
  static std::shared_ptr<SurfaceLayer> make() { return std::make_shared<SurfaceLayer>(); }

  // Pixels rendered per display pixel (below 1 renders fewer pixels and stretches
  // them). Not positive or not finite: logged, 1 is kept.
  double renderScale() const { return renderScale_; }
  void setRenderScale(double s);
  // floor(bounds × displayScale × renderScale), never negative.
  PixelSize pixelSize(double displayScale) const;

  // The GL texture name the scene renders into and its size; 0 for none.
  void setTexture(uint32_t glTexture, int widthPx, int heightPx);
  uint32_t texture() const { return texture_; }
  PixelSize textureSize() const { return textureSize_; }

  void markDrawn();
  uint64_t contentVersion() const { return contentVersion_; }

  // An opaque surface covers everything below it within its bounds.
  bool opaque() const { return opaque_; }
  void setOpaque(bool o) { assign(opaque_, o); }

 private:
  double renderScale_ = 1;
  uint32_t texture_ = 0;
  PixelSize textureSize_;
  uint64_t contentVersion_ = 0;
  bool opaque_ = false;
};

}  // namespace pg
