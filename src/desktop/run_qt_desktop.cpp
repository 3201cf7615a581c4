#include "desktop/run_qt_desktop.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/application.h"
#include "desktop/control_client.h"
#include "desktop/control_service.h"
#include "desktop/no_tray_notice.h"
#include "desktop/qt_desktop.h"
#include "desktop/qt_run_loop.h"
#include "desktop/render_display.h"
#include "desktop/single_instance.h"
#include "platform/context/program_context.h"
#include "platform/defaults/defaults.h"
#include "platform/gpu/context.h"
#include "platform/locale/language.h"
#include "platform/log/log.h"
#include "platform/thread/background_priority.h"

namespace pg {
namespace {

// Qt ends the process when it cannot reach the display; ask first.
bool canOpenX11Display() {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  const bool ok = c && !xcb_connection_has_error(c);
  if (c) xcb_disconnect(c);
  return ok;
}

}  // namespace

int runQtDesktop(int argc, char** argv) {
  SingleInstance instance;
  if (!instance.acquired()) {
    // Launching again is how a desktop without a tray reaches the menu.
    std::string why;
    if (showRunningMenu(why)) return 0;
    log("desktop: cannot open the running program's menu: " + why);
    std::printf("%s\n",
                L("Pellory Garden はすでに起動しています。", "Pellory Garden is already running."));
    return 0;
  }

  // The wallpaper windows are X11 windows (on Wayland desktops through Xwayland).
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "xcb", 1);
  if (!canOpenX11Display()) {
    log("desktop: cannot open the X11 display \"" +
        std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + "\"");
    return 1;
  }

  // Before any thread starts: a software driver reads it when the render thread
  // makes the context, and keeps half the cores for the user's own work.
  limitSoftwareRasteriserThreads(std::max(1u, std::thread::hardware_concurrency()));

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pellory-garden"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pellory Garden"));
  QApplication::setQuitOnLastWindowClosed(false);

  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->display()) {
    log("desktop: Qt runs without X11 (platform \"" + QApplication::platformName().toStdString() +
        "\"); the wallpaper needs it");
    return 1;
  }
  void* renderDisplay = openRenderDisplay(nullptr);
  gpu::Context::useNativeDisplay(EGL_PLATFORM_X11_KHR,
                                 renderDisplay ? renderDisplay : x11->display());

  QtRunLoop loop;
  ProgramContext context(ProgramContext::Options().withLoop(&loop));
  int code = 0;
  {
    QtDesktop desktop;
    auto application = std::make_unique<Application>(desktop);
    auto control = std::make_unique<ControlService>(*application, [&desktop] {
      if (QMenu* menu = desktop.tray().menu()) menu->popup(QCursor::pos());
    });
    control->registerOn(QDBusConnection::sessionBus());
    NoTrayNotice notice(QDBusConnection::sessionBus(), Defaults::shared(),
                        [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    QTimer::singleShot(0, &app, [&] { application->didFinishLaunching(); });
    code = QApplication::exec();
    control.reset();
    application.reset();  // before the desktop it talks to
  }
  return code;
}

}  // namespace pg
