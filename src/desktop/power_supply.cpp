/*
 * Judges from the kernel's power-supply folder whether the machine runs on external power,
 * collecting evidence from all entries before deciding.
 */
#include "desktop/power_supply.h"

#include <fstream>
#include <string>
#include <system_error>

namespace pg {
namespace {

// A missing or unreadable file gives an empty string, which matches none of the values compared
// below.
std::string readLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

bool isExternal(const std::string& type) {
  // The prefix test accepts variants such as "USB_PD".
  return type == "Mains" || type == "USB" || type.rfind("USB_", 0) == 0;
}

}  // namespace

bool onACFromPowerSupplies(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // An unreadable folder counts as mains power.
  if (ec) return true;
  bool mainsPresent = false;
  bool externalOnline = false;
  bool systemBatteryDischarging = false;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path dir = it->path();
    const std::string type = readLine(dir / "type");
    if (isExternal(type)) {
      if (type == "Mains") mainsPresent = true;
      if (readLine(dir / "online") == "1") externalOnline = true;
    } else if (type == "Battery") {
      // Mice and headsets report batteries too, with scope "Device".
      const std::string scope = readLine(dir / "scope");
      if (scope != "Device" && readLine(dir / "status") == "Discharging")
        systemBatteryDischarging = true;
    }
  }
  if (externalOnline) return true;
  // A Mains entry that is not online settles it, whatever the batteries report. Without one, only
  // a discharging system battery means battery power, so a desktop PC with no entries gives true.
  if (mainsPresent) return false;
  return !systemBatteryDischarging;
}

}  // namespace pg
