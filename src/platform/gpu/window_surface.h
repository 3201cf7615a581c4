#pragma once
#include <epoxy/egl.h>

#include <cstdint>
#include <memory>

#include "platform/gpu/context.h"

namespace pg::gpu {

// An on-screen EGL surface for one window (X11, or Wayland's wl_egl_window), drawn
// with a context made on the window system's display (see NativeDisplay). Made, used
// and destroyed on the context's thread, before the window it was made for goes.
class WindowSurface {
 public:
  // `window` is the X window id, `visualId` its X visual. Null, with one log line,
  // when the context has no such display or no config fits the visual.
  static std::unique_ptr<WindowSurface> create(Context& context, uint32_t window,
                                               uint32_t visualId);
  // For a window system whose native window is a pointer (a wl_egl_window): any
  // window-capable 8-bit RGB config of the context's display.
  static std::unique_ptr<WindowSurface> createOnNative(Context& context, void* nativeWindow);
  ~WindowSurface();
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  EGLSurface surface() const { return surface_; }
  // Makes the context current on this surface (swap interval 0: the shell
  // paces frames itself, several windows must not wait on each other's vblank).
  bool makeCurrent();
  // Shows the frame. `damage` (x0, y0, x1, y1 in GL pixels, origin bottom left),
  // when given, tells the window system which part changed, where the driver lets
  // us say so.
  bool swapBuffers(const int* damage = nullptr);
  // How many frames ago the back buffer now drawn on was shown (1: the last
  // one); 0 where the driver does not say, and then its content is undefined.
  // A driver with no buffer age but a back buffer kept across swaps gives 1
  // once a frame of the surface's present size has been shown.
  int bufferAge() const;
  // The surface's size in pixels as EGL sees it.
  int width() const;
  int height() const;

 private:
  WindowSurface(Context& context, EGLSurface surface)
      : context_(context), display_(context.display()), surface_(surface) {}
  static std::unique_ptr<WindowSurface> made(Context& context, EGLSurface surface);
  Context& context_;
  EGLDisplay display_;
  EGLSurface surface_;
  bool intervalSet_ = false;
  PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC swapWithDamage_ = nullptr;
  bool knowsAge_ = false;
  bool preserved_ = false;
  int shownWidth_ = 0;
  int shownHeight_ = 0;
};

}  // namespace pg::gpu
