/*
 * Carries out one command against the running program over the session bus and turns the D-Bus
 * answer into text and an exit status. runControlCommand parses first, then connects, checks that
 * the program owns its name, makes one blocking call, and maps errors before printing a result.
 * showRunningMenu uses the same connection and call helpers but waits for the name first. Both
 * create the application object before the SessionBus, so that the bus, destroyed in reverse
 * order, goes first.
 */
#include "desktop/control_client.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/app_info.h"
#include "app/control_command.h"
#include "app/control_format.h"
#include "app/frame_budget_setting.h"
#include "desktop/control_service.h"
#include "platform/thread/usable_cpus.h"

namespace pg {
namespace {

// Choosing a mode builds its scenes (shaders compile) before the answer comes.
constexpr int kCallTimeoutMs = 60000;

// The command line's stderr is its answer: one line saying why, nothing of Qt's own
// chatter (it warns about meta types it tears down as the process ends).
void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Qt's bus connections want an application object; a command line has none yet.
std::unique_ptr<QCoreApplication> ensureApplication() {
  // Null means an application already exists and keeps its own message handler; the caller then
  // owns nothing.
  if (QCoreApplication::instance()) return nullptr;
  qInstallMessageHandler(quietQt);
  // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "pellory-garden";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

// A connection of our own, closed before the application object goes: a shared
// one would outlive it and still be handling messages while the process ends.
class SessionBus {
 public:
  SessionBus() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName)) {}
  // This only drops the name; the connection itself closes when the last QDBusConnection on it
  // goes, here the member bus, right after this body.
  ~SessionBus() { QDBusConnection::disconnectFromBus(kName); }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  QDBusConnection bus;

 private:
  static inline const QString kName = QStringLiteral("pellory-garden-control");
};

// Sends one method call, with appId serving as both service and interface name, and blocks without
// running an event loop. A failure or time-out comes back as an ErrorMessage, so callers look at
// the reply's type.
QDBusMessage call(QDBusConnection& bus, const char* method, const QVariantList& args = {}) {
  QDBusMessage m = QDBusMessage::createMethodCall(
      QString::fromLatin1(AppInfo::appId), QString::fromLatin1(AppInfo::kAppObjectPath),
      QString::fromLatin1(AppInfo::appId), QString::fromLatin1(method));
  m.setArguments(args);
  return bus.call(m, QDBus::Block, kCallTimeoutMs);
}

// A failed query counts as not running: value() of an invalid reply is a default-constructed bool,
// false.
bool isRunning(QDBusConnection& bus) {
  return bus.interface() &&
         bus.interface()->isServiceRegistered(QString::fromLatin1(AppInfo::appId)).value();
}

// Waits up to `ms` for the program to take its name.
bool waitForService(QDBusConnection& bus, int ms) {
  if (isRunning(bus)) return true;
  QDBusServiceWatcher watcher(QString::fromLatin1(AppInfo::appId), bus,
                              QDBusServiceWatcher::WatchForRegistration);
  QEventLoop loop;
  QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // Asked again now that the watcher listens: the name may have been taken after the first check,
  // and then no signal would come to end the wait early.
  if (!isRunning(bus)) loop.exec();
  // The loop ends on the signal and on the time-out alike, so the bus decides the result.
  return isRunning(bus);
}

int fail(int status, const std::string& why) {
  std::fprintf(stderr, "pellory-garden: %s\n", why.c_str());
  return status;
}

std::string notRunning() {
  return "Pellory Garden is not running (start it with 'pellory-garden')";
}

}  // namespace

int runControlCommand(const std::vector<std::string>& args) {
  // Parsed before the bus is touched, so bad usage gives status 2 even with no session.
  const auto parsed = parseControlCommand(args);
  if (const auto* why = std::get_if<std::string>(&parsed)) return fail(2, *why);
  const ControlRequest& request = std::get<ControlRequest>(parsed);

  const auto app = ensureApplication();
  SessionBus session;
  QDBusConnection& bus = session.bus;
  if (!bus.isConnected())
    return fail(1, "no session bus (" + bus.lastError().message().toStdString() + ")");
  if (!isRunning(bus)) return fail(1, notRunning());

  QDBusMessage reply;
  switch (request.call) {
    case ControlCall::chooseMode:
      reply = request.screen.empty()
                  ? call(bus, "ChooseMode", {QString::fromStdString(request.argument)})
                  : call(bus, "ChooseScreenMode",
                         {QString::fromStdString(request.screen),
                          QString::fromStdString(request.argument)});
      break;
    case ControlCall::activate:
      reply =
          call(bus, "Activate",
               {QString::fromStdString(request.action), QString::fromStdString(request.argument)});
      break;
    case ControlCall::state:
      reply = call(bus, "GetState");
      break;
    case ControlCall::menu:
      reply = call(bus, "GetMenu");
      break;
    case ControlCall::showMenu:
      reply = call(bus, "ShowMenu");
      break;
    // With no argument this reads the state, and the budget is picked out of it below; with one it
    // sets the budget and prints nothing.
    case ControlCall::frameBudget:
      reply = request.argument.empty()
                  ? call(bus, "GetState")
                  : call(bus, "SetFrameBudget",
                         {QVariant(*frame_budget::parse(request.argument, usableCpus()))});
      break;
  }
  // The order matters: a quit whose program has left the bus counts as done before the error name
  // is compared. Only kInvalidArgument gives status 2; the other errors give 1.
  if (reply.type() == QDBusMessage::ErrorMessage) {
    const QString name = reply.errorName();
    // Gone while answering: for quit that is the answer.
    if (request.action == "quit" && !isRunning(bus)) return 0;
    if (name == QLatin1String(ControlService::kInvalidArgument))
      return fail(2, reply.errorMessage().toStdString());
    if (name == QLatin1String(ControlService::kRefused))
      return fail(1, "refused: " + reply.errorMessage().toStdString());
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
      return fail(1, notRunning());
    return fail(1, (name + QStringLiteral(": ") + reply.errorMessage()).toStdString());
  }
  if (reply.type() != QDBusMessage::ReplyMessage) return fail(1, "no answer from the program");

  if (request.call == ControlCall::frameBudget && request.argument.empty()) {
    const nlohmann::json j =
        nlohmann::json::parse(reply.arguments().value(0).toString().toStdString(), nullptr, false);
    // is_object() comes first because value() throws on anything else, including the discarded
    // value a failed parse gives.
    if (!j.is_object() || !j.value("frameBudget", nlohmann::json()).is_number_integer())
      return fail(1, "the program did not say its budget");
    std::puts(frame_budget::describe(j["frameBudget"].get<int>()).c_str());
  }
  if (request.call == ControlCall::state || request.call == ControlCall::menu) {
    const QString text = reply.arguments().value(0).toString();
    const nlohmann::json j = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (j.is_discarded()) return fail(1, "the program answered something that is not JSON");
    const std::string out = request.json                         ? j.dump(2) + "\n"
                            : request.call == ControlCall::state ? formatState(j)
                                                                 : formatMenu(j);
    std::fputs(out.c_str(), stdout);
  }
  return 0;
}

// Sets why on each path that returns false and leaves it alone on success.
bool showRunningMenu(std::string& why) {
  const auto app = ensureApplication();
  SessionBus session;
  QDBusConnection& bus = session.bus;
  if (!bus.isConnected()) {
    why = "no session bus";
    return false;
  }
  // It may hold the lock but still be starting.
  if (!waitForService(bus, 5000)) {
    why = std::string("nothing owns ") + AppInfo::appId + " on the session bus";
    return false;
  }
  const QDBusMessage reply = call(bus, "ShowMenu");
  if (reply.type() != QDBusMessage::ReplyMessage) {
    why = (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString();
    return false;
  }
  return true;
}

}  // namespace pg
