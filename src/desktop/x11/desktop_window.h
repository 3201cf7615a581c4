#pragma once
#include <xcb/xcb.h>

#include <QPointer>
#include <QScreen>
#include <functional>
#include <memory>

#include "desktop/wallpaper_window.h"
#include "desktop/x11/covered_screens.h"

namespace pg {

class DesktopWindow;
class X11Connection;

// What a desktop window needs from the X11 backend that made it.
class X11WindowHost {
 public:
  virtual ~X11WindowHost() = default;
  // Null when the session is not X11 (then no window is made).
  virtual X11Connection* x11() = 0;
  // Whether the running window manager takes desktop-type windows.
  virtual bool desktopTypeSupported() = 0;
  // Its X window was made (or made again).
  virtual void windowCreated(DesktopWindow& window) = 0;
  // It is about to stop showing frames (hidden, or the program ends).
  virtual void windowStopping(DesktopWindow& window) = 0;
};

// The wallpaper window of one screen: borderless, covering the screen, of the
// desktop type (below every normal window, on every workspace, out of taskbars
// and pagers), input-transparent and never focused. Where the window manager has
// no desktop type (or none runs) it is an override-redirect window lowered to the
// bottom instead. Drawn onto its EGL window surface by the render thread.
class DesktopWindow : public WallpaperWindow {
 public:
  DesktopWindow(WindowHost& host, X11WindowHost& x11, const std::shared_ptr<Display>& display,
                QScreen* screen);
  ~DesktopWindow() override;

  // From X: VisibilityNotify said fully obscured (or not).
  void setObscured(bool obscured) { setOccludedBy(kObscured, obscured); }
  // Recreates the X window, e.g. for a new window manager.
  void rebuild();

  xcb_window_t xid() const { return xid_; }
  QScreen* screen() const { return screen_; }
  // Where the window is on the root, in X pixels; empty before it exists.
  PixelRect rootRect() const;
  bool overrideRedirect() const { return overrideRedirect_; }

 private:
  static constexpr unsigned kObscured = kCovered << 1;
  class NativeWindow;
  void showNative() override;
  void hideNative() override;
  bool nativeVisible() const override;
  void destroyNative() override;
  void stopping() override;
  void create();

  X11WindowHost& x11_;
  QPointer<QScreen> screen_;
  std::unique_ptr<NativeWindow> window_;
  xcb_window_t xid_ = 0;
  bool overrideRedirect_ = false;
};

}  // namespace pg
