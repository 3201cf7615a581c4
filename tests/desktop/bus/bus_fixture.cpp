#include "bus_fixture.h"

#include <QDBusConnectionInterface>

namespace pg::testing {

QCoreApplication& coreApp() {
  static int argc = 1;
  static char name[] = "test_desktop_bus";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

void BusTest::SetUp() {
  coreApp();
  ASSERT_TRUE(haveProgram("dbus-daemon")) << "dbus-daemon is needed (package dbus)";
  system = std::make_unique<PrivateBus>();
  session = std::make_unique<PrivateBus>();
  ASSERT_TRUE(system->ok() && session->ok()) << "private dbus-daemon did not start";
  // A name per test: Qt keeps named connections for the life of the process.
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  systemConnection = system->connect("system-" + test);
  sessionConnection = session->connect("session-" + test);
  ASSERT_TRUE(systemConnection.isConnected());
  ASSERT_TRUE(sessionConnection.isConnected());
}

void BusTest::call(const QString& service, const QString& path, const QString& interface,
                   const QString& method, const QVariantList& args, bool onSystem) {
  QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
  m.setArguments(args);
  QDBusMessage reply = (onSystem ? systemConnection : sessionConnection).call(m);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
      << method.toStdString() << ": " << reply.errorMessage().toStdString();
}

void BusTest::settle() {
  // A round trip through each bus daemon: whatever was sent before it has arrived
  // once it returns, and is delivered to the slots by the event loop.
  for (QDBusConnection* c : {&systemConnection, &sessionConnection})
    c->interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace pg::testing
