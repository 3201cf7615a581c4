#pragma once
#include <QDBusConnection>
#include <filesystem>
#include <functional>
#include <memory>

namespace pg {

class PowerMonitorImpl;

// Mains or battery: UPower's OnBattery over the system bus, followed through its
// PropertiesChanged signal; while UPower is not there, the power-supply folder is
// read every few seconds instead. Main thread only.
class PowerMonitor {
 public:
  struct Options {
    std::filesystem::path powerSupplies = "/sys/class/power_supply";
    int pollMilliseconds = 5000;
  };

  explicit PowerMonitor(const QDBusConnection& systemBus) : PowerMonitor(systemBus, Options{}) {}
  PowerMonitor(const QDBusConnection& systemBus, Options options);
  ~PowerMonitor();
  PowerMonitor(const PowerMonitor&) = delete;
  PowerMonitor& operator=(const PowerMonitor&) = delete;

  bool onAC() const;
  // Whether the answer currently comes from UPower (not the folder).
  bool usingUPower() const;
  // Called when `onAC()` flips.
  std::function<void()> changed;

 private:
  friend class PowerMonitorImpl;
  std::unique_ptr<PowerMonitorImpl> impl_;
};

}  // namespace pg
