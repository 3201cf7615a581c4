#pragma once
#include "platform/gpu/device.h"
#include "platform/gpu/surface_renderer.h"
#include "platform/image/image.h"
#include "platform/layers/surface_layer.h"

namespace pg::testing {

// Runs a surface's last committed frame now with the device, as compositing would,
// and reads the pixels back (premultiplied, top row first); empty when nothing was
// drawn.
inline Image surfacePixels(gpu::Device& device, const SurfaceLayer& s, double displayScale) {
  PixelSize px = s.committedPixelSize(displayScale);
  auto& r = device.surfaces();
  if (r.render({s.id(), s.contentVersion(), s.resources().get(), &s.committedFrame(), px.width,
                px.height}) == 0)
    return {};
  return r.readPixels(s.id());
}

}  // namespace pg::testing
