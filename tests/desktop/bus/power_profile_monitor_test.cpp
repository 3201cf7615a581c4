/*
 * Checks that PowerProfileMonitor reports power saving while the profiles daemon has the
 * power-saver profile active, and stops doing so when the profile changes or the daemon leaves the
 * bus. A mocked daemon on the private system bus plays the other side, and each profile set on it
 * has to come back through the monitor's changed callback.
 */
#include "desktop/power_profile_monitor.h"

#include "bus_fixture.h"

namespace pg::testing {
namespace {

const QString kProfiles = QStringLiteral("net.hadess.PowerProfiles");
const QString kProfilesPath = QStringLiteral("/net/hadess/PowerProfiles");

class PowerProfileMonitorTest : public BusTest {
 protected:
  void setProfile(const char* profile) {
    call(kProfiles, kProfilesPath, QStringLiteral("org.freedesktop.DBus.Mock"),
         QStringLiteral("UpdateProperties"),
         {kProfiles, QVariantMap{{QStringLiteral("ActiveProfile"), QString::fromUtf8(profile)}}});
  }
};

TEST_F(PowerProfileMonitorTest, FollowsThePowerSaverProfileAndItsDaemonLeaving) {
  auto daemon =
      DBusMock::fromTemplate(*system, "net.hadess.PowerProfiles", "power_profiles_daemon", true);
  ASSERT_TRUE(daemon->ok());
  PowerProfileMonitor profile(systemConnection);
  int changes = 0;
  profile.changed = [&] { ++changes; };
  EXPECT_FALSE(profile.powerSaver()) << "the daemon starts balanced";

  setProfile("power-saver");
  ASSERT_TRUE(waitUntil([&] { return profile.powerSaver(); }));
  EXPECT_EQ(changes, 1);
  setProfile("performance");
  ASSERT_TRUE(waitUntil([&] { return !profile.powerSaver(); }));
  EXPECT_EQ(changes, 2);

  setProfile("power-saver");
  ASSERT_TRUE(waitUntil([&] { return profile.powerSaver(); }));
  // Nobody saves power any more once the daemon is gone.
  daemon->stop();
  ASSERT_TRUE(waitUntil([&] { return !profile.powerSaver(); }));
  // The four are saver on, off through performance, on again, and off because the daemon left.
  EXPECT_EQ(changes, 4);
}

TEST_F(PowerProfileMonitorTest, WithoutTheDaemonOrABusNobodySavesPower) {
  PowerProfileMonitor withBus(systemConnection);
  EXPECT_FALSE(withBus.powerSaver());
  // No connection goes by this name, so the monitor starts without a bus and must fall back to
  // false.
  PowerProfileMonitor withoutBus(QDBusConnection(QStringLiteral("nothing")));
  EXPECT_FALSE(withoutBus.powerSaver());
}

}  // namespace
}  // namespace pg::testing
