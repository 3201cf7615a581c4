#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/menu_model.h"
#include "app/mode.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"

namespace pg {

class Defaults;
class LoginItem;
class Updater;

// Makes the scene of a mode for a display (sceneFor unless a test says otherwise).
using SceneFactory =
    std::function<std::unique_ptr<Scene>(Mode, Display&, std::function<bool()> active)>;

struct ControllerOptions {
  Defaults* defaults = nullptr;         // Defaults::shared() when null
  Updater* updater = nullptr;           // Updater::shared() when null
  SceneFactory sceneFactory = nullptr;  // sceneFor when null
};

// Keeps windows, scenes, pausing, the tray icon and the menu in line with four
// inputs: the mode, mains power, whether the screens are awake with our session
// active, and each window's occlusion. Everything runs on the main thread.
class Controller {
 public:
  // Reads the stored mode, builds the menu, reads the power source, makes one
  // display per screen with its scene and applies the state; then listens to the
  // desktop and starts the safety-net and game timers.
  Controller(Desktop& desktop, LoginItem& loginItem, ControllerOptions options = {});
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  struct Entry {
    std::shared_ptr<Display> display;
    std::unique_ptr<DisplayWindow> window;
  };

  Mode mode() const { return mode_; }
  bool onAC() const { return onAC_; }
  // Screens awake and our session the active one.
  bool awake() const { return screensAwake_ && sessionActive_; }
  const std::vector<Entry>& displays() const { return displays_; }
  const MenuModel& menu() const { return menu_; }
  MenuModel& menu() { return menu_; }

  void rebuildDisplays();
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

  // Menu commands.
  void perform(const MenuItem& item);
  void choose(const std::string& rawMode);
  void buyLog(const std::string& object);
  void chooseBamboo(const std::string& object);
  void toggleLogin();

  // Plays the game named by `game` ("bamboo" or anything else for the logs) once a
  // second. Started at launch when "demo" holds a string.
  void startDemo(const std::string& game);
  void demoTick();
  int demoCount() const { return demoCount_; }

  // Runs at the end of every applyState (the control interface reports changes).
  std::function<void()> stateApplied;

 private:
  void applyFrameBudget();
  void setScreensAwake(bool v);
  void setSessionActive(bool v);
  void woke();
  const Entry* entryFor(const Display& display) const;
  void gameTick();

  Desktop& desktop_;
  LoginItem& loginItem_;
  Defaults& defaults_;
  Updater& updater_;
  SceneFactory sceneFactory_;
  std::vector<Entry> displays_;
  Mode mode_ = Mode::off;
  bool onAC_ = true;
  bool screensAwake_ = true;
  bool sessionActive_ = true;
  MenuModel menu_;
  std::string traySymbol_;
  std::string trayTooltip_;
  Timer safetyNet_;
  Timer gameTicker_;
  Timer demoTicker_;
  std::string demoGame_;
  int demoCount_ = 0;
  std::shared_ptr<Controller*> self_;
};

}  // namespace pg
