/*
 * Brings up a private X desktop in its constructor: folders, X server, RandR monitors, buses, this
 * process's own Qt application, then the window manager. When the server, a monitor, a bus or the
 * window manager fails, the reason goes through fail() and the constructor returns, leaving later
 * parts unmade. environment() reads whatever exists at the time of the call, so enter() has to
 * come after the server and the buses.
 */
#include "desktop/harness/x_desktop_session.h"

#include <QApplication>
#include <cstdlib>

namespace pg::testing {

XDesktopSession::XDesktopSession(Options options) {
  makeHome(home_.path());
  if (!haveProgram("Xvfb")) {
    fail("Xvfb is not installed (package xvfb)");
    return;
  }
  x_ = std::make_unique<XSession>(options.width, options.height);
  if (!x_->ok()) {
    fail("Xvfb did not start");
    return;
  }
  for (size_t i = 0; i < options.monitors.size(); ++i)
    if (!x_->setMonitor(options.monitors[i], i == 0)) {
      fail("the RandR monitor " + options.monitors[i].name + " could not be set");
      return;
    }
  if (options.systemBus) system_ = std::make_unique<PrivateBus>();
  session_ = std::make_unique<PrivateBus>();
  // system_ stays null when no system bus was asked for, so it is tested before it is used.
  if (!session_->ok() || (system_ && !system_->ok())) {
    fail("dbus-daemon did not start");
    return;
  }
  enter(options);
  if (!options.windowManager.empty()) {
    if (!haveProgram(options.windowManager)) {
      fail(options.windowManager + " is not installed");
      return;
    }
    if (!x_->startWindowManager(options.windowManager)) {
      fail(options.windowManager + " did not start");
      return;
    }
  }
}

// Keeps the first reason only. If Qt is not on X11 and the window manager then fails too, error()
// still names Qt.
std::string XDesktopSession::fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return error_;
}

void XDesktopSession::makeHome(const std::filesystem::path& home) {
  for (const char* d : {"config/pellory-garden", "data", "cache", "runtime"})
    std::filesystem::create_directories(home / d);
  // Mode 0700: the XDG rules want a runtime folder that only its owner can enter.
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
}

std::map<std::string, std::string> XDesktopSession::environment(
    const std::filesystem::path& home) const {
  const std::filesystem::path h = home.empty() ? home_.path() : home;
  std::map<std::string, std::string> env{{"DISPLAY", x_ ? x_->display() : ""},
                                         {"QT_QPA_PLATFORM", "xcb"},
                                         {"HOME", h.string()},
                                         {"XDG_CONFIG_HOME", (h / "config").string()},
                                         {"XDG_DATA_HOME", (h / "data").string()},
                                         {"XDG_CACHE_HOME", (h / "cache").string()},
                                         {"XDG_RUNTIME_DIR", (h / "runtime").string()},
                                         {"LANGUAGE", "en"},
                                         {"LC_ALL", "C.UTF-8"}};
  // A bus that was not made gets no variable at all, rather than an empty address.
  if (session_) env["DBUS_SESSION_BUS_ADDRESS"] = session_->address();
  if (system_) env["DBUS_SYSTEM_BUS_ADDRESS"] = system_->address();
  return env;
}

void XDesktopSession::enter(const Options& options) {
  if (options.inProcess.empty()) {
    // Static because Qt keeps references to argc and argv for as long as the application object
    // lives.
    static int argc = 1;
    static char name[] = "desktop-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return;
  }
  std::map<std::string, std::string> env = environment();
  for (const auto& [name, value] : options.extraEnvironment) env[name] = value;
  // Has to precede the QApplication, which picks its platform plugin and display from these
  // variables while it is constructed.
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  // The test's own environment may carry it; the program would be started without.
  unsetenv("ORRAVANE_MAIN_ONLY");
  // Kept for the process, as the program's is: Qt ends with it.
  static int argc = 1;
  static std::string name = options.inProcess;
  static char* argv[] = {name.data(), nullptr};
  auto* app = new QApplication(argc, argv);
  app->setQuitOnLastWindowClosed(false);
  // The interface is null on a platform plugin other than xcb, which extraEnvironment could select
  // by overriding QT_QPA_PLATFORM.
  if (!app->nativeInterface<QNativeInterface::QX11Application>()) fail("Qt is not on X11");
}

}  // namespace pg::testing
