#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/desktop.h"
#include "app/menu_model.h"
#include "app/mode.h"
#include "game/game_clock.h"
#include "game/game_events.h"
#include "platform/defaults/save_watcher.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"

namespace pg {

class Defaults;
class GpuTimingLog;
class LoginItem;
class ProgramParts;
class Updater;

// Makes the scene of a mode for a display (sceneFor unless a test says otherwise).
using SceneFactory =
    std::function<std::unique_ptr<Scene>(Mode, Display&, std::function<bool()> active)>;

struct ControllerOptions {
  SceneFactory sceneFactory = nullptr;  // sceneFor with the program's parts when null
};

// Keeps windows, scenes, pausing, the tray icon and the menu in line with four
// inputs: the mode (each screen's own or the one for all), mains power, whether the
// screens are awake with our session active, and each window's occlusion.
// Everything runs on the main thread.
class Controller : private SaveWatcher {
 public:
  // Reads the stored mode, builds the menu, reads the power source, makes one
  // display per screen with its scene and applies the state; then listens to the
  // desktop and starts the safety-net and game timers.
  // `parts` (settings, games, sign service, updater, timing log) outlive the controller.
  Controller(Desktop& desktop, LoginItem& loginItem, ProgramParts& parts,
             ControllerOptions options = {});
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  struct Entry {
    std::shared_ptr<Display> display;
    std::unique_ptr<DisplayWindow> window;
    std::string identity;   // screenIdentity of its screen
    Mode mode = Mode::off;  // what it shows: the screen's own choice or `mode()`
  };

  // The mode of every screen without a choice of its own.
  Mode mode() const { return mode_; }
  // The screen's own choice, after the fallback of stored values; none when it
  // follows `mode()`.
  std::optional<Mode> screenMode(const std::string& identity) const;
  // What a screen of this identity shows.
  Mode modeFor(const std::string& identity) const;
  bool onAC() const { return onAC_; }
  // Screens awake and our session the active one.
  bool awake() const { return screensAwake_ && sessionActive_; }
  const std::vector<Entry>& displays() const { return displays_; }
  const MenuModel& menu() const { return menu_; }
  MenuModel& menu() { return menu_; }

  // The desktop says the screens changed: the first change is taken at once, those
  // that follow within `kScreensQuiet` seconds of it together, once, at its end.
  void screensChanged();
  // Makes the displays match the desktop's screens. Where only the panels moved, the
  // displays, windows and scenes stay and take the new free area.
  void updateDisplays();
  void startScenes();
  void applyState();
  bool isActive(const Display& display) const;

  // Desktop events.
  void screensDidSleep() { setScreensAwake(false); }
  void screensDidWake() { setScreensAwake(true); }
  void sessionDidResignActive() { setSessionActive(false); }
  void sessionDidBecomeActive() { setSessionActive(true); }
  void powerChanged();
  void menuWillOpen();

  // The stored frame budget in per cent (see frame_budget_setting.h); setting it
  // stores it and hands the desktop the new limit.
  int frameBudget() const;
  void setFrameBudget(int percent);
  // The CPUs the program may use, counted once at start; the budget's range.
  int usableCpus() const { return cpus_; }

  // Menu commands.
  void perform(const MenuItem& item);
  void choose(const std::string& rawMode);
  // Gives the screen `identity` a mode of its own, or (none) lets it follow `mode()`.
  // Stored under "screenModes" with the choices of screens not connected now.
  void chooseForScreen(const std::string& identity, std::optional<Mode> mode);
  void chooseScreenMode(const std::string& payload);
  void buyLog(const std::string& payload);
  void chooseBamboo(const std::string& payload);
  void toggleLogin();

  // Plays the game named by `game` ("bamboo" or anything else for the logs) once a
  // second. Started at launch when "demo" holds a string.
  void startDemo(const std::string& game);
  void demoTick();
  int demoCount() const { return demoCount_; }

  // Changes of the screens closer together than this are taken as one (a panel
  // that is remade keeps moving the free area).
  static constexpr double kScreensQuiet = 1.0;

  // Runs at the end of every applyState (the control interface reports changes).
  std::function<void()> stateApplied;

 private:
  void applyFrameBudget();
  void rebuildDisplays(const std::vector<ScreenInfo>& screens);
  // Whether `screens` are those shown but for their panels.
  bool onlyPanelsMoved(const std::vector<ScreenInfo>& screens) const;
  void setScreensAwake(bool v);
  void setSessionActive(bool v);
  void woke();
  const Entry* entryFor(const Display& display) const;
  void startScene(Entry& e);
  // Restarts the scenes whose display now shows another mode, then applies.
  void restartChangedScenes();
  // Posted: the store tells this in the middle of a write.
  void savingChanged(bool failing) override;
  // Whether any display shows `mode` (with none, whether it is `mode()`).
  bool showing(Mode mode) const;
  // The games grow while a screen shows them and the machine is awake, drawn or not.
  void watchGames();

  Desktop& desktop_;
  LoginItem& loginItem_;
  ProgramParts& parts_;
  RunLoop& loop_;
  Defaults& defaults_;
  const int cpus_;
  Updater& updater_;
  SceneFactory sceneFactory_;
  // Handed to every display, for the scenes that measure their GPU time.
  GpuTimingLog& gpuTimings_;
  std::vector<Entry> displays_;
  Mode mode_ = Mode::off;
  // The stored "screenModes" object as read, every entry kept: identity -> raw mode.
  nlohmann::json screenModes_ = nlohmann::json::object();
  bool onAC_ = true;
  bool screensAwake_ = true;
  bool sessionActive_ = true;
  MenuModel menu_;
  std::string traySymbol_;
  std::string trayTooltip_;
  Timer safetyNet_;
  // A change of the screens waiting for the end of the quiet time after the last.
  Timer screensLater_;
  std::optional<double> screensTaken_;  // when a change was last taken
  GameClock::Watch gardenWatch_;
  GameClock::Watch groveWatch_;
  GameEvents::Subscription gardenHeard_;
  GameEvents::Subscription groveHeard_;
  Timer demoTicker_;
  std::string demoGame_;
  int demoCount_ = 0;
  std::shared_ptr<Controller*> self_;
};

}  // namespace pg
