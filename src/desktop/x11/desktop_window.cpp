#include "desktop/x11/desktop_window.h"

#include <QExposeEvent>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "desktop/x11/x11_connection.h"
#include "platform/compositor/draw_list.h"
#include "platform/compositor/frame_budget.h"
#include "platform/compositor/render_thread.h"
#include "platform/gpu/device.h"
#include "platform/gpu/window_surface.h"
#include "platform/layers/transaction.h"
#include "platform/log/log.h"

namespace pg {
namespace {
// A window's EGL surface as the render thread draws onto it.
class WindowSink : public FrameSink {
 public:
  explicit WindowSink(std::unique_ptr<gpu::WindowSurface> surface) : surface_(std::move(surface)) {}
  bool makeCurrent() override { return surface_->makeCurrent(); }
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
  void exposeEvent(QExposeEvent*) override { owner_.requestRedraw(); }

 private:
  DesktopWindow& owner_;
};

DesktopWindow::DesktopWindow(DesktopWindowHost& host, const std::shared_ptr<Display>& display,
                             QScreen* screen)
    : host_(host),
      display_(display),
      screen_(screen),
      pacer_(display, host.frameBudget(), host.loop()) {}

DesktopWindow::~DesktopWindow() {
  if (auto display = display_.lock()) display->content()->setTreeObserver(nullptr);
  if (shutDown_) return;  // the desktop is gone
  destroy();
  host_.windowGone(*this);
}

void DesktopWindow::watch(const std::shared_ptr<Display>& display) {
  display->content()->setTreeObserver([this] { pacer_.request(); });
}

void DesktopWindow::create() {
  if (!screen_ || !host_.x11()) return;
  overrideRedirect_ = !host_.desktopTypeSupported();
  window_ = std::make_unique<NativeWindow>(*this);
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnBottomHint;
  if (overrideRedirect_) flags |= Qt::X11BypassWindowManagerHint;
  window_->setFlags(flags);
  window_->setScreen(screen_);
  window_->setGeometry(screen_->geometry());
  window_->create();
  xid_ = xcb_window_t(window_->winId());

  X11Connection& x = *host_.x11();
  xcb_connection_t* c = x.connection();
  // Qt wrote its own type for a frameless window; ours replaces it. The state atoms
  // are merged by Qt with its own when it maps the window.
  x.setAtoms(xid_, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
  x.setAtoms(xid_, "_NET_WM_STATE",
             {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
              "_NET_WM_STATE_SKIP_PAGER"});
  x.setCardinal(xid_, "_NET_WM_DESKTOP", 0xFFFFFFFFu);
  // Black until the first frame, as the wallpaper's window background.
  const uint32_t black = 0;
  xcb_change_window_attributes(c, xid_, XCB_CW_BACK_PIXEL, &black);
  x.addEventMask(xid_, XCB_EVENT_MASK_VISIBILITY_CHANGE);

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
  if (RenderThread* rt = host_.renderThread()) {
    pacer_.attach(
        rt, rt->addWindow([xid = xid_, visual](gpu::Device& device) -> std::unique_ptr<FrameSink> {
          auto surface = gpu::WindowSurface::create(device.context(), xid, visual);
          if (!surface) return nullptr;
          return std::make_unique<WindowSink>(std::move(surface));
        }));
  }
  if (auto display = display_.lock()) {
    pacer_.setSize(widthPx, heightPx, display->scale());
    watch(display);
  }
  host_.windowCreated(*this);
}

void DesktopWindow::destroy() {
  const RenderThread::WindowId id = pacer_.id();
  pacer_.detach();
  // The surface goes before its X window; this waits for a frame in flight.
  if (id != 0)
    if (RenderThread* rt = host_.renderThread()) rt->removeWindow(id);
  window_.reset();
  xid_ = 0;
  obscured_ = false;
}

void DesktopWindow::shutdown() {
  front_ = false;
  destroy();
  shutDown_ = true;
}

void DesktopWindow::rebuild() {
  const bool wasFront = front_;
  destroy();
  front_ = false;
  if (wasFront) show();
}

void DesktopWindow::show() {
  if (shutDown_) return;
  front_ = true;
  if (!window_) create();
  if (!window_) return;
  if (!window_->isVisible()) window_->show();
  if (overrideRedirect_) {
    host_.x11()->lower(xid_);
    host_.x11()->flush();
  }
  pacer_.setShown(true);
}

void DesktopWindow::hide() {
  front_ = false;
  pacer_.setShown(false);
  if (window_) window_->hide();
  // Mapping it again brings a fresh VisibilityNotify.
  obscured_ = false;
}

bool DesktopWindow::isVisible() const {
  return front_ && window_ && window_->isVisible();
}

void DesktopWindow::requestRedraw() {
  pacer_.request();
}

void DesktopWindow::setCovered(bool covered) {
  const bool before = isOccluded();
  covered_ = covered;
  occlusionMayHaveChanged(before);
}

void DesktopWindow::setObscured(bool obscured) {
  const bool before = isOccluded();
  obscured_ = obscured;
  occlusionMayHaveChanged(before);
}

void DesktopWindow::occlusionMayHaveChanged(bool before) {
  if (before != isOccluded() && occlusionChanged_) occlusionChanged_();
}

PixelRect DesktopWindow::rootRect() const {
  if (!xid_) return {};
  xcb_connection_t* c = host_.x11()->connection();
  auto geometryCookie = xcb_get_geometry(c, xid_);
  auto originCookie = xcb_translate_coordinates(c, xid_, host_.x11()->root(), 0, 0);
  auto geometry = ownReply(xcb_get_geometry_reply(c, geometryCookie, nullptr));
  auto origin = ownReply(xcb_translate_coordinates_reply(c, originCookie, nullptr));
  PixelRect r;
  if (geometry && origin) r = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
  return r;
}

FramePace DesktopWindow::framePace() const {
  return pacer_.pace();
}

}  // namespace pg
