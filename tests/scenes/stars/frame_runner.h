#pragma once
#include "platform/gpu/render_target.h"
#include "platform/gpu/surface_frame.h"
#include "platform/gpu/surface_resources.h"
#include "platform/image/image.h"

namespace pg::testing {

// Runs an encoded surface frame with plain GL into a target of its own, the way
// the frame describes it (clear to transparent, then each draw), so a test can
// check a scene's encoding and shaders against the arithmetic on the CPU. Only
// static-buffer quads and full-screen triangles, which is what the sky uses.
// Empty image when a pipeline does not build; `error` says why.
Image runSurfaceFrame(const gpu::SurfaceResources& resources, const gpu::SurfaceFrame& frame,
                      int widthPx, int heightPx, std::string& error);

// `over` composited onto `under` (both premultiplied, same size).
void compositeOver(Image& under, const Image& over);

}  // namespace pg::testing
