/*
 * Carries calls from the session bus to MenuControl and brings the answers back. The slots that
 * change something convert their arguments to standard strings and pass the ControlResult to
 * reply(), which turns a failure into a D-Bus error, while the getters return JSON text. State
 * changes travel the other way, from the stateChanged callback out as a signal. None of this is
 * reachable from the bus until registerOn() has succeeded, and the destructor undoes that
 * registration.
 */
#include "desktop/control_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "app/app_info.h"
#include "platform/log/log.h"

namespace pg {
namespace {

// Every status other than refused becomes the invalid-argument name, so this is meant only for a
// result that is not ok.
QString errorName(const ControlResult& result) {
  return QString::fromLatin1(result.status == ControlResult::Status::refused
                                 ? ControlService::kRefused
                                 : ControlService::kInvalidArgument);
}

}  // namespace

ControlService::ControlService(Application& app, std::function<void()> showMenu)
    : control_(app), showMenu_(std::move(showMenu)) {
  control_.stateChanged = [this](const nlohmann::json& state) {
    Q_EMIT StateChanged(QString::fromStdString(state.dump()));
  };
}

ControlService::~ControlService() {
  // The callback captures this, so it is dropped before the teardown begins.
  control_.stateChanged = nullptr;
  if (!registered_) return;
  bus_.unregisterObject(QString::fromLatin1(AppInfo::kAppObjectPath));
  bus_.unregisterService(QString::fromLatin1(AppInfo::appId));
}

bool ControlService::registerOn(QDBusConnection bus) {
  if (!bus.isConnected()) {
    log("control: no session bus (" + bus.lastError().message().toStdString() +
        "); the program cannot be controlled from the command line");
    return false;
  }
  bus_ = bus;
  const QString path = QString::fromLatin1(AppInfo::kAppObjectPath);
  // The object is exported before the name is taken, so a caller who finds the name also finds an
  // object that answers.
  if (!bus_.registerObject(
          path, this,
          QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
    log("control: cannot export " + path.toStdString() + " on the session bus");
    return false;
  }
  if (!bus_.registerService(QString::fromLatin1(AppInfo::appId))) {
    log(std::string("control: cannot take the bus name ") + AppInfo::appId + " (" +
        bus_.lastError().message().toStdString() + ")");
    // The destructor cleans up only after a complete registration, so a half-done one is rolled
    // back here.
    bus_.unregisterObject(path);
    return false;
  }
  registered_ = true;
  return true;
}

void ControlService::reply(const ControlResult& result, const QString& what) {
  if (result.ok()) return;
  log("control: " + what.left(60).toStdString() + " refused: " + result.message);
  // Outside a D-Bus call there is no message to answer, and the log line is the only trace.
  if (!calledFromDBus()) return;
  sendErrorReply(errorName(result), QString::fromStdString(result.message));
}

void ControlService::ChooseMode(const QString& mode) {
  reply(control_.chooseMode(mode.toStdString()), QStringLiteral("mode ") + mode);
}

void ControlService::ChooseScreenMode(const QString& screen, const QString& mode) {
  reply(control_.chooseScreenMode(screen.toStdString(), mode.toStdString()),
        QStringLiteral("mode ") + mode + QStringLiteral(" --screen ") + screen);
}

void ControlService::Activate(const QString& action, const QString& argument) {
  if (action == QLatin1String("quit") && calledFromDBus()) {
    // The answer must leave before the program does.
    setDelayedReply(true);
    // The reply is built and sent by hand because a delayed reply stops Qt from answering when the
    // slot returns.
    const QDBusMessage answer = message().createReply();
    const ControlResult result = control_.activate("quit", argument.toStdString());
    connection().send(result.ok() ? answer
                                  : message().createErrorReply(
                                        errorName(result), QString::fromStdString(result.message)));
    return;
  }
  reply(control_.activate(action.toStdString(), argument.toStdString()), action);
}

QString ControlService::GetState() {
  return QString::fromStdString(control_.state().dump());
}

QString ControlService::GetMenu() {
  return QString::fromStdString(control_.menu().dump());
}

void ControlService::ShowMenu() {
  if (showMenu_) showMenu_();
}

// The number is passed on as decimal text, 50 as "50", with no range check here.
void ControlService::SetFrameBudget(int percent) {
  reply(control_.setFrameBudget(std::to_string(percent)),
        QStringLiteral("frame budget ") + QString::number(percent));
}

}  // namespace pg
