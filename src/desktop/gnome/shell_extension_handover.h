#pragma once
#include <QDBusConnection>

namespace pg {

class Environment;

// A GNOME session on Wayland (XDG_CURRENT_DESKTOP names GNOME, WAYLAND_DISPLAY is
// set) where nobody chose a backend: there our shell extension, when it runs, shows
// the wallpaper, and the program is its to start.
bool shellExtensionMayShow(const Environment& env);

// Asks our shell extension on `bus` to start the program (Launch) when it runs
// there. True once it has (one log line says so): this copy has nothing left to do.
// False when there is no extension or the call failed (logged); the program goes on
// as it would without one.
bool handOverToShellExtension(const QDBusConnection& bus);

}  // namespace pg
