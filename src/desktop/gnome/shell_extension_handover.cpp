/*
 * Finds out whether a shell extension may be the one to show the wallpaper, and asks it to start
 * the program. The first function looks at the environment alone; the second needs the session bus
 * and blocks its caller until the extension answers or the timeout passes.
 */
#include "desktop/gnome/shell_extension_handover.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "platform/environment/environment.h"
#include "platform/log/log.h"

namespace pg {
namespace {
const QString kName = QStringLiteral("com.orravane.PelloryGarden.ShellExtension");
const QString kPath = QStringLiteral("/com/orravane/PelloryGarden/ShellExtension");
// Starting a process is all it does; a shell that takes longer is stuck.
constexpr int kLaunchTimeoutMs = 5000;
}  // namespace

bool shellExtensionMayShow(const Environment& env) {
  if (env.has("PELLORY_GARDEN_BACKEND") || !env.has("WAYLAND_DISPLAY")) return false;
  // The added colons make whole entries match: "ubuntu:GNOME" becomes ":ubuntu:GNOME:" and is
  // found, while "GNOME-Classic" alone is not.
  const std::string desktops = ":" + env.get("XDG_CURRENT_DESKTOP").value_or("") + ":";
  return desktops.find(":GNOME:") != std::string::npos;
}

bool handOverToShellExtension(const QDBusConnection& bus) {
  if (!bus.isConnected() || !bus.interface()) return false;
  // With no extension on the bus this returns before the call, so that ordinary case leaves no log
  // line.
  if (!bus.interface()->isServiceRegistered(kName).value()) return false;
  const QDBusMessage reply = QDBusConnection(bus).call(
      QDBusMessage::createMethodCall(kName, kPath, kName, QStringLiteral("Launch")), QDBus::Block,
      kLaunchTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    log("gnome: the shell extension did not take the wallpaper (" +
        (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString() +
        "); showing it as on any desktop");
    return false;
  }
  log("gnome: the shell extension shows the wallpaper; it has started the program");
  return true;
}

}  // namespace pg
