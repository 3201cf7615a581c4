#pragma once
#include "platform/gpu/device.h"
#include "platform/gpu/surface_frame.h"
#include "platform/gpu/surface_resources.h"
#include "platform/image/image.h"

namespace pg::testing {

// Draws one encoded surface frame with plain GL into a fresh w × h target of the
// device, the way
// a surface is drawn (cleared to transparent black, uniform block at binding 0,
// instance vec4s at locations 0…n−1), and reads it back. Keeps the scene's
// pictures checkable on their own, without a compositor around them. Failures to
// build a program are test failures.
Image runSurfaceFrame(gpu::Device& device, const gpu::SurfaceResources& res,
                      const gpu::SurfaceFrame& frame, int w, int h);

}  // namespace pg::testing
