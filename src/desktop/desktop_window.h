#pragma once
#include <xcb/xcb.h>

#include <QPointer>
#include <QScreen>
#include <functional>
#include <memory>

#include "app/desktop.h"
#include "desktop/covered_screens.h"
#include "platform/time/run_loop.h"

namespace pg {

class Compositor;
class DesktopWindowHost;
class X11Connection;
namespace gpu {
class WindowSurface;
}

// The wallpaper window of one screen: borderless, covering the screen, of the
// desktop type (below every normal window, on every workspace, out of taskbars
// and pagers), input-transparent and never focused. Where the window manager has
// no desktop type (or none runs) it is an override-redirect window lowered to the
// bottom instead. Drawn through the shared EGL context on a window surface, frame
// by frame while the compositor says the content changed.
class DesktopWindow : public DisplayWindow {
 public:
  DesktopWindow(DesktopWindowHost& host, const std::shared_ptr<Display>& display, QScreen* screen);
  ~DesktopWindow() override;

  void orderFront() override;
  void orderOut() override;
  bool isVisible() const override;
  bool isOccluded() const override { return covered_ || obscured_; }
  void setOcclusionChanged(std::function<void()> handler) override {
    occlusionChanged_ = std::move(handler);
  }
  void setNeedsDisplay() override;

  // Set by the desktop: the other windows of the workspace hide all of the screen.
  void setCovered(bool covered);
  // From X: VisibilityNotify said fully obscured (or not).
  void setObscured(bool obscured);
  // Recreates the X window, e.g. for a new window manager.
  void rebuild();

  xcb_window_t xid() const { return xid_; }
  QScreen* screen() const { return screen_; }
  // Where the window is on the root, in X pixels; empty before it exists.
  PixelRect rootRect() const;
  bool overrideRedirect() const { return overrideRedirect_; }
  bool hasSurface() const { return surface_ != nullptr; }
  uint64_t framesDrawn() const { return frames_; }

 private:
  class NativeWindow;
  void create();
  void destroy();
  void tick();
  void scheduleTick();
  void draw();
  void occlusionMayHaveChanged(bool before);

  DesktopWindowHost& host_;
  std::weak_ptr<Display> display_;
  QPointer<QScreen> screen_;
  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<gpu::WindowSurface> surface_;
  std::unique_ptr<Compositor> compositor_;
  std::function<void()> occlusionChanged_;
  Timer tick_;
  xcb_window_t xid_ = 0;
  bool front_ = false;
  bool overrideRedirect_ = false;
  bool covered_ = false;
  bool obscured_ = false;
  bool needsDisplay_ = true;
  uint64_t frames_ = 0;
};

// What a desktop window needs from the desktop that made it.
class DesktopWindowHost {
 public:
  virtual ~DesktopWindowHost() = default;
  // Null when the session is not X11 (then no window is made).
  virtual X11Connection* x11() = 0;
  // Whether the running window manager takes desktop-type windows.
  virtual bool desktopTypeSupported() = 0;
  virtual void windowCreated(DesktopWindow& window) = 0;
  virtual void windowGone(DesktopWindow& window) = 0;
};

}  // namespace pg
