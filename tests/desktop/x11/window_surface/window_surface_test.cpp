#include "platform/gpu/window_surface.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "desktop/harness/session_harness.h"
#include "platform/gpu/context.h"

// Last: its macros (None, Bool, Status) would rename parts of the headers above.
#include <X11/Xlib.h>

namespace pg::gpu {
namespace {

using Pixel = std::array<unsigned char, 4>;

Pixel backPixel(int x, int y) {
  Pixel p{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

void clearTo(float r, float g, float b, const int* box = nullptr) {
  if (box) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2] - box[0], box[3] - box[1]);
  }
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

struct XWindow {
  ::Display* x = nullptr;
  Window window = 0;
  explicit XWindow(const std::string& name) : x(XOpenDisplay(name.c_str())) {
    if (!x) return;
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 320, 200, 0, 0, 0);
    XMapWindow(x, window);
    XSync(x, False);
  }
  ~XWindow() {
    if (!x) return;
    if (window) XDestroyWindow(x, window);
    XCloseDisplay(x);
  }
  uint32_t visual() const {
    XWindowAttributes a{};
    XGetWindowAttributes(x, window, &a);
    return uint32_t(XVisualIDFromVisual(a.visual));
  }
};

// The software driver tells no buffer age, but keeps the back buffer across a
// swap when asked: a frame may then redraw only its damage over the last one.
TEST(WindowSurface, BackBufferKeptAcrossSwapsOnceAFrameIsShown) {
  testing::XSession session(640, 480);
  ASSERT_TRUE(session.ok());
  XWindow w(session.display());
  ASSERT_NE(w.x, nullptr);
  Context context({EGL_PLATFORM_X11_KHR, w.x});
  ASSERT_TRUE(context.ok());
  auto surface = WindowSurface::create(context, uint32_t(w.window), w.visual());
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(surface->makeCurrent());
  // Nothing shown yet: nothing to keep.
  EXPECT_EQ(surface->bufferAge(), 0);

  clearTo(1, 0, 0);
  ASSERT_TRUE(surface->swapBuffers());
  ASSERT_EQ(surface->bufferAge(), 1);
  const int box[4] = {10, 10, 30, 30};
  clearTo(0, 1, 0, box);
  ASSERT_TRUE(surface->swapBuffers(box));
  EXPECT_EQ(surface->bufferAge(), 1);
  EXPECT_EQ(backPixel(100, 100), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(backPixel(20, 20), (Pixel{0, 255, 0, 255}));

  // A resized window's buffer holds no frame of its size.
  XResizeWindow(w.x, w.window, 400, 260);
  XSync(w.x, False);
  ASSERT_TRUE(surface->makeCurrent());
  clearTo(0, 0, 1);
  ASSERT_EQ(surface->width(), 400);
  EXPECT_EQ(surface->bufferAge(), 0);
}

}  // namespace
}  // namespace pg::gpu
