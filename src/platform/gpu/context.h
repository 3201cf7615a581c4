#pragma once
#include <epoxy/egl.h>

#include <string>

namespace pg::gpu {

// The program's one OpenGL 3.3 core context. Headless it has no surface at all (Mesa's
// surfaceless platform); the desktop shell later adds window surfaces made from
// `display()` and `config()`. Everything GL happens on the main thread.
class Context {
 public:
  // Made on first use and kept for the life of the process. When no context can be
  // made, `ok()` is false, one line is logged and nothing draws.
  static Context& shared();

  // The desktop shell names its native display (e.g. EGL_PLATFORM_X11_KHR and an Xlib
  // Display*) before the first shared(), so that its windows can get surfaces; without
  // it, or when that display cannot give a context, the context is surfaceless. Ignored,
  // with a log line, once the context exists.
  static void useNativeDisplay(EGLenum platform, void* nativeDisplay);

  bool ok() const { return context_ != EGL_NO_CONTEXT; }

  // Makes the context current without a surface (or on its private 1×1 pbuffer where
  // surfaceless contexts are not supported). False when not ok.
  bool makeCurrent();
  // Makes the context current on a window surface of the shell's.
  bool makeCurrent(EGLSurface surface);

  EGLDisplay display() const { return display_; }
  // The config surfaces must be made with; EGL_NO_CONFIG_KHR when the context was made
  // without one (then any config of the display is compatible).
  EGLConfig config() const { return config_; }
  EGLContext eglContext() const { return context_; }

  // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"; empty when not ok.
  const std::string& renderer() const { return renderer_; }
  bool hasExtension(const char* name) const;

  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

 private:
  Context();
  bool create(EGLDisplay display);
  void destroy();

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = EGL_NO_CONFIG_KHR;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface pbuffer_ = EGL_NO_SURFACE;
  std::string renderer_;
};

}  // namespace pg::gpu
