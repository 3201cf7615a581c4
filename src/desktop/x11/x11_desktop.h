#pragma once
#include <xcb/xcb.h>

#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/desktop_backend.h"
#include "desktop/x11/desktop_window.h"
#include "desktop/x11/icon_layer_stacking.h"
#include "desktop/x11/monitor_power.h"
#include "desktop/x11/root_picture.h"
#include "desktop/x11/x11_connection.h"
#include "platform/thread/thread_checker.h"
#include "platform/time/run_loop.h"

class QGuiApplication;
class QScreen;

namespace pg {

class X11EventFilter;

// The wallpaper on an X11 session through Qt's xcb connection: the screens Qt
// reports (primary first), one desktop window per display, kept in order among
// the icon layers of other clients, covered when the other windows of the
// workspace hide a screen, and the monitors' DPMS level. Without an X11 session
// (another Qt platform) it says so and its windows stay dark.
class X11Desktop : public DesktopBackend, private X11WindowHost {
 public:
  struct Options {
    // The monitors' DPMS level; read from the X server when unset.
    std::function<std::optional<MonitorPower>()> monitorPower;
    // Through a Wayland compositor's Xwayland: it shows override-redirect windows
    // above every window and its own panels, so the wallpaper windows are managed
    // desktop windows it stacks at the bottom, and are never restacked by us.
    bool managedWindows = false;
  };

  X11Desktop() : X11Desktop(Options()) {}
  explicit X11Desktop(Options options);
  ~X11Desktop() override;

  void start(BackendHost& host) override;
  std::vector<ScreenInfo> screens() const override;
  std::unique_ptr<WallpaperWindow> makeWindow(WindowHost& host,
                                              const std::shared_ptr<Display>& display) override;
  gpu::NativeDisplay nativeDisplay() override;
  bool monitorsAsleep() override;

  // The screens in order, as Qt objects.
  std::vector<QScreen*> orderedScreens() const;
  // Looks at the other windows now instead of after the usual short delay.
  void updateCoverage();
  // Null when the session is not X11.
  IconLayerStacking* iconLayers() { return iconLayers_.get(); }

 private:
  friend class X11EventFilter;
  X11Connection* x11() override { return x11_.get(); }
  void windowCreated(DesktopWindow& window) override;
  void windowStopping(DesktopWindow& window) override;
  // Leaves the stills kept as the root's picture.
  void leaveStills();
  std::vector<DesktopWindow*> windows() const;
  void startTimers();
  void connectX11(QGuiApplication* app);
  void watchScreens(QGuiApplication& app);
  void watchScreen(QScreen* screen);
  void screensMayHaveChanged();
  void coverageMayHaveChanged();
  void checkScreens();
  void checkWindowManager();
  void listenToRoot();
  void handle(const xcb_generic_event_t* event);

  BackendHost* host_ = nullptr;
  std::function<std::optional<MonitorPower>()> monitorPower_;
  const bool managedWindows_;
  std::unique_ptr<X11Connection> x11_;
  std::unique_ptr<X11EventFilter> filter_;
  std::unique_ptr<IconLayerStacking> iconLayers_;
  std::vector<ScreenInfo> lastScreens_;
  std::vector<QRect> lastGeometries_;
  QTimer screensTimer_;
  QTimer coverageTimer_;
  QTimer wmTimer_;
  // The last frame of each screen whose wallpaper stopped, for the root's picture;
  // left once every window stopping at the same time has given its own.
  std::vector<RootPicture::Still> stills_;
  QTimer stillsTimer_;
  xcb_window_t wmCheck_ = 0;
  RunLoop* loop_ = nullptr;  // the windows' host's, known with the first window
  ThreadChecker mainThread_;
};

}  // namespace pg
