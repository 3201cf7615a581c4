#pragma once
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "desktop/desktop_backend.h"
#include "desktop/wayland/fullscreen_watch.h"
#include "desktop/wayland/layer_window.h"
#include "desktop/wayland/surface_window.h"
#include "desktop/wayland/wayland_connection.h"
#include "desktop/wayland/wayland_output.h"
#include "platform/thread/thread_checker.h"

namespace pg {

// The wallpaper on a Wayland compositor that offers layer-shell: the outputs as
// screens (in the compositor's order; Wayland has no primary one), one layer
// surface per display on the layer chosen at start, fullscreen windows and powered-off outputs
// pausing theirs. The shell's tray, menu and prompts run on Qt's Wayland platform beside it. The
// compositor going away ends the program.
class WaylandDesktop : public DesktopBackend {
 public:
  // `connection` outlives the backend; it must not have been started.
  explicit WaylandDesktop(WaylandConnection& connection,
                          WallpaperLayer layer = WallpaperLayer::bottom);
  ~WaylandDesktop() override;

  void start(BackendHost& host) override;
  std::vector<ScreenInfo> screens() const override;
  std::unique_ptr<WallpaperWindow> makeWindow(WindowHost& host,
                                              const std::shared_ptr<Display>& display) override;
  gpu::NativeDisplay nativeDisplay() override;
  bool monitorsAsleep() override;

 protected:
  // The window of `display` on `output` (null: none fits; it stays dark).
  virtual std::unique_ptr<SurfaceWindow> makeSurfaceWindow(WindowHost& host,
                                                           const std::shared_ptr<Display>& display,
                                                           WaylandOutput* output);
  // `output` is about to go; its windows have let go of it.
  virtual void outputGone(const WaylandOutput& output) { (void)output; }
  std::vector<SurfaceWindow*> windows() const;
  std::vector<const WaylandOutput*> readyOutputs() const;
  WaylandConnection& connection() const { return connection_; }

 private:
  void addOutput(const WaylandConnection::Global& global);
  void removeOutput(uint32_t name);
  void outputsChanged();
  void coverageChanged();
  void powerChanged();

  WaylandConnection& connection_;
  WallpaperLayer layer_;
  BackendHost* host_ = nullptr;
  QObject wake_;  // where the reading thread's wake-ups are queued
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
  std::unique_ptr<FullscreenWatch> fullscreen_;
  QTimer outputsTimer_;
  ThreadChecker mainThread_;
};

}  // namespace pg
