/*
 * Runs PowerMonitor against a mocked UPower on a private system bus and a made-up supply folder,
 * and checks which of the two decides onAC(). The tests change the mock over D-Bus or rewrite the
 * files, then wait until the monitor has noticed. A counter in the changed callback shows how many
 * changes it reported on the way.
 */
#include "desktop/power_monitor.h"

#include <fstream>

#include "bus_fixture.h"
#include "testing/temp_dir.h"

namespace pg::testing {
namespace {

const QString kUPower = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

class PowerMonitorTest : public BusTest {
 protected:
  // The mock stores the new value and sends PropertiesChanged for it, which is how the monitor
  // gets to hear of it.
  void setOnBattery(bool onBattery) {
    call(kUPower, kUPowerPath, kMock, QStringLiteral("UpdateProperties"),
         {kUPower, QVariantMap{{QStringLiteral("OnBattery"), onBattery}}});
  }
  // A laptop's supply folder with the adapter `online` or not.
  void writeSupplies(bool online) {
    std::filesystem::create_directories(folder / "AC");
    std::filesystem::create_directories(folder / "BAT0");
    std::ofstream(folder / "AC" / "type") << "Mains\n";
    std::ofstream(folder / "AC" / "online") << (online ? "1\n" : "0\n");
    std::ofstream(folder / "BAT0" / "type") << "Battery\n";
    std::ofstream(folder / "BAT0" / "status") << (online ? "Charging\n" : "Discharging\n");
  }
  PowerMonitor::Options options() { return {folder.path(), 20}; }

  TempDir folder;
};

TEST_F(PowerMonitorTest, FollowsUPowerOnBattery) {
  auto upower = DBusMock::fromTemplate(*system, "org.freedesktop.UPower", "upower", true);
  ASSERT_TRUE(upower->ok());
  writeSupplies(false);  // must not be read while UPower answers
  PowerMonitor power(systemConnection, options());
  int changes = 0;
  power.changed = [&] { ++changes; };
  EXPECT_TRUE(power.usingUPower());
  // The folder says battery at this point, so true can only have come from UPower.
  EXPECT_TRUE(power.onAC());

  setOnBattery(true);
  ASSERT_TRUE(waitUntil([&] { return !power.onAC(); }));
  EXPECT_EQ(changes, 1);

  setOnBattery(true);  // the same value again is no change
  // Without settling, the count could be read before the repeated value has arrived, and the check
  // would prove nothing.
  settle();
  EXPECT_EQ(changes, 1);

  setOnBattery(false);
  ASSERT_TRUE(waitUntil([&] { return power.onAC(); }));
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(power.usingUPower());
}

TEST_F(PowerMonitorTest, ReadsTheFolderWhileUPowerIsAway) {
  writeSupplies(false);
  LogCapture logs;
  PowerMonitor power(systemConnection, options());
  int changes = 0;
  power.changed = [&] { ++changes; };
  EXPECT_FALSE(power.usingUPower());
  EXPECT_FALSE(power.onAC());
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_TRUE(logs.contains("UPower unavailable"));

  // No signal goes with a file change, so the monitor has to read the folder again by itself.
  writeSupplies(true);
  ASSERT_TRUE(waitUntil([&] { return power.onAC(); }));
  EXPECT_EQ(changes, 1);

  // UPower turning up takes over from the folder, which still says AC.
  auto upower = std::make_unique<DBusMock>(
      *system, "org.freedesktop.UPower",
      std::vector<std::string>{"--template", "upower", "-p", "{\"OnBattery\": true}"}, true);
  ASSERT_TRUE(upower->ok());
  ASSERT_TRUE(waitUntil([&] { return power.usingUPower() && !power.onAC(); }));

  // And leaving hands back to the folder.
  upower->stop();
  ASSERT_TRUE(waitUntil([&] { return !power.usingUPower() && power.onAC(); }));
  // One change for the folder turning to AC, one for UPower reporting battery, one for the return
  // to the folder's AC.
  EXPECT_EQ(changes, 3);
}

TEST_F(PowerMonitorTest, WithoutSystemBusReadsTheFolder) {
  writeSupplies(false);
  LogCapture logs;
  // A connection name that was never opened gives a QDBusConnection that is not connected.
  PowerMonitor power(QDBusConnection(QStringLiteral("never-connected")), options());
  EXPECT_FALSE(power.onAC());
  EXPECT_FALSE(power.usingUPower());
  EXPECT_TRUE(logs.contains("no system bus"));
}

}  // namespace
}  // namespace pg::testing
