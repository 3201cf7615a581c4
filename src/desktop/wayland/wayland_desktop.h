#pragma once
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "desktop/qt_desktop.h"
#include "desktop/wayland/fullscreen_watch.h"
#include "desktop/wayland/layer_window.h"
#include "desktop/wayland/wayland_connection.h"
#include "desktop/wayland/wayland_output.h"

namespace pg {

// The desktop of a Wayland session whose compositor offers layer-shell: the
// outputs as screens (in the compositor's order; Wayland has no primary one),
// one layer surface per display on the layer chosen at start, fullscreen windows and powered-off
// outputs pausing theirs. The tray, menu, prompts, power and session are the Qt
// shell's, with Qt on its Wayland platform. The compositor going away ends the
// program.
class WaylandDesktop : public QtDesktop {
 public:
  // `connection` outlives the desktop; it must not have been started.
  WaylandDesktop(WaylandConnection& connection, RunLoop& loop,
                 WallpaperLayer layer = WallpaperLayer::bottom, Options options = {});
  ~WaylandDesktop() override;

  std::vector<ScreenInfo> screens() const override;
  std::unique_ptr<DisplayWindow> makeWindow(const std::shared_ptr<Display>& display) override;
  void setFrameBudget(double coreShare) override;

  const std::vector<LayerWindow*>& layerWindows() const { return windows_; }

 private:
  void addOutput(const WaylandConnection::Global& global);
  void removeOutput(uint32_t name);
  void outputsChanged();
  void coverageChanged();
  void powerChanged();
  void windowGone(LayerWindow* window);
  std::vector<const WaylandOutput*> readyOutputs() const;

  WaylandConnection& connection_;
  WallpaperLayer layer_;
  QObject wake_;  // where the reading thread's wake-ups are queued
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
  std::unique_ptr<FullscreenWatch> fullscreen_;
  std::vector<LayerWindow*> windows_;
  QTimer outputsTimer_;
};

}  // namespace pg
