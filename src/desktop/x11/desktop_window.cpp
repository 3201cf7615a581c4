#include "desktop/x11/desktop_window.h"

#include <QExposeEvent>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "desktop/x11/x11_connection.h"
#include "platform/compositor/draw_list.h"
#include "platform/compositor/render_thread.h"
#include "platform/gpu/device.h"
#include "platform/gpu/window_surface.h"
#include "platform/log/log.h"
#include "scenes/display.h"

namespace pg {
namespace {
// A window's EGL surface as the render thread draws onto it.
class WindowSink : public FrameSink {
 public:
  explicit WindowSink(std::unique_ptr<gpu::WindowSurface> surface) : surface_(std::move(surface)) {}
  bool makeCurrent() override { return surface_->makeCurrent(); }
  int bufferAge() override { return surface_->bufferAge(); }
  bool present(const DrawList::Clip* damage) override {
    if (!damage) return surface_->swapBuffers();
    const int rect[4] = {damage->x0, damage->y0, damage->x1, damage->y1};
    return surface_->swapBuffers(rect);
  }

 private:
  std::unique_ptr<gpu::WindowSurface> surface_;
};
}  // namespace

class DesktopWindow::NativeWindow : public QWindow {
 public:
  explicit NativeWindow(DesktopWindow& owner) : owner_(owner) {}

 protected:
  void exposeEvent(QExposeEvent*) override { owner_.exposed(); }

 private:
  DesktopWindow& owner_;
};

DesktopWindow::DesktopWindow(WindowHost& host, X11WindowHost& x11,
                             const std::shared_ptr<Display>& display, QScreen* screen, bool managed)
    : WallpaperWindow(host, display), x11_(x11), screen_(screen), managed_(managed) {}

DesktopWindow::~DesktopWindow() {
  if (!isShutDown()) destroyNative();
}

void DesktopWindow::create() {
  if (!screen_ || !x11_.x11()) return;
  window_ = std::make_unique<NativeWindow>(*this);
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus;
  if (!managed_) flags |= Qt::X11BypassWindowManagerHint;
  window_->setFlags(flags);
  window_->setScreen(screen_);
  window_->setGeometry(screen_->geometry());
  window_->create();
  xid_ = xcb_window_t(window_->winId());

  X11Connection& x = *x11_.x11();
  xcb_connection_t* c = x.connection();
  // Qt wrote its own type for a frameless window; ours replaces it. No window manager
  // reads the rest of an unmanaged window, but pagers and compositors may.
  x.setAtoms(xid_, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
  x.setAtoms(xid_, "_NET_WM_STATE",
             {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
              "_NET_WM_STATE_SKIP_PAGER"});
  x.setCardinal(xid_, "_NET_WM_DESKTOP", 0xFFFFFFFFu);
  // A compositing manager must not take a screen-sized unmanaged window for a game's
  // overlay and show it unredirected, over every panel (xfwm4 does by default).
  x.setCardinal(xid_, "_NET_WM_BYPASS_COMPOSITOR", 2);
  // Black until the first frame, as the wallpaper's window background.
  const uint32_t black = 0;
  xcb_change_window_attributes(c, xid_, XCB_CW_BACK_PIXEL, &black);

  auto attrsCookie = xcb_get_window_attributes(c, xid_);
  auto geometryCookie = xcb_get_geometry(c, xid_);
  uint32_t visual = 0;
  if (auto attrs = ownReply(xcb_get_window_attributes_reply(c, attrsCookie, nullptr)))
    visual = attrs->visual;
  int widthPx = 0, heightPx = 0;
  if (auto geometry = ownReply(xcb_get_geometry_reply(c, geometryCookie, nullptr))) {
    widthPx = geometry->width;
    heightPx = geometry->height;
  }
  x.flush();
  // The surface is made on the render thread: making it here would wait for
  // the context, which that thread makes at background priority.
  attachSurface([xid = xid_, visual](gpu::Device& device) -> std::unique_ptr<FrameSink> {
    auto surface = gpu::WindowSurface::create(device.context(), xid, visual);
    if (!surface) return nullptr;
    return std::make_unique<WindowSink>(std::move(surface));
  });
  if (auto d = display()) setPixelSize(widthPx, heightPx, d->scale());
  x11_.windowCreated(*this);
}

void DesktopWindow::destroyNative() {
  // The surface goes before its X window; this waits for a frame in flight.
  detachSurface();
  window_.reset();
  xid_ = 0;
}

void DesktopWindow::showNative() {
  if (!window_) create();
  if (!window_) return;
  if (!window_->isVisible()) {
    // Mapped where it was put, not on top of everything for a moment.
    x11_.x11()->lower(xid_);
    window_->show();
    x11_.x11()->flush();
  }
  setDrawing(true);
}

void DesktopWindow::stopping() {
  x11_.windowStopping(*this);
}

void DesktopWindow::hideNative() {
  if (window_) window_->hide();
}

bool DesktopWindow::nativeVisible() const {
  return window_ && window_->isVisible();
}

PixelRect DesktopWindow::rootRect() const {
  PG_CHECK_THREAD(mainThread());
  if (!xid_) return {};
  xcb_connection_t* c = x11_.x11()->connection();
  auto geometryCookie = xcb_get_geometry(c, xid_);
  auto originCookie = xcb_translate_coordinates(c, xid_, x11_.x11()->root(), 0, 0);
  auto geometry = ownReply(xcb_get_geometry_reply(c, geometryCookie, nullptr));
  auto origin = ownReply(xcb_translate_coordinates_reply(c, originCookie, nullptr));
  PixelRect r;
  if (geometry && origin) r = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
  return r;
}

}  // namespace pg
