#pragma once
#include <memory>

#include "platform/gpu/context.h"
#include "platform/gpu/gl_state.h"
#include "platform/thread/thread_checker.h"

namespace pg::gpu {

class SurfaceRenderer;

// Everything one thread draws with: an OpenGL context, the shadow of its state and
// the renderer of scene surfaces with their caches. The render thread makes one for
// the desktop's windows; headless, whoever takes pictures (a render, a preview, a
// headless session, a test) makes its own. Made, used and destroyed on one thread;
// every GL object made with it belongs to it and is deleted in its context.
class Device {
 public:
  explicit Device(NativeDisplay native = {});
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // False when no context could be made (logged); then nothing draws.
  bool ok() const { return context_.ok(); }
  // Makes the context current here, keeping the surface it has, unless it already
  // is: a thread may hold several devices, and each call on GL objects of this one
  // must reach its context. False when not ok.
  bool makeCurrent();

  Context& context() { return context_; }
  GlState& state() { return state_; }
  SurfaceRenderer& surfaces() { return *surfaces_; }

 private:
  ThreadChecker thread_;
  Context context_;
  GlState state_;
  std::unique_ptr<SurfaceRenderer> surfaces_;  // last: its GL objects go first
};

}  // namespace pg::gpu
