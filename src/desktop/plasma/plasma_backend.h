#pragma once
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "desktop/desktop_backend.h"
#include "desktop/plasma/frame_server.h"
#include "desktop/plasma/plasma_window.h"
#include "desktop/plasma/wallpaper_choice.h"
#include "platform/thread/thread_checker.h"

namespace pg {
class Defaults;
}

namespace pg::plasma {

// The wallpaper in a Plasma session (Wayland or X11): Qt's screens, and on each a
// window whose frames the program's wallpaper plugin shows inside plasmashell,
// under Plasma's own icons, panels and widgets. The scenes run here and draw
// offscreen (a surfaceless context, no compositor's display); plasmashell only
// shows pictures, so either may crash or restart without the other. While any
// window is shown, the plugin is each desktop's wallpaper (WallpaperChoice); the
// backend going (the program quitting) puts the previous ones back.
class PlasmaBackend : public DesktopBackend,
                      private FrameServer::Observer,
                      public PlasmaWindow::Owner {
 public:
  // The plugin's id, as Plasma lists it.
  static constexpr const char* kPluginId = "com.orravane.PelloryGarden";
  // Why the plugin cannot serve this session (not installed), or empty.
  static std::string problem();

  // `socketPath` as socketPath() makes it; `settings` outlives the backend.
  PlasmaBackend(Defaults& settings, const std::string& socketPath);
  ~PlasmaBackend() override;

  void start(BackendHost& host) override;
  std::vector<ScreenInfo> screens() const override;
  std::unique_ptr<WallpaperWindow> makeWindow(WindowHost& host,
                                              const std::shared_ptr<Display>& display) override;
  gpu::NativeDisplay nativeDisplay() override { return {}; }
  bool monitorsAsleep() override { return false; }

  FrameServer& server() { return server_; }
  WallpaperChoice& choice() { return choice_; }

 private:
  void pluginsChanged() override;
  void pluginReleased(PluginLink* link) override;
  void shownChanged() override;
  void windowGone(PlasmaWindow* window) override;
  void watchScreens();

  BackendHost* host_ = nullptr;
  FrameServer server_;
  WallpaperChoice choice_;
  std::vector<PlasmaWindow*> windows_;
  QTimer screensTimer_;
  ThreadChecker mainThread_;
};

}  // namespace pg::plasma
