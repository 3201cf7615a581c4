#pragma once
#include <QDBusConnection>
#include <functional>
#include <memory>

namespace pg {

class SessionMonitorImpl;

// Whether the screens are awake and our login session is the one in front:
// - screens: asleep from logind's PrepareForSleep(true) until PrepareForSleep(false),
//   and while a screensaver or lock screen is active (ActiveChanged of
//   org.freedesktop.ScreenSaver and of org.gnome.ScreenSaver);
// - session: our logind session must be Active and not LockedHint.
// An input whose bus or service is missing stays at "awake" (one log line); a
// screensaver that leaves the bus counts as inactive. Main thread only.
class SessionMonitor {
 public:
  // `sessionId`: XDG_SESSION_ID as the program started with it (empty: none).
  SessionMonitor(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                 std::string sessionId = {});
  ~SessionMonitor();
  SessionMonitor(const SessionMonitor&) = delete;
  SessionMonitor& operator=(const SessionMonitor&) = delete;

  bool screensAwake() const;
  bool sessionActive() const;
  bool awake() const { return screensAwake() && sessionActive(); }

  // Monitors dark through DPMS alone (no screensaver involved) count as asleep;
  // the desktop reads that level itself and passes it on.
  void setMonitorsAsleep(bool asleep);

  // Called when `screensAwake()` or `sessionActive()` flips.
  std::function<void()> screensChanged;
  std::function<void()> sessionChanged;

 private:
  friend class SessionMonitorImpl;
  std::unique_ptr<SessionMonitorImpl> impl_;
};

}  // namespace pg
