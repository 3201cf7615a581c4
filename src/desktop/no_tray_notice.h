#pragma once
#include <QDBusConnection>
#include <QTimer>
#include <functional>

#include "platform/defaults/save_watcher.h"

namespace pg {

class Defaults;
class Environment;

// Without a tray host the menu has no place on screen. A few seconds after the
// start (panels come up with the session) this says how to reach it: in the log
// every such start, and as a desktop notification the first time only
// ("toldNoTray"), when a notification service answers on the session bus. While
// saving fails it says so too, and takes that back once saving works again.
class NoTrayNotice : private SaveWatcher {
 public:
  // Where the desktop has a better home for the menu than a tray, it says so too.
  enum class Hint { none, gnomeExtension };
  // GNOME (XDG_CURRENT_DESKTOP names it): our shell extension gives the menu a place.
  static Hint hintFor(const Environment& env);

  NoTrayNotice(QDBusConnection sessionBus, Defaults& defaults, std::function<bool()> trayAvailable,
               Hint hint = Hint::none, int delayMs = 3000);
  ~NoTrayNotice();
  NoTrayNotice(const NoTrayNotice&) = delete;
  NoTrayNotice& operator=(const NoTrayNotice&) = delete;

  static std::string text(bool savingFails = false, Hint hint = Hint::none);
  bool told() const { return told_; }

 private:
  void check();
  void savingChanged(bool failing) override;
  // Sends a notification in place of `replaces` (0: none); `sent` hears its id.
  void notify(const std::string& text, uint replaces, std::function<void(uint)> sent);

  QDBusConnection bus_;
  Defaults& defaults_;
  std::function<bool()> trayAvailable_;
  Hint hint_;
  QTimer timer_;
  bool told_ = false;
  uint savingNotice_ = 0;  // the shown "not being saved" notification
};

}  // namespace pg
