#pragma once
#include <memory>
#include <vector>

#include "app/desktop.h"
#include "platform/gpu/context.h"

namespace pg {

class WallpaperWindow;
class WindowHost;

// The shell as a backend sees it. Main thread only.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // What `screens()` answers changed (a monitor came, went, moved or rescaled).
  virtual void screensChanged() = 0;
  // Ask `monitorsAsleep()` again.
  virtual void monitorPowerChanged() = 0;
  // The display server went away: the program ends.
  virtual void windowSystemLost() = 0;
  // The wallpaper windows alive now, oldest first; only the backend makes them.
  virtual const std::vector<WallpaperWindow*>& windows() const = 0;
};

// What differs between window systems, behind the one desktop shell (tray, menu,
// prompts, power, session, the render thread). One is chosen at start; none knows
// another. A new backend supplies:
// - its screens, in order, with the names and monitor identities it knows
//   (menuBarHeight: only a band the panels take; the shell keeps the tray's);
// - a wallpaper window per display: a WallpaperWindow subclass that makes its
//   native surface and hands the base a render-sink factory (run on the render
//   thread) and the surface's size; the base does pacing, attaching and removing
//   with the render thread, and occlusion;
// - the native display EGL draws on;
// - covered and visible news, told to each window (setCovered and its own reasons);
// - whether the monitors are dark.
// Everything runs on the main thread; a backend that hears something on another
// thread posts it there first.
class DesktopBackend {
 public:
  virtual ~DesktopBackend() = default;
  // Called once by the shell as it starts, before anything else is asked;
  // `host` outlives the backend.
  virtual void start(BackendHost& host) = 0;
  virtual std::vector<ScreenInfo> screens() const = 0;
  // A window for `display` (not shown yet); `host` is the shell.
  virtual std::unique_ptr<WallpaperWindow> makeWindow(WindowHost& host,
                                                      const std::shared_ptr<Display>& display) = 0;
  // The display the render thread makes its GL context on, so that the wallpaper
  // windows get surfaces; asked once, as the render thread is made.
  virtual gpu::NativeDisplay nativeDisplay() = 0;
  // Every monitor dark (DPMS, powered-off outputs); false when it cannot tell.
  virtual bool monitorsAsleep() = 0;
};

}  // namespace pg
