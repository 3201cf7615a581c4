#pragma once
#include <epoxy/egl.h>

#include <string>

namespace pg::gpu {

// The window system's display a context is made on, so that its windows can get
// surfaces (EGL_PLATFORM_X11_KHR and an Xlib Display*, EGL_PLATFORM_WAYLAND_KHR and
// a wl_display*). None: the context has no window surfaces (Mesa's surfaceless
// platform).
struct NativeDisplay {
  EGLenum platform = 0;
  void* display = nullptr;
};

// One OpenGL 3.3 core context, made current on the thread that makes it. Headless it
// has no surface at all; the desktop adds window surfaces made from `display()` and
// `config()`. Owned by a Device, which says which thread uses it.
//
// The EGL display it is made on is the one thing shared with other contexts: EGL
// hands every caller the same EGLDisplay for a native display, so it is initialised
// here and never terminated (that would pull it from under every other context of
// the process).
class Context {
 public:
  // When no context can be made, `ok()` is false, one line is logged and nothing
  // draws. A native display that cannot give one falls back to surfaceless.
  explicit Context(NativeDisplay native = {});
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool ok() const { return context_ != EGL_NO_CONTEXT; }

  // Makes the context current without a surface (or on its private 1×1 pbuffer where
  // surfaceless contexts are not supported). False when not ok.
  bool makeCurrent();
  // Makes the context current on a window surface.
  bool makeCurrent(EGLSurface surface);
  // Whether this context is the calling thread's (with any surface).
  bool isCurrent() const;

  EGLDisplay display() const { return display_; }
  // The config surfaces must be made with; EGL_NO_CONFIG_KHR when the context was made
  // without one (then any config of the display is compatible).
  EGLConfig config() const { return config_; }
  EGLContext eglContext() const { return context_; }

  // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"; empty when not ok.
  const std::string& renderer() const { return renderer_; }
  // Whether the GPU is the CPU itself (llvmpipe, softpipe, swrast): every pixel
  // shaded is the CPU's time.
  bool softwareRenderer() const;
  bool hasExtension(const char* name) const;

 private:
  bool create(EGLDisplay display);
  void destroy();

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = EGL_NO_CONFIG_KHR;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface pbuffer_ = EGL_NO_SURFACE;
  std::string renderer_;
};

}  // namespace pg::gpu
