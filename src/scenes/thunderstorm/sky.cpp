/*
 * Makes the sky layer in one of two forms with the same gradient: a bitmap drawn once, or a
 * gradient layer when no bitmap can be made.
 */
#include "scenes/thunderstorm/sky.h"

#include <string>
#include <utility>

#include "platform/canvas/drawing.h"
#include "platform/layers/gradient_layer.h"
#include "platform/log/log.h"

namespace pg::lightning {
namespace {

Rgba rgba(const Color& c) {
  return {c.r, c.g, c.b, c.a};
}

std::shared_ptr<Layer> gradientSky(Rect bounds) {
  auto sky = GradientLayer::make();
  sky->setFrame(bounds);
  sky->setColors({kSkyBottom, kSkyTop});
  sky->setStartPoint({0.5, 0});
  sky->setEndPoint({0.5, 1});
  return sky;
}

}  // namespace

std::shared_ptr<Layer> makeSky(Rect bounds, double scale) {
  std::optional<Bitmap> picture = makeBitmap(bounds.width, bounds.height, scale);
  if (!picture) {
    log("thunderstorm: no picture of " + std::to_string(bounds.width) + " x " +
        std::to_string(bounds.height) + " points for the sky; shading it every frame instead");
    return gradientSky(bounds);
  }
  // The dark colour sits at y = 0 and the lighter one at full height, as in `gradientSky`; change
  // both together or the fallback will look different.
  axialGradient(picture->cairo(), 0, 0, 0, bounds.height,
                {{0, rgba(kSkyBottom)}, {1, rgba(kSkyTop)}}, GradientExtend::both);
  auto sky = Layer::make();
  sky->setFrame(bounds);
  sky->setContentsScale(scale);
  // The bitmap is moved, not copied, so `picture` must not be used after this.
  sky->setContents(std::make_shared<const Bitmap>(std::move(*picture)));
  return sky;
}

}  // namespace pg::lightning
