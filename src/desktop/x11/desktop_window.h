#pragma once
#include <xcb/xcb.h>

#include <QPointer>
#include <QScreen>
#include <functional>
#include <memory>

#include "app/desktop.h"
#include "desktop/frame_pacer.h"
#include "desktop/x11/covered_screens.h"
#include "platform/time/run_loop.h"

namespace pg {

class DesktopWindowHost;
class FrameBudget;
class RenderThread;
class RunLoop;
class X11Connection;

// The wallpaper window of one screen: borderless, covering the screen, of the
// desktop type (below every normal window, on every workspace, out of taskbars
// and pagers), input-transparent and never focused. Where the window manager has
// no desktop type (or none runs) it is an override-redirect window lowered to the
// bottom instead. Frames are recorded here, on the main thread, and drawn and
// swapped by the render thread onto the window's EGL surface. A frame is asked
// for only when the content tree changes or an animation under it is due, so a
// still or paused picture wakes nobody.
class DesktopWindow : public DisplayWindow {
 public:
  DesktopWindow(DesktopWindowHost& host, const std::shared_ptr<Display>& display, QScreen* screen);
  ~DesktopWindow() override;

  void show() override;
  void hide() override;
  bool isVisible() const override;
  bool isOccluded() const override { return covered_ || obscured_; }
  void setOcclusionChanged(std::function<void()> handler) override {
    occlusionChanged_ = std::move(handler);
  }
  void requestRedraw() override;
  FramePace framePace() const override;

  // Set by the desktop: the other windows of the workspace hide all of the screen.
  void setCovered(bool covered);
  // From X: VisibilityNotify said fully obscured (or not).
  void setObscured(bool obscured);
  // Recreates the X window, e.g. for a new window manager.
  void rebuild();
  // Takes the X window and its surface away for good (the desktop is going).
  void shutdown();

  xcb_window_t xid() const { return xid_; }
  QScreen* screen() const { return screen_; }
  // Where the window is on the root, in X pixels; empty before it exists.
  PixelRect rootRect() const;
  bool overrideRedirect() const { return overrideRedirect_; }
  bool hasSurface() const { return pacer_.id() != 0; }
  // Frames recorded and handed to the render thread.
  uint64_t framesDrawn() const { return pacer_.framesDrawn(); }
  // Frames the render thread has swapped onto the window.
  uint64_t framesPresented() const { return pacer_.framesPresented(); }

 private:
  class NativeWindow;
  void create();
  void destroy();
  void watch(const std::shared_ptr<Display>& display);
  void occlusionMayHaveChanged(bool before);

  DesktopWindowHost& host_;
  std::weak_ptr<Display> display_;
  QPointer<QScreen> screen_;
  std::unique_ptr<NativeWindow> window_;
  FramePacer pacer_;
  std::function<void()> occlusionChanged_;
  xcb_window_t xid_ = 0;
  bool front_ = false;
  bool overrideRedirect_ = false;
  bool covered_ = false;
  bool obscured_ = false;
  bool shutDown_ = false;
};

// What a desktop window needs from the desktop that made it.
class DesktopWindowHost {
 public:
  virtual ~DesktopWindowHost() = default;
  // Null when the session is not X11 (then no window is made).
  virtual X11Connection* x11() = 0;
  // Whether the running window manager takes desktop-type windows.
  virtual bool desktopTypeSupported() = 0;
  // Where frames are drawn; null when there is no GPU.
  virtual RenderThread* renderThread() = 0;
  // What every window's frames may cost together.
  virtual FrameBudget& frameBudget() = 0;
  // The main thread's loop, which paces the frames.
  virtual RunLoop& loop() = 0;
  virtual void windowCreated(DesktopWindow& window) = 0;
  virtual void windowGone(DesktopWindow& window) = 0;
};

}  // namespace pg
