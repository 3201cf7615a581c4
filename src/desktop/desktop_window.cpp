/*
 * Keeps one X11 wallpaper window per object and draws into it from a self-renewing timer.
 * orderFront creates the window if needed, shows it and starts the timer; each tick draws if
 * something changed or a frame is due, then schedules the next. The chain ends by itself when the
 * display is gone, the window is not in front or the surface is lost. Occlusion has two
 * independent sources, covered_ and obscured_, and the handler hears only changes of their
 * combination.
 */
#include "desktop/desktop_window.h"

#include <QExposeEvent>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "desktop/x11_connection.h"
#include "platform/compositor/compositor.h"
#include "platform/gpu/window_surface.h"
#include "platform/log/log.h"

namespace pg {
namespace {
// While the clock is frozen only a change of the tree needs a frame; looking ten
// times a second is plenty for that.
constexpr double kPausedInterval = 0.1;
constexpr double kMinRate = 60;
}  // namespace

// An expose only marks the content stale; the next tick does the drawing.
class DesktopWindow::NativeWindow : public QWindow {
 public:
  explicit NativeWindow(DesktopWindow& owner) : owner_(owner) {}

 protected:
  void exposeEvent(QExposeEvent*) override { owner_.setNeedsDisplay(); }

 private:
  DesktopWindow& owner_;
};

DesktopWindow::DesktopWindow(DesktopWindowHost& host, const std::shared_ptr<Display>& display,
                             QScreen* screen)
    : host_(host), display_(display), screen_(screen) {}

DesktopWindow::~DesktopWindow() {
  destroy();
  host_.windowGone(*this);
}

// Leaves window_ null when the screen is gone or there is no X11 connection; orderFront checks for
// that.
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
  // Makes the native window without mapping it, so there is an id to set the type, state and
  // desktop on before a window manager sees it.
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

  uint32_t visual = 0;
  if (auto* attrs =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xid_), nullptr)) {
    visual = attrs->visual;
    std::free(attrs);
  }
  x.flush();
  surface_ = gpu::WindowSurface::create(xid_, visual);
  if (!compositor_) compositor_ = std::make_unique<Compositor>();
  needsDisplay_ = true;
  host_.windowCreated(*this);
}

// Keeps compositor_, front_ and covered_, which outlast any one X window. The timer goes first so
// that no tick runs on what is being freed.
void DesktopWindow::destroy() {
  tick_.invalidate();
  surface_.reset();  // before its X window
  window_.reset();
  xid_ = 0;
  obscured_ = false;
}

void DesktopWindow::rebuild() {
  const bool wasFront = front_;
  destroy();
  front_ = false;
  if (wasFront) orderFront();
}

void DesktopWindow::orderFront() {
  front_ = true;
  if (!window_) create();
  if (!window_) return;
  if (!window_->isVisible()) window_->show();
  if (overrideRedirect_) {
    host_.x11()->lower(xid_);
    host_.x11()->flush();
  }
  needsDisplay_ = true;
  // A running timer is left alone; a second one would double the chain.
  if (!tick_.valid()) scheduleTick();
}

void DesktopWindow::orderOut() {
  front_ = false;
  tick_.invalidate();
  if (window_) window_->hide();
  // Mapping it again brings a fresh VisibilityNotify.
  obscured_ = false;
}

bool DesktopWindow::isVisible() const {
  return front_ && window_ && window_->isVisible();
}

void DesktopWindow::setNeedsDisplay() {
  needsDisplay_ = true;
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

// Example: with covered_ already true, obscured_ turning true leaves isOccluded() true, so nothing
// is called.
void DesktopWindow::occlusionMayHaveChanged(bool before) {
  if (before != isOccluded() && occlusionChanged_) occlusionChanged_();
}

PixelRect DesktopWindow::rootRect() const {
  if (!xid_) return {};
  xcb_connection_t* c = host_.x11()->connection();
  // Both requests go out before either reply is awaited, which costs one round trip instead of
  // two. If either reply is null the rectangle stays empty.
  auto geometryCookie = xcb_get_geometry(c, xid_);
  auto originCookie = xcb_translate_coordinates(c, xid_, host_.x11()->root(), 0, 0);
  auto* geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
  auto* origin = xcb_translate_coordinates_reply(c, originCookie, nullptr);
  PixelRect r;
  if (geometry && origin) r = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
  std::free(geometry);
  std::free(origin);
  return r;
}

void DesktopWindow::scheduleTick() {
  auto display = display_.lock();
  if (!display || !front_ || !surface_) return;
  double interval = kPausedInterval;
  if (!display->paused()) {
    const double rate =
        compositor_->preferredFrameRate(*display->content(), RunLoop::shared().now());
    // kMinRate sets how often to look, not how often to draw: a preferred rate of 30 still gives
    // 1/60 s, one of 120 gives 1/120 s, and frameDue decides in tick().
    interval = 1.0 / std::max(rate, kMinRate);
  }
  tick_ = RunLoop::shared().after(interval, [this] { tick(); });
}

void DesktopWindow::tick() {
  auto display = display_.lock();
  if (!display || !front_ || !surface_) return;
  if (needsDisplay_ || compositor_->frameDue(*display->content(), RunLoop::shared().now())) draw();
  scheduleTick();
}

void DesktopWindow::draw() {
  auto display = display_.lock();
  if (!display || !surface_) return;
  if (!surface_->makeCurrent()) {
    log("desktop: cannot draw on the window of " + display->screen().name + "; it stays dark");
    // Without a surface scheduleTick() no longer renews the timer, so this is logged once and
    // drawing stops until rebuild() makes a new window.
    surface_.reset();
    return;
  }
  compositor_->draw(*display->content(), display->scale(), 0, surface_->width(), surface_->height(),
                    RunLoop::shared().now());
  surface_->swapBuffers();
  needsDisplay_ = false;
  ++frames_;
}

}  // namespace pg
