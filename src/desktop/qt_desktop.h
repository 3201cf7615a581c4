#pragma once
#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/desktop.h"
#include "desktop/icon_store.h"
#include "desktop/power_monitor.h"
#include "desktop/power_profile_monitor.h"
#include "desktop/session_monitor.h"
#include "desktop/tray.h"
#include "desktop/x11/desktop_window.h"
#include "desktop/x11/icon_layer_stacking.h"
#include "desktop/x11/monitor_power.h"
#include "desktop/x11/x11_connection.h"
#include "platform/compositor/frame_budget.h"
#include "platform/gpu/context.h"

class QGuiApplication;
class QMessageBox;
class QScreen;

namespace pg {

class RenderThread;

class X11EventFilter;

// The desktop of an X11 session through Qt: the screens Qt reports (primary first),
// one desktop window per display, power from UPower or sysfs, sleep and session from
// logind and the screensavers, the tray icon and menu, prompts and web pages.
// Needs a QApplication on the xcb platform; `loop` is the one Qt's events run.
class QtDesktop : public Desktop, private DesktopWindowHost {
 public:
  struct Options {
    std::filesystem::path icons;  // the icons compiled into the program when empty
    QDBusConnection systemBus = QDBusConnection::systemBus();
    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    PowerMonitor::Options power;
    // The monitors' DPMS level; read from the X server when unset.
    std::function<std::optional<MonitorPower>()> monitorPower;
    // The display the render thread makes its GL context on, so that the wallpaper
    // windows get surfaces.
    gpu::NativeDisplay renderDisplay;
    // False where a subclass makes the wallpaper windows another way.
    bool x11Windows = true;
  };

  // `loop` outlives the desktop.
  explicit QtDesktop(RunLoop& loop);
  QtDesktop(RunLoop& loop, Options options);
  ~QtDesktop() override;

  std::vector<ScreenInfo> screens() const override;
  std::unique_ptr<DisplayWindow> makeWindow(const std::shared_ptr<Display>& display) override;
  bool isOnAC() const override { return power_.onAC(); }
  bool isPowerSaver() const override { return profile_.powerSaver(); }
  void setFrameBudget(double coreShare) override;
  void setHandlers(DesktopHandlers handlers) override { handlers_ = std::move(handlers); }
  void setTrayIcon(const std::string& symbol, const std::string& tooltip) override;
  void setMenu(MenuModel* menu) override;
  void menuChanged() override;
  void showPrompt(const Prompt& prompt, std::function<void(int button)> answer) override;
  void openURL(const std::string& url) override;
  std::optional<std::string> environment(const std::string& name) const override;
  void quit() override;
  void willApplyState() override;

  // The screens in order, as Qt objects.
  std::vector<QScreen*> orderedScreens() const;
  // Looks at the other windows now instead of after the usual short delay.
  void updateCoverage();
  bool desktopTypeSupported() override;

  Tray& tray() { return tray_; }
  PowerMonitor& power() { return power_; }
  SessionMonitor& session() { return session_; }
  X11Connection* x11() override { return x11_.get(); }
  RenderThread* renderThread() override;
  FrameBudget& frameBudget() override { return budget_; }
  RunLoop& loop() override { return loop_; }
  // Null when the session is not X11.
  IconLayerStacking* iconLayers() { return iconLayers_.get(); }
  const std::vector<DesktopWindow*>& windows() const { return windows_; }
  // Open prompt boxes (tests answer them).
  std::vector<QMessageBox*> prompts() const;

 protected:
  const DesktopHandlers& handlers() const { return handlers_; }

 private:
  friend class X11EventFilter;
  void windowCreated(DesktopWindow& window) override;
  void windowGone(DesktopWindow& window) override;
  void watchScreen(QScreen* screen);
  // Steps of the constructor.
  void forwardMonitors();
  void startTimers();
  void connectX11(QGuiApplication* app, bool x11Windows);
  void watchScreens(QGuiApplication& app);
  void screensMayHaveChanged();
  void checkScreens();
  void checkWindowManager();
  void listenToRoot();
  void handle(const xcb_generic_event_t* event);
  double traySize() const;

  RunLoop& loop_;
  std::function<std::optional<MonitorPower>()> monitorPower_;
  IconStore icons_;
  PowerMonitor power_;
  PowerProfileMonitor profile_;
  SessionMonitor session_;
  Tray tray_;
  std::unique_ptr<X11Connection> x11_;
  std::unique_ptr<X11EventFilter> filter_;
  std::unique_ptr<IconLayerStacking> iconLayers_;
  DesktopHandlers handlers_;
  std::vector<DesktopWindow*> windows_;
  std::vector<QPointer<QMessageBox>> prompts_;
  std::vector<ScreenInfo> lastScreens_;
  std::vector<QRect> lastGeometries_;
  QTimer screensTimer_;
  QTimer coverageTimer_;
  QTimer wmTimer_;
  xcb_window_t wmCheck_ = 0;
  int desktopTypeKnown_ = -1;  // -1 not asked yet
  // Made with the first window; its context is made on this display.
  gpu::NativeDisplay renderDisplay_;
  std::unique_ptr<RenderThread> renderThread_;
  FrameBudget budget_;
};

}  // namespace pg
