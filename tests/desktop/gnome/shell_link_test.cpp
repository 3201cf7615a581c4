/*
 * Exercises the D-Bus link between the program and GNOME Shell on a private bus that is started
 * afresh for each fixture test. For screen reports, connections in this one process play program,
 * shell and stranger: a SetScreenHidden call goes to ShellService on the program's connection,
 * which refuses the sender or passes the arguments to HeardReports, whose answer becomes success
 * or an error. The hand-over tests call a mock extension instead and read back how often it was
 * launched. A last table needs no bus and checks which environments allow the hand-over.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <memory>

#include "desktop/gnome/screen_hidden_reasons.h"
#include "desktop/gnome/shell_extension_handover.h"
#include "desktop/gnome/shell_reports.h"
#include "desktop/gnome/shell_service.h"
#include "desktop/harness/session_harness.h"
#include "platform/environment/environment.h"

// The program's side of the shell link on a private session bus: the screen
// reports, taken only from whoever owns the shell's name, and the hand-over to the
// extension at the start.
namespace pg::testing {
namespace {

const QString kId = QStringLiteral("com.orravane.PelloryGarden");
const QString kShellInterface = QStringLiteral("com.orravane.PelloryGarden.Shell");
const QString kShellName = QStringLiteral("org.gnome.Shell");
const QString kRefused = QStringLiteral("com.orravane.PelloryGarden.Error.Refused");
const QString kInvalid = QStringLiteral("com.orravane.PelloryGarden.Error.InvalidArgument");

// Made once and never deleted, because Qt allows one application object per process.
// QCoreApplication goes on using argc and argv after construction, so they are static as well.
QCoreApplication& coreApp() {
  static int argc = 1;
  static char name[] = "test_desktop_gnome";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// The one screen Meta-0; reasons checked as the backend checks them.
class HeardReports : public ShellReports {
 public:
  // Returns nullopt for a report that was taken, otherwise the text of the refusal. Both checks
  // come before the append, so a refused report leaves heard as it was.
  std::optional<std::string> setScreenHidden(const std::string& connector,
                                             const std::vector<std::string>& reasons) override {
    std::string unknown;
    const auto parsed = parseScreenHiddenReasons(reasons, unknown);
    if (!parsed) return "no such reason " + unknown;
    if (connector != "Meta-0") return "no screen on " + connector;
    heard.emplace_back(connector, *parsed);
    return std::nullopt;
  }
  std::vector<std::pair<std::string, unsigned>> heard;
};

class BusTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    coreApp();
    ASSERT_TRUE(haveProgram("dbus-daemon")) << "dbus-daemon is needed (package dbus)";
    bus = std::make_unique<PrivateBus>();
    ASSERT_TRUE(bus->ok()) << "private dbus-daemon did not start";
    test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // A connection of its own, as another process would have.
  QDBusConnection connect(const std::string& who) {
    // The test's name is part of the connection's name, so two tests that both ask for "program"
    // do not pass the same one, as in "program-ARunningExtensionIsAskedToLaunch".
    QDBusConnection c = bus->connect(who + "-" + test);
    EXPECT_TRUE(c.isConnected());
    return c;
  }

  std::unique_ptr<PrivateBus> bus;
  std::string test;
};

class ShellReportsLink : public BusTestBase {
 protected:
  void SetUp() override {
    BusTestBase::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function; without this check the
    // lines below would go on without a working bus.
    if (HasFatalFailure()) return;
    program = connect("program");
    shell = connect("shell");
    stranger = connect("stranger");
    // The object is registered before the name is claimed, so whoever sees kId owned on the bus
    // can already reach the service behind it.
    service = std::make_unique<ShellService>(reports);
    ASSERT_TRUE(service->registerOn(program));
    ASSERT_TRUE(program.registerService(kId));
  }
  // Members are destroyed in reverse order, which would drop the three connection handles before
  // the service. Resetting it here lets it go while they are still held.
  void TearDown() override { service.reset(); }

  // SetScreenHidden from `from`; the error's name, empty when it was taken.
  QString send(QDBusConnection& from, const QString& connector, const QStringList& reasons) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(kId, QString::fromLatin1(ShellService::kObjectPath),
                                       kShellInterface, QStringLiteral("SetScreenHidden"));
    m << connector << reasons;
    // Sender and service share this thread, so a blocking call would keep the service from
    // answering. The call is left pending and waited for instead.
    QDBusPendingCall pending = from.asyncCall(m);
    EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }, 20));
    return pending.isError() ? pending.error().name() : QString();
  }

  HeardReports reports;
  std::unique_ptr<ShellService> service;
  // QDBusConnection has no default constructor; an empty name gives an unconnected placeholder
  // until SetUp assigns the real connection.
  QDBusConnection program{QString()}, shell{QString()}, stranger{QString()};
};

TEST_F(ShellReportsLink, OnlyTheShellsNameOwnerIsHeard) {
  const QStringList fullscreen{QStringLiteral("fullscreen")};
  // Nobody is the shell yet.
  EXPECT_EQ(send(shell, QStringLiteral("Meta-0"), fullscreen), kRefused);
  ASSERT_TRUE(shell.registerService(kShellName));
  EXPECT_EQ(send(shell, QStringLiteral("Meta-0"), fullscreen), QString());
  EXPECT_EQ(send(stranger, QStringLiteral("Meta-0"), {}), kRefused);
  // Even the program itself is not the shell.
  EXPECT_EQ(send(program, QStringLiteral("Meta-0"), {}), kRefused);
  // Of the four calls so far only the shell's second was taken, so a refusal has to happen before
  // the report reaches the reports object.
  ASSERT_EQ(reports.heard.size(), 1u);
  EXPECT_EQ(reports.heard[0], std::make_pair(std::string("Meta-0"), unsigned(kHiddenFullscreen)));

  // A shell that restarted is another process: the old one is not heard any more.
  ASSERT_TRUE(shell.unregisterService(kShellName));
  // Succeeds only because the shell gave the name up first: a plain registerService fails while
  // another connection owns the name.
  ASSERT_TRUE(stranger.registerService(kShellName));
  EXPECT_EQ(send(shell, QStringLiteral("Meta-0"), {}), kRefused);
  EXPECT_EQ(send(stranger, QStringLiteral("Meta-0"), {}), QString());
  ASSERT_EQ(reports.heard.size(), 2u);
  // An empty list is a valid report with mask 0: nothing hides the screen.
  EXPECT_EQ(reports.heard[1].second, 0u);
}

TEST_F(ShellReportsLink, UnknownScreensAndReasonsAreInvalid) {
  ASSERT_TRUE(shell.registerService(kShellName));
  struct Case {
    QString connector;
    QStringList reasons;
    QString error;
    unsigned heard;
  };
  // One unknown name refuses the whole report: "locked" is not kept when "asleep" follows it.
  const std::vector<Case> cases = {
      {QStringLiteral("Meta-0"),
       {QStringLiteral("covered"), QStringLiteral("overview")},
       {},
       kHiddenCovered | kHiddenOverview},
      {QStringLiteral("Meta-0"), {QStringLiteral("locked"), QStringLiteral("asleep")}, kInvalid, 0},
      {QStringLiteral("Meta-7"), {QStringLiteral("blanked")}, kInvalid, 0},
      {QStringLiteral("Meta-0"), {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connector.toStdString() + " " + c.reasons.join(',').toStdString());
    // Reports pile up over the whole table, so a case is judged by growth: the last one starts at
    // 1 and ends at 2.
    const size_t before = reports.heard.size();
    EXPECT_EQ(send(shell, c.connector, c.reasons), c.error);
    if (c.error.isEmpty()) {
      ASSERT_EQ(reports.heard.size(), before + 1);
      EXPECT_EQ(reports.heard.back().second, c.heard);
    } else {
      EXPECT_EQ(reports.heard.size(), before);
    }
  }
}

// The extension stood in for by python3-dbusmock, in a process of its own as the
// shell would be: the hand-over's call blocks.
class Handover : public BusTestBase {
 protected:
  // Starts the mock under the extension's name, then gives it a Launch method whose body is the
  // Python text in launchCode. Empty code makes Launch return normally; a raise in it reaches the
  // caller as a D-Bus error.
  void startExtension(const std::string& launchCode) {
    const std::string name = "com.orravane.PelloryGarden.ShellExtension";
    extension = std::make_unique<DBusMock>(
        *bus, name,
        std::vector<std::string>{name, "/com/orravane/PelloryGarden/ShellExtension", name}, false);
    ASSERT_TRUE(extension->ok());
    QDBusConnection c = connect("setup");
    QDBusMessage m = QDBusMessage::createMethodCall(
        QString::fromStdString(name), QStringLiteral("/com/orravane/PelloryGarden/ShellExtension"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"));
    // AddMethod takes interface, name, input signature, output signature and code. The empty
    // interface stands for the mock's main one, and the empty signatures mean no arguments and no
    // result.
    m << QString() << QStringLiteral("Launch") << QString() << QString()
      << QString::fromStdString(launchCode);
    const QDBusMessage reply = c.call(m);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  // Counts the entries in the mock's own log of Launch calls. A failed query gives -1, so it
  // cannot pass for zero launches.
  int launches() {
    QDBusConnection c = connect("count");
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("com.orravane.PelloryGarden.ShellExtension"),
        QStringLiteral("/com/orravane/PelloryGarden/ShellExtension"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
    m << QStringLiteral("Launch");
    const QDBusMessage reply = c.call(m);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().empty()) return -1;
    const QDBusArgument calls = reply.arguments()[0].value<QDBusArgument>();
    int n = 0;
    calls.beginArray();
    while (!calls.atEnd()) {
      QVariant call;
      // The value is not used, but reading it moves on to the next entry; without that atEnd would
      // not come true.
      calls >> call;
      ++n;
    }
    calls.endArray();
    return n;
  }

  // Belongs to the derived class, so it is destroyed before the bus it runs on, which is a base
  // member.
  std::unique_ptr<DBusMock> extension;
};

TEST_F(Handover, ARunningExtensionIsAskedToLaunch) {
  startExtension("");
  EXPECT_TRUE(handOverToShellExtension(connect("program")));
  EXPECT_EQ(launches(), 1);
}

TEST_F(Handover, WithoutTheExtensionOrWhenItFailsTheProgramGoesOn) {
  EXPECT_FALSE(handOverToShellExtension(connect("program")));
  startExtension("raise dbus.exceptions.DBusException('busy', name='org.example.Busy')");
  EXPECT_FALSE(handOverToShellExtension(connect("program-again")));
  // One recorded launch shows that the second refusal came from an extension that was asked and
  // failed; the first call found nobody to ask.
  EXPECT_EQ(launches(), 1);
}

TEST(HandoverSession, OnlyAGnomeWaylandSessionWithNoBackendChosen) {
  struct Case {
    Environment::Variables vars;
    bool expected;
  };
  // XDG_CURRENT_DESKTOP is a colon-separated list in which a whole entry must be GNOME:
  // "ubuntu:GNOME" passes, "GNOMEish" does not. WAYLAND_DISPLAY is needed too, and a chosen
  // backend rules the hand-over out, even "gnome-shell".
  const std::vector<Case> cases = {
      {{{"XDG_CURRENT_DESKTOP", "GNOME"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}, {"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"XDG_CURRENT_DESKTOP", "GNOME-Classic:GNOME"}, {"WAYLAND_DISPLAY", "w"}}, true},
      {{{"XDG_CURRENT_DESKTOP", "GNOME"}, {"DISPLAY", ":0"}}, false},
      {{{"XDG_CURRENT_DESKTOP", "KDE"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"XDG_CURRENT_DESKTOP", "GNOMEish"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"XDG_CURRENT_DESKTOP", "GNOME"},
        {"WAYLAND_DISPLAY", "wayland-0"},
        {"PELLORY_GARDEN_BACKEND", "gnome-shell"}},
       false},
      {{{"XDG_CURRENT_DESKTOP", "GNOME"},
        {"WAYLAND_DISPLAY", "wayland-0"},
        {"PELLORY_GARDEN_BACKEND", "x11"}},
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shellExtensionMayShow(Environment(c.vars)), c.expected)
        << ::testing::PrintToString(c.vars);
  }
}

}  // namespace
}  // namespace pg::testing
