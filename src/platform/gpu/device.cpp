/*
 * Builds the surface renderer on top of the context and, at the end, destroys it while that
 * context is current.
 */
#include "platform/gpu/device.h"

#include "platform/gpu/surface_renderer.h"

namespace pg::gpu {

Device::Device(NativeDisplay native)
    : context_(native), surfaces_(std::make_unique<SurfaceRenderer>(*this)) {}

Device::~Device() {
  PG_CHECK_THREAD(thread_);
  makeCurrent();
  surfaces_.reset();
}

bool Device::makeCurrent() {
  PG_CHECK_THREAD(thread_);
  if (!ok()) return false;
  // Rebinding a current context would drop its window surface.
  return context_.isCurrent() || context_.makeCurrent();
}

}  // namespace pg::gpu
