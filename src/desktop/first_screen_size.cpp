/*
 * Tries Wayland, then X, with a bare connection, and only when one answers starts a short-lived Qt
 * application to read the primary screen's size. It must run while no other Qt application object
 * exists, since Qt allows one at a time.
 */
#include "desktop/first_screen_size.h"

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "platform/environment/environment.h"

namespace pg {
namespace {

// Qt ends the process when its platform cannot connect, so each is tried first.
const char* reachablePlatform(const Environment& env) {
  if (env.has("WAYLAND_DISPLAY")) {
    if (wl_display* d = wl_display_connect(nullptr)) {
      wl_display_disconnect(d);
      return "wayland";
    }
  }
  if (env.has("DISPLAY")) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const bool ok = c && !xcb_connection_has_error(c);
    // xcb_connect returns an object even on failure, and that too has to be released.
    if (c) xcb_disconnect(c);
    if (ok) return "xcb";
  }
  return nullptr;
}

}  // namespace

std::optional<std::pair<double, double>> firstScreenSize(int argc, char** argv,
                                                         const Environment& env) {
  const char* platform = reachablePlatform(env);
  if (platform == nullptr) return std::nullopt;
  // Set before the application is built, which reads it then; a value already there is
  // overwritten.
  setenv("QT_QPA_PLATFORM", platform, 1);
  QGuiApplication app(argc, argv);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr || screen->geometry().isEmpty()) return std::nullopt;
  return std::pair(double(screen->geometry().width()), double(screen->geometry().height()));
}

}  // namespace pg
