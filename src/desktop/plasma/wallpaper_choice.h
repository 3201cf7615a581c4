#pragma once
#include <QDBusServiceWatcher>
#include <QObject>
#include <string>
#include <vector>

#include "desktop/plasma/wallpaper_script.h"
#include "platform/thread/thread_checker.h"

namespace pg {
class Defaults;
}

namespace pg::plasma {

// Makes the program's plugin the wallpaper of each Plasma desktop while the
// program shows a scene, and puts each desktop's previous wallpaper (plugin and
// settings) back when it stops showing one: "Stop (normal wallpaper)", the
// battery rule, quitting. What it replaced is stored, so a program that died
// puts it back at its next start. A desktop the user set to something else while
// the plugin was on it is the user's choice: it is not taken over again.
// plasmashell starting (again) while the program shows a scene is taken over at
// once. Calls never wait for plasmashell, except the last one at quitting.
class WallpaperChoice : public QObject {
 public:
  // `settings` outlives it; `plugin` is the plugin id.
  WallpaperChoice(Defaults& settings, std::string plugin);
  ~WallpaperChoice() override;

  // The program shows a scene (true) or not.
  void setActive(bool active);
  bool active() const { return active_; }
  // Puts everything back and waits (briefly) for plasmashell: the program quits.
  void restoreNow();

  const std::vector<SavedWallpaper>& saved() const { return saved_; }
  const std::vector<int>& declined() const { return declined_; }

 private:
  void takeOver();
  void restore(bool wait);
  void restored(const QString& printed);
  void load();
  void store();

  Defaults& settings_;
  std::string plugin_;
  std::vector<SavedWallpaper> saved_;
  std::vector<int> declined_;
  QDBusServiceWatcher watcher_;
  bool active_ = false;
  uint64_t calls_ = 0;  // answers to older calls are dropped
  ThreadChecker mainThread_;
};

}  // namespace pg::plasma
