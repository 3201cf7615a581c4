#include "desktop/run_qt_desktop.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QDBusConnection>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/login_item.h"
#include "app/program_parts.h"
#include "app/scene_table.h"
#include "desktop/control_client.h"
#include "desktop/control_service.h"
#include "desktop/gnome/gnome_shell_desktop.h"
#include "desktop/gnome/shell_extension_handover.h"
#include "desktop/gnome/shell_service.h"
#include "desktop/no_tray_notice.h"
#include "desktop/plasma/frame_channel.h"
#include "desktop/plasma/plasma_backend.h"
#include "desktop/qt_desktop.h"
#include "desktop/qt_run_loop.h"
#include "desktop/single_instance.h"
#include "desktop/wayland/wallpaper_layer.h"
#include "desktop/wayland/wayland_connection.h"
#include "desktop/wayland/wayland_desktop.h"
#include "desktop/window_system_choice.h"
#include "desktop/x11/x11_desktop.h"
#include "platform/defaults/defaults.h"
#include "platform/environment/environment.h"
#include "platform/locale/language.h"
#include "platform/log/log.h"
#include "platform/thread/background_priority.h"
#include "platform/thread/usable_cpus.h"
#include "sign/sign_service.h"

namespace pg {
namespace {

// Qt ends the process when it cannot reach the display; ask first.
// A connection to the X server made before Qt's and kept until Qt has its own. An
// X server resets when its last client leaves (Xvfb and Xorg unless told not to), so
// a probe that let go first could leave Qt knocking mid-reset, refused, and Qt then
// ends the process. A refusal (a server still starting or resetting) is tried again
// for a moment before the display counts as out of reach.
class DisplayHold {
 public:
  DisplayHold() {
    for (int attempt = 0;; ++attempt) {
      int screen = 0;
      connection_ = xcb_connect(nullptr, &screen);
      if (connection_ && !xcb_connection_has_error(connection_)) return;
      release();
      if (attempt + 1 >= kAttempts) return;
      std::this_thread::sleep_for(kPause);
    }
  }
  ~DisplayHold() { release(); }
  DisplayHold(const DisplayHold&) = delete;
  DisplayHold& operator=(const DisplayHold&) = delete;

  bool connected() const { return connection_ != nullptr; }
  void release() {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
  }

 private:
  static constexpr int kAttempts = 10;
  static constexpr std::chrono::milliseconds kPause{200};
  xcb_connection_t* connection_ = nullptr;
};

// Qt ends the process (abort, a core dump) when it cannot reach the window system it
// was told to use. While the application object is made, that is one line and exit
// status 2 instead; every other message goes where Qt's would.
QtMessageHandler qtBeforeUs = nullptr;
std::string displayReached;  // "the X11 display \":1\"", for that line
void exitWhenQtCannotStart(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type != QtFatalMsg) {
    if (qtBeforeUs)
      qtBeforeUs(type, context, message);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    return;
  }
  log("desktop: cannot reach " + displayReached + " (" + message.simplified().toStdString() +
      "); exiting");
  std::fflush(stderr);
  std::_Exit(2);
}

// PELLORY_GARDEN_SCENE=NAME shows that scene wherever a scene shows, offered or
// not: for measuring what the scenes the menu does not offer cost.
ApplicationOptions sceneOverride(ProgramParts& parts, const Environment& env) {
  ApplicationOptions options;
  const std::string name = env.get("PELLORY_GARDEN_SCENE").value_or("");
  if (name.empty()) return options;
  const auto forced = modes::fromRawValue(name);
  if (!forced || !sceneExists(*forced)) {
    log("desktop: PELLORY_GARDEN_SCENE=\"" + name + "\" names no scene of this build; ignored");
    return options;
  }
  log("desktop: every screen shows the " + name + " scene (PELLORY_GARDEN_SCENE)");
  options.sceneFactory = [&parts, forced = *forced](Mode mode, Display& display,
                                                    std::function<bool()> active) {
    return sceneFor(mode == Mode::off ? mode : forced, display, parts, std::move(active));
  };
  return options;
}

// The window system, with the Wayland connection when that is it.
WindowSystemChoice choose(std::unique_ptr<WaylandConnection>& wayland, const Environment& env) {
  WindowSystemInputs in;
  in.backend = env.get("PELLORY_GARDEN_BACKEND").value_or("");
  // A compositor that starts us hands the connection over as WAYLAND_SOCKET.
  in.waylandDisplay = env.has("WAYLAND_DISPLAY") || env.has("WAYLAND_SOCKET");
  in.x11Display = env.has("DISPLAY");
  // The connection the backend will use, with what it must offer.
  auto connectOffering = [&](bool layers) -> std::optional<std::string> {
    std::string why;
    wayland = WaylandConnection::connect(nullptr, why, env.get("WAYLAND_DISPLAY").value_or(""));
    if (!wayland) return why;
    if (layers ? !wayland->layerShell() : !wayland->windowManager()) {
      wayland.reset();
      return std::string(layers
                             ? "the Wayland compositor offers no layer-shell (zwlr_layer_shell_v1)"
                             : "the Wayland compositor offers no xdg-shell (xdg_wm_base)");
    }
    return std::nullopt;
  };
  in.waylandProblem = [&] { return connectOffering(true); };
  in.toplevelProblem = [&] { return connectOffering(false); };
  const std::string current = ":" + env.get("XDG_CURRENT_DESKTOP").value_or("") + ":";
  in.plasmaSession = current.find(":KDE:") != std::string::npos;
  in.plasmaProblem = [&env]() -> std::optional<std::string> {
    std::string why;
    if (plasma::socketPath(env.raw("XDG_RUNTIME_DIR"), why).empty()) return why;
    why = plasma::PlasmaBackend::problem();
    if (!why.empty()) return why;
    return std::nullopt;
  };
  WindowSystemChoice choice = chooseWindowSystem(in);
  if (choice.system != WindowSystem::wayland && choice.system != WindowSystem::gnomeShell)
    wayland.reset();
  return choice;
}

// Before the application object is made: a bus connection of its own for the one
// call, with an application object of its own, both gone before the real one.
bool handedOverToShellExtension() {
  static int argc = 1;
  static char name[] = "pellory-garden";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const QString connectionName = QStringLiteral("pellory-garden-handover");
  bool done = false;
  {
    const QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    done = handOverToShellExtension(bus);
  }
  QDBusConnection::disconnectFromBus(connectionName);
  return done;
}

}  // namespace

int runQtDesktop(int argc, char** argv, const Environment& env) {
  const std::filesystem::path settingsFile = Defaults::standardPath(env);
  auto instance = std::make_unique<SingleInstance>(
      SingleInstance::standardPath(env), ::getuid(),
      SingleInstance::socketName(::getuid(), settingsFile.parent_path()));
  if (instance->acquired() && shellExtensionMayShow(env)) {
    // Let go first: the copy the extension starts takes the lock.
    instance.reset();
    if (handedOverToShellExtension()) return 0;
    instance = std::make_unique<SingleInstance>(
        SingleInstance::standardPath(env), ::getuid(),
        SingleInstance::socketName(::getuid(), settingsFile.parent_path()));
  }
  if (!instance->acquired()) {
    // Launching again is how a desktop without a tray reaches the menu.
    std::string why;
    if (showRunningMenu(why)) {
      std::printf("%s\n", L("Pellory Garden はすでに起動しています。メニューを開きました。",
                            "Pellory Garden is already running; its menu is open now."));
      return 0;
    }
    log("desktop: cannot open the running program's menu: " + why);
    std::printf("%s\n",
                L("Pellory Garden はすでに起動しています。", "Pellory Garden is already running."));
    return 0;
  }

  std::unique_ptr<WaylandConnection> wayland;
  const WindowSystemChoice choice = choose(wayland, env);
  log("desktop: " + choice.why);
  if (choice.system == WindowSystem::none) {
    std::printf("pellory-garden: %s%s\n", choice.why.c_str(),
                choice.refused ? "" : "; rendering a preview of each scene instead");
    return choice.refused ? 1 : kNoWindowSystem;
  }
  const bool onWayland = choice.system == WindowSystem::wayland;
  const bool onGnomeShell = choice.system == WindowSystem::gnomeShell;
  // Plasma's frames are drawn offscreen: the session's own window system serves
  // only the menu, prompts and tray.
  const bool onPlasma = choice.system == WindowSystem::plasma;
  const bool qtOnWayland = onWayland || onGnomeShell || (onPlasma && env.has("WAYLAND_DISPLAY"));
  // Qt's menu, prompts and tray on the same window system as the wallpaper.
  if (!env.has("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", qtOnWayland ? "wayland" : "xcb", 1);
  std::optional<DisplayHold> x11Hold;
  if (!qtOnWayland) {
    x11Hold.emplace();
    if (!x11Hold->connected()) {
      log("desktop: cannot reach the X11 display \"" + env.get("DISPLAY").value_or("") +
          "\"; exiting");
      return kDisplayUnreachable;
    }
  }

  // Before any thread starts: a software driver reads it when the render thread
  // makes the context, and keeps half the CPUs for the user's own work. The CPUs
  // this process may use, not the machine's: pinned or in a container it gets few.
  const std::string softwareThreads =
      limitSoftwareRasteriserThreads(unsigned(usableCpus()), env.get("LP_NUM_THREADS"));

  displayReached = qtOnWayland
                       ? "the Wayland display \"" + env.get("WAYLAND_DISPLAY").value_or("") + "\""
                       : "the X11 display \"" + env.get("DISPLAY").value_or("") + "\"";
  qtBeforeUs = qInstallMessageHandler(exitWhenQtCannotStart);
  QApplication app(argc, argv);
  qInstallMessageHandler(qtBeforeUs);
  x11Hold.reset();
  QApplication::setApplicationName(QStringLiteral("pellory-garden"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pellory Garden"));
  QApplication::setQuitOnLastWindowClosed(false);

  // Read before the backend: Plasma's keeps what it replaced there.
  if (settingsFile.empty())
    log("defaults: no home folder (HOME unset and none in the password database); settings last "
        "only for this session");
  Defaults settings(settingsFile);
  // The backend of the window system chosen; the shell below is the same for all.
  std::unique_ptr<DesktopBackend> backend;
  // What the shell says hides a screen, on the gnome-shell backend.
  ShellReports* shellReports = nullptr;
  if (onGnomeShell) {
    auto gnome = std::make_unique<GnomeShellDesktop>(*wayland);
    shellReports = gnome.get();
    backend = std::move(gnome);
  } else if (onPlasma) {
    std::string why;
    backend = std::make_unique<plasma::PlasmaBackend>(
        settings, plasma::socketPath(env.raw("XDG_RUNTIME_DIR"), why));
  } else if (onWayland) {
    const WallpaperLayerChoice layer = chooseWallpaperLayer(
        env.get("PELLORY_GARDEN_LAYER").value_or(""), env.get("XDG_CURRENT_DESKTOP").value_or(""));
    log("wayland: the wallpaper goes on " + layer.why);
    backend = std::make_unique<WaylandDesktop>(*wayland, layer.layer);
  } else {
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display()) {
      log("desktop: Qt runs without X11 (platform \"" + QApplication::platformName().toStdString() +
          "\"); the wallpaper needs it");
      return 1;
    }
    X11Desktop::Options x11Options;
    x11Options.managedWindows = !env.get("WAYLAND_DISPLAY").value_or("").empty();
    if (x11Options.managedWindows)
      log("desktop: X11 through a Wayland compositor's Xwayland: its window manager keeps the "
          "wallpaper at the bottom");
    backend = std::make_unique<X11Desktop>(std::move(x11Options));
  }

  // The program's owner: everything below is made here, in this order, and passed on.
  QtRunLoop loop;
  ProgramPartsOptions partsOptions;
  partsOptions.sign.dir = SignService::standardDir(env);
  partsOptions.sign.resources = env.resources({});
  ProgramParts parts(loop, settings, partsOptions);
  int code = 0;
  {
    QtDesktop::Options desktopOptions;
    desktopOptions.environment = env;
    desktopOptions.softwareThreads = softwareThreads;
    QtDesktop desktop(loop, std::move(backend), std::move(desktopOptions));
    ApplicationOptions applicationOptions = sceneOverride(parts, env);
    applicationOptions.loginEntry = LoginItem::standardEntryPath(env);
    auto application = std::make_unique<Application>(desktop, parts, std::move(applicationOptions));
    auto control =
        std::make_unique<ControlService>(*application, [&desktop] { desktop.tray().popUp(); });
    // The shell's object is there before the name: the extension reports as soon as
    // the name appears.
    std::unique_ptr<ShellService> shell;
    if (shellReports) {
      shell = std::make_unique<ShellService>(*shellReports);
      shell->registerOn(QDBusConnection::sessionBus());
    }
    control->registerOn(QDBusConnection::sessionBus());
    // The extension's menu in the top bar stands in for the tray.
    NoTrayNotice notice(
        QDBusConnection::sessionBus(), settings,
        [onGnomeShell] { return onGnomeShell || QSystemTrayIcon::isSystemTrayAvailable(); },
        NoTrayNotice::hintFor(env));
    QTimer::singleShot(0, &app, [&] { application->didFinishLaunching(); });
    code = QApplication::exec();
    control.reset();
    shell.reset();
    application.reset();  // before the desktop it talks to
  }
  return code;
}

}  // namespace pg
