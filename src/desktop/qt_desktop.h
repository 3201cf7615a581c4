#pragma once
#include <QDBusConnection>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/desktop.h"
#include "desktop/desktop_backend.h"
#include "desktop/icon_store.h"
#include "desktop/power_monitor.h"
#include "desktop/power_profile_monitor.h"
#include "desktop/session_monitor.h"
#include "desktop/tray.h"
#include "desktop/wallpaper_window.h"
#include "platform/compositor/frame_budget.h"
#include "platform/environment/environment.h"
#include "platform/thread/thread_checker.h"

class QMessageBox;

namespace pg {

class RenderThread;

// The desktop through Qt, whatever the window system: the tray icon and menu,
// prompts and web pages, power from UPower or sysfs, sleep and session from logind
// and the screensavers, and the render thread every wallpaper window draws on.
// What differs between window systems (screens, the wallpaper windows, covered
// and visible news, the monitors' power, EGL's display) is the backend's, chosen
// by the program's owner and handed in. Needs a QApplication; `loop` is the one
// Qt's events run. Main thread only.
class QtDesktop : public Desktop, private BackendHost, private WindowHost {
 public:
  struct Options {
    std::filesystem::path icons;  // the icons compiled into the program when empty
    QDBusConnection systemBus = QDBusConnection::systemBus();
    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    PowerMonitor::Options power;
    // As read at start: the session to follow and the debug switches.
    Environment environment;
    // The software driver's rasteriser threads, for the render thread's log.
    std::string softwareThreads;
  };

  // `loop` outlives the desktop.
  QtDesktop(RunLoop& loop, std::unique_ptr<DesktopBackend> backend);
  QtDesktop(RunLoop& loop, std::unique_ptr<DesktopBackend> backend, Options options);
  ~QtDesktop() override;

  std::vector<ScreenInfo> screens() const override;
  std::unique_ptr<DisplayWindow> makeWindow(const std::shared_ptr<Display>& display) override;
  bool isOnAC() const override { return power_.onAC(); }
  bool isPowerSaver() const override { return profile_.powerSaver(); }
  void setFrameBudget(double coreShare) override;
  void setHandlers(DesktopHandlers handlers) override;
  void setTrayIcon(const std::string& symbol, const std::string& tooltip) override;
  void setMenu(MenuModel* menu) override;
  void menuChanged() override;
  void showPrompt(const Prompt& prompt, std::function<void(int button)> answer) override;
  void openURL(const std::string& url) override;
  std::optional<std::string> environment(const std::string& name) const override;
  void quit() override;
  void willApplyState() override;

  Tray& tray() { return tray_; }
  PowerMonitor& power() { return power_; }
  SessionMonitor& session() { return session_; }
  DesktopBackend& backend() { return *backend_; }
  // Open prompt boxes (tests answer them).
  std::vector<QMessageBox*> prompts() const;

 private:
  // BackendHost
  void screensChanged() override;
  void monitorPowerChanged() override;
  void windowSystemLost() override;
  const std::vector<WallpaperWindow*>& windows() const override { return windows_; }
  // WindowHost
  RenderThread* renderThread() override;
  FrameBudget& frameBudget() override { return budget_; }
  RunLoop& loop() override { return loop_; }
  void windowMade(WallpaperWindow& window) override;
  void windowGone(WallpaperWindow& window) override;

  void forwardMonitors();
  double traySize() const;

  RunLoop& loop_;
  const Environment environment_;
  const std::string softwareThreads_;
  // Outlives the windows and the render thread, which its display carries.
  std::unique_ptr<DesktopBackend> backend_;
  IconStore icons_;
  PowerMonitor power_;
  PowerProfileMonitor profile_;
  SessionMonitor session_;
  Tray tray_;
  DesktopHandlers handlers_;
  std::vector<WallpaperWindow*> windows_;
  std::vector<QPointer<QMessageBox>> prompts_;
  QTimer startTimer_;
  // Made with the first window, on the display the backend names.
  std::unique_ptr<RenderThread> renderThread_;
  FrameBudget budget_;
  ThreadChecker mainThread_;
};

}  // namespace pg
