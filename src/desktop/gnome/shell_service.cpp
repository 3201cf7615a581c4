/*
 * Takes screen reports from the session bus and passes them to ShellReports once the caller has
 * proved to be the shell. A refusal, whether of the caller or of the report's content, goes both
 * to the log and back to the caller as a D-Bus error.
 */
#include "desktop/gnome/shell_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "desktop/control_service.h"
#include "desktop/gnome/shell_reports.h"
#include "platform/log/log.h"

namespace pg {

ShellService::ShellService(ShellReports& reports) : reports_(reports) {}

ShellService::~ShellService() {
  // Until registerOn succeeds there is no exported object to take back.
  if (registered_) bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

bool ShellService::registerOn(QDBusConnection bus) {
  if (!bus.isConnected()) {
    log("gnome: no session bus; the shell cannot say what hides the screens");
    return false;
  }
  bus_ = bus;
  // Of the slots, only those marked Q_SCRIPTABLE become callable over the bus.
  if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this,
                           QDBusConnection::ExportScriptableSlots)) {
    log(std::string("gnome: cannot export ") + kObjectPath + " on the session bus");
    return false;
  }
  registered_ = true;
  return true;
}

bool ShellService::fromShell(QString& why) {
  const QString caller = message().service();
  // Asked at each call: the shell may have restarted since the last.
  const QDBusReply<QString> owner =
      connection().interface()->serviceOwner(QString::fromLatin1(kShellName));
  if (!owner.isValid()) {
    why = QStringLiteral("nobody owns %1 on this bus").arg(QLatin1String(kShellName));
    return false;
  }
  // Both sides are unique connection names such as ":1.42", which the bus assigns itself, so plain
  // equality tells whether the caller is the owner.
  if (owner.value() != caller) {
    why = QStringLiteral("%1 is not %2, which owns %3")
              .arg(caller, owner.value(), QLatin1String(kShellName));
    return false;
  }
  return true;
}

void ShellService::SetScreenHidden(const QString& connector, const QStringList& reasons) {
  // message() and connection(), which fromShell uses, mean something only while a D-Bus call is
  // being handled.
  if (!calledFromDBus()) return;
  QString why;
  if (!fromShell(why)) {
    log("gnome: a screen report refused: " + why.toStdString());
    sendErrorReply(QString::fromLatin1(ControlService::kRefused),
                   QStringLiteral("only the shell may say what hides a screen: ") + why);
    // Sending the error does not end the slot; without this return the refused report would still
    // be applied.
    return;
  }
  std::vector<std::string> names;
  for (const QString& r : reasons) names.push_back(r.toStdString());
  if (auto problem = reports_.setScreenHidden(connector.toStdString(), names)) {
    log("gnome: a screen report refused: " + *problem);
    sendErrorReply(QString::fromLatin1(ControlService::kInvalidArgument),
                   QString::fromStdString(*problem));
  }
}

}  // namespace pg
