#pragma once
#include <QDBusConnection>
#include <QTimer>
#include <functional>

namespace pg {

class Defaults;

// Without a tray host the menu has no place on screen. A few seconds after the
// start (panels come up with the session) this says how to reach it: in the log
// every such start, and as a desktop notification the first time only
// ("toldNoTray"), when a notification service answers on the session bus.
class NoTrayNotice {
 public:
  NoTrayNotice(QDBusConnection sessionBus, Defaults& defaults, std::function<bool()> trayAvailable,
               int delayMs = 3000);

  static std::string text();
  bool told() const { return told_; }

 private:
  void check();

  QDBusConnection bus_;
  Defaults& defaults_;
  std::function<bool()> trayAvailable_;
  QTimer timer_;
  bool told_ = false;
};

}  // namespace pg
