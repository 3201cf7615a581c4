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
  // Its X window was made (or made again).
  virtual void windowCreated(DesktopWindow& window) = 0;
  // It is about to stop showing frames (hidden, or the program ends).
  virtual void windowStopping(DesktopWindow& window) = 0;
};

// The wallpaper window of one screen: borderless, covering the screen, input-
// transparent and never focused, and override-redirect: a window manager frames
// every window it manages, desktop-type ones too, and that frame would take the
// clicks meant for the root window (the window manager's desktop menu) or for the
// desktop's icons below. Unmanaged, it is on every workspace and in no taskbar by
// itself; IconLayerStacking keeps it in its place at the bottom, and window managers
// restacking their own windows only ever push it down. It still says it is of the
// desktop type, for compositing managers and tools that look. Managed instead (a
// Wayland compositor's own X11 window manager, which frames no desktop window and
// shows every override-redirect window above all others), the window manager keeps
// it at the bottom. Drawn onto its EGL window surface by the render thread.
class DesktopWindow : public WallpaperWindow {
 public:
  DesktopWindow(WindowHost& host, X11WindowHost& x11, const std::shared_ptr<Display>& display,
                QScreen* screen, bool managed = false);
  ~DesktopWindow() override;

  xcb_window_t xid() const { return xid_; }
  QScreen* screen() const { return screen_; }
  // Where the window is on the root, in X pixels; empty before it exists.
  PixelRect rootRect() const;

 private:
  class NativeWindow;
  void showNative() override;
  void hideNative() override;
  bool nativeVisible() const override;
  void destroyNative() override;
  void stopping() override;
  void create();

  X11WindowHost& x11_;
  QPointer<QScreen> screen_;
  const bool managed_;
  std::unique_ptr<NativeWindow> window_;
  xcb_window_t xid_ = 0;
};

}  // namespace pg
