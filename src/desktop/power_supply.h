#pragma once
#include <filesystem>

namespace pg {

// Mains power as /sys/class/power_supply (or a folder laid out like it) tells it,
// for machines without UPower:
// - any external supply (type Mains, or a USB charger) that is online means AC;
// - mains supplies present but none online means battery;
// - no mains supply at all: battery only when a system battery says it is
//   discharging, AC otherwise (desktops, or a folder that cannot be read).
bool onACFromPowerSupplies(const std::filesystem::path& folder);

}  // namespace pg
