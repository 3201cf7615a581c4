#pragma once
#include <QDBusConnection>
#include <functional>
#include <memory>

namespace pg {

class PowerProfileMonitorImpl;

// Whether the user chose to save power: power-profiles-daemon's ActiveProfile on
// the system bus is "power-saver", followed through its PropertiesChanged signal.
// Without the daemon the answer is no. Main thread only.
class PowerProfileMonitor {
 public:
  explicit PowerProfileMonitor(const QDBusConnection& systemBus);
  ~PowerProfileMonitor();
  PowerProfileMonitor(const PowerProfileMonitor&) = delete;
  PowerProfileMonitor& operator=(const PowerProfileMonitor&) = delete;

  bool powerSaver() const;
  // Called when `powerSaver()` flips.
  std::function<void()> changed;

 private:
  friend class PowerProfileMonitorImpl;
  std::unique_ptr<PowerProfileMonitorImpl> impl_;
};

}  // namespace pg
