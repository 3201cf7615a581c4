/*
 * Checks how the mains or battery state is derived from a folder laid out like Linux's
 * /sys/class/power_supply. Each case writes its supplies as small text files into a fresh
 * temporary folder and compares the function's answer, so no real hardware is involved.
 */
#include "desktop/power_supply.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace pg {
namespace {

using Files = std::map<std::string, std::string>;  // file name → contents

struct Supply {
  std::string name;
  Files files;
};

struct Case {
  std::string name;
  std::vector<Supply> supplies;
  bool onAC;
};

// Creates the folder even for a supply without files, which the "entry with no files at all" case
// needs.
void write(const std::filesystem::path& folder, const std::vector<Supply>& supplies) {
  for (const Supply& s : supplies) {
    std::filesystem::create_directories(folder / s.name);
    for (const auto& [file, text] : s.files) std::ofstream(folder / s.name / file) << text;
  }
}

TEST(PowerSupply, ReadsSysfsLayout) {
  // sysfs ends its values with a newline, as here; some rows below leave it out, so both forms
  // must be read.
  const Supply adapterOn{"AC", {{"type", "Mains\n"}, {"online", "1\n"}}};
  const Supply adapterOff{"AC", {{"type", "Mains\n"}, {"online", "0\n"}}};
  const Supply batteryDischarging{"BAT0", {{"type", "Battery\n"}, {"status", "Discharging\n"}}};
  const Supply batteryFull{"BAT0", {{"type", "Battery\n"}, {"status", "Full\n"}}};
  // The "Device" scope marks a peripheral's battery, which must not make the computer count as
  // running on battery.
  const Supply mouse{"hidpp_battery_0",
                     {{"type", "Battery\n"}, {"scope", "Device\n"}, {"status", "Discharging\n"}}};
  const Supply usbCharging{"ucsi-source-psy-USBC000:001", {{"type", "USB\n"}, {"online", "1\n"}}};
  const Supply usbIdle{"ucsi-source-psy-USBC000:001", {{"type", "USB\n"}, {"online", "0\n"}}};

  // Adapter entries outweigh the battery's status: a full battery gives false beside an offline
  // adapter but true alone. One online USB supply is enough to outweigh the offline adapter.
  const std::vector<Case> cases = {
      {"empty folder", {}, true},
      {"laptop plugged in", {adapterOn, batteryFull}, true},
      {"laptop unplugged", {adapterOff, batteryDischarging}, false},
      {"adapter offline, battery says full", {adapterOff, batteryFull}, false},
      {"adapter offline but charging over USB-C", {adapterOff, usbCharging, batteryFull}, true},
      {"desktop with an idle USB-C port", {usbIdle}, true},
      {"desktop with a wireless mouse", {mouse}, true},
      {"no adapter entry, battery discharging", {batteryDischarging}, false},
      {"no adapter entry, battery full", {batteryFull}, true},
      {"adapter without an online file", {{"AC", {{"type", "Mains"}}}}, false},
      {"unknown entry type", {{"weird", {{"type", "Wireless"}, {"online", "1"}}}}, true},
      {"entry with no files at all", {{"broken", {}}}, true},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    write(dir.path(), c.supplies);
    EXPECT_EQ(onACFromPowerSupplies(dir.path()), c.onAC) << c.name;
  }
}

// Differs from the "empty folder" case above in that the directory itself cannot be opened.
TEST(PowerSupply, MissingFolderCountsAsAC) {
  testing::TempDir dir;
  EXPECT_TRUE(onACFromPowerSupplies(dir / "no-such-folder"));
}

}  // namespace
}  // namespace pg
