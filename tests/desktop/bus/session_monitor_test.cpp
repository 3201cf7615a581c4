/*
 * Drives a SessionMonitor with real D-Bus traffic from mocked logind and screensaver services on
 * two private buses, and checks which combinations it reports as screens awake and session active.
 * A test starts the mocks, builds the monitor on the fixture's two connections, then has a mock
 * change state through a helper and waits for the monitor to follow. The mocks have to be up
 * before the monitor is built where a test checks its starting state. Other cases leave services
 * or whole buses out and check the fallback state and the log lines.
 */
#include "desktop/session_monitor.h"

#include <QDBusObjectPath>
#include <cstdlib>
#include <functional>

#include "bus_fixture.h"
#include "testing/temp_dir.h"

namespace pg::testing {
namespace {

const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString kGnome = QStringLiteral("org.gnome.ScreenSaver");
const QString kGnomePath = QStringLiteral("/org/gnome/ScreenSaver");
const QString kFreedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kFreedesktopPath = QStringLiteral("/org/freedesktop/ScreenSaver");

class SessionMonitorTest : public BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    if (HasFatalFailure()) return;
  }

  // logind with our session c1, both screensavers.
  void startAll(bool freedesktopActive = false) {
    logind = DBusMock::fromTemplate(*system, "org.freedesktop.login1", "logind", true);
    // A failed ASSERT returns only from this helper, so callers check HasFatalFailure() before
    // they build a monitor.
    ASSERT_TRUE(logind->ok());
    // The id c1 has to match kSessionPath and the id the tests give the monitor; the last argument
    // makes the session start active.
    call(kLogin, kLoginPath, kMock, QStringLiteral("AddSession"),
         {QStringLiteral("c1"), QStringLiteral("seat0"), uint(1000), QStringLiteral("someone"),
          true});
    gnome = DBusMock::fromTemplate(*session, "org.gnome.ScreenSaver", "gnome_screensaver", false);
    ASSERT_TRUE(gnome->ok());
    freedesktop = std::make_unique<DBusMock>(
        *session, "org.freedesktop.ScreenSaver",
        std::vector<std::string>{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                 "org.freedesktop.ScreenSaver"},
        false);
    ASSERT_TRUE(freedesktop->ok());
    // The reply is fixed here: the ActiveChanged signals sent later by freedesktopActive() do not
    // alter what GetActive returns.
    call(kFreedesktop, kFreedesktopPath, kMock, QStringLiteral("AddMethod"),
         {QString(), QStringLiteral("GetActive"), QString(), QStringLiteral("b"),
          freedesktopActive ? QStringLiteral("ret = True") : QStringLiteral("ret = False")},
         false);
  }

  void prepareForSleep(bool v) {
    call(kLogin, kLoginPath, kMock, QStringLiteral("EmitSignal"),
         {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
          QStringLiteral("b"), QVariantList{v}});
  }
  void gnomeActive(bool v) {
    // Calls the screensaver's own interface on the session bus, not the Mock interface the other
    // helpers use.
    call(kGnome, kGnomePath, kGnome, QStringLiteral("SetActive"), {v}, false);
  }
  void freedesktopActive(bool v) {
    call(kFreedesktop, kFreedesktopPath, kMock, QStringLiteral("EmitSignal"),
         {kFreedesktop, QStringLiteral("ActiveChanged"), QStringLiteral("b"), QVariantList{v}},
         false);
  }
  void sessionProperty(const char* name, bool v) {
    // UpdateProperties also emits PropertiesChanged, which is how a running monitor can learn of
    // the new value.
    call(kLogin, kSessionPath, kMock, QStringLiteral("UpdateProperties"),
         {QStringLiteral("org.freedesktop.login1.Session"),
          QVariantMap{{QString::fromLatin1(name), v}}});
  }

  // Destroyed before the buses they run on, since those belong to the base class.
  std::unique_ptr<DBusMock> logind, gnome, freedesktop;
};

TEST_F(SessionMonitorTest, FollowsSleepScreensaversAndSession) {
  startAll();
  if (HasFatalFailure()) return;
  SessionMonitor monitor(systemConnection, sessionConnection, "c1");
  int screenChanges = 0, sessionChanges = 0;
  monitor.screensChanged = [&] { ++screenChanges; };
  monitor.sessionChanged = [&] { ++sessionChanges; };
  EXPECT_TRUE(monitor.screensAwake());
  EXPECT_TRUE(monitor.sessionActive());

  struct Step {
    const char* what;
    std::function<void()> act;
    bool screens;
    bool session;
  };
  // Each step starts from the state the one before it left, so the order matters.
  const std::vector<Step> steps = {
      {"going to sleep", [&] { prepareForSleep(true); }, false, true},
      {"waking", [&] { prepareForSleep(false); }, true, true},
      {"gnome screensaver on", [&] { gnomeActive(true); }, false, true},
      {"second screensaver on too", [&] { freedesktopActive(true); }, false, true},
      {"gnome off, the other still on", [&] { gnomeActive(false); }, false, true},
      {"both off", [&] { freedesktopActive(false); }, true, true},
      {"session switched away", [&] { sessionProperty("Active", false); }, true, false},
      {"and locked", [&] { sessionProperty("LockedHint", true); }, true, false},
      {"back in front, still locked", [&] { sessionProperty("Active", true); }, true, false},
      {"unlocked", [&] { sessionProperty("LockedHint", false); }, true, true},
      {"asleep and away at once",
       [&] {
         // Both changes go out before a single settle(), so neither may hide the other.
         prepareForSleep(true);
         sessionProperty("Active", false);
       },
       false, false},
      {"both back",
       [&] {
         sessionProperty("Active", true);
         prepareForSleep(false);
       },
       true, true},
  };
  for (const Step& s : steps) {
    s.act();
    // Some steps expect no change, such as the second screensaver; without settling first, the
    // wait would pass on the old state before the signal arrived.
    settle();
    ASSERT_TRUE(waitUntil([&] {
      return monitor.screensAwake() == s.screens && monitor.sessionActive() == s.session;
    })) << s.what;
  }
  // Only real transitions count: sleep, wake, first screensaver on, last one off, then asleep and
  // back make 6. The session's are away, unlocked, away and back, so locking while away adds none.
  EXPECT_EQ(screenChanges, 6);
  EXPECT_EQ(sessionChanges, 4);
}

TEST_F(SessionMonitorTest, StartsAsleepUnderAnActiveScreensaver) {
  startAll(/*freedesktopActive=*/true);
  if (HasFatalFailure()) return;
  SessionMonitor monitor(systemConnection, sessionConnection, "c1");
  // Checked without waiting: the state must already be right when the constructor returns.
  EXPECT_FALSE(monitor.screensAwake());
  EXPECT_TRUE(monitor.sessionActive());
}

TEST_F(SessionMonitorTest, ScreensaverLeavingTheBusCountsAsOff) {
  startAll();
  if (HasFatalFailure()) return;
  SessionMonitor monitor(systemConnection, sessionConnection, "c1");
  gnomeActive(true);
  // Without this wait the final check could pass before the screensaver was ever seen as on.
  ASSERT_TRUE(waitUntil([&] { return !monitor.screensAwake(); }));
  gnome->stop();
  EXPECT_TRUE(waitUntil([&] { return monitor.screensAwake(); }));
}

TEST_F(SessionMonitorTest, MissingServicesLeaveItAwake) {
  // logind without our session; no screensaver at all.
  logind = DBusMock::fromTemplate(*system, "org.freedesktop.login1", "logind", true);
  ASSERT_TRUE(logind->ok());
  // Has to exist before the monitor, whose constructor writes the expected lines.
  LogCapture logs;
  SessionMonitor monitor(systemConnection, sessionConnection, "");
  EXPECT_TRUE(monitor.awake());
  EXPECT_TRUE(logs.contains("no login session found"));
  EXPECT_TRUE(logs.contains("org.gnome.ScreenSaver not available"));
  EXPECT_TRUE(logs.contains("org.freedesktop.ScreenSaver not available"));
  // One line for each missing service and no more.
  EXPECT_EQ(logs.lines().size(), 3u);
  // Sleep is still followed without a session.
  prepareForSleep(true);
  EXPECT_TRUE(waitUntil([&] { return !monitor.screensAwake(); }));
}

TEST_F(SessionMonitorTest, NoBusesAtAll) {
  LogCapture logs;
  // No connection was ever opened under these names, so both objects are disconnected.
  SessionMonitor monitor(QDBusConnection(QStringLiteral("never-system")),
                         QDBusConnection(QStringLiteral("never-session")));
  EXPECT_TRUE(monitor.awake());
  EXPECT_TRUE(logs.contains("no system bus"));
  EXPECT_TRUE(logs.contains("no session bus"));
  // A missing bus is reported once, without further lines for the services that would be on it.
  EXPECT_EQ(logs.lines().size(), 2u);
}

}  // namespace
}  // namespace pg::testing
