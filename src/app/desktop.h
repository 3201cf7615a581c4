#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scenes/display.h"

namespace pg {

class MenuModel;

// How often a window's picture is drawn and what that costs, over the last seconds.
struct FramePace {
  double frameRate = 0;      // frames shown per second
  double rateLimit = 0;      // the rate the frame budget holds it to; 0 for the scene's own
  double cost = 0;           // share of one core (or of the GPU) spent drawing them
  uint64_t framesShown = 0;  // since the window was made
  double renderScale = 1;    // the share of the scene's render scale the budget draws it at
};

// The wallpaper window of one display, as the desktop shows it. Dropping it closes
// the window. It draws its display's content tree whenever that changed or an
// animation under it is due, while it is on screen; the desktop drives that itself.
class DisplayWindow {
 public:
  virtual ~DisplayWindow() = default;

  // Shows the window at desktop level, below every normal window.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
  // Shown and its first frame on the screen: what a user sees. A desktop that
  // draws no frames of its own counts every shown window.
  virtual bool pictureShown() const { return isVisible(); }
  // Fully covered (another window or a fullscreen application hides all of it).
  virtual bool isOccluded() const = 0;
  // Called on the main thread whenever `isOccluded` (or visibility) may have changed.
  virtual void setOcclusionChanged(std::function<void()> handler) = 0;
  // Asks for the content to be drawn again at the next opportunity.
  virtual void requestRedraw() = 0;
  // Nothing drawn yet, or a desktop that does not measure.
  virtual FramePace framePace() const { return {}; }
};

// A non-modal question: the program keeps running while it is shown. `title` is the
// question itself, `text` what it means.
struct Prompt {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;  // left to right
  // The button Return answers; Escape and closing the prompt answer button 0.
  size_t defaultButton = 0;
};

// What the controller hears from the desktop. Every handler is called on the main
// thread (a desktop that learns something on another thread posts it to the run
// loop first). Unset handlers are skipped.
struct DesktopHandlers {
  std::function<void()> screensChanged;
  std::function<void()> powerChanged;  // read `isOnAC()` and `isPowerSaver()` again
  std::function<void()> screensDidSleep;
  std::function<void()> screensDidWake;
  std::function<void()> sessionDidResignActive;  // another user, screen locked, screensaver
  std::function<void()> sessionDidBecomeActive;
  std::function<void()> menuWillOpen;  // right before the tray menu is shown
};

// Everything the controller needs from the machine it runs on: screens, one window
// per display, power, sleep and session, the tray icon and menu, prompts and web
// pages. The real one is the Qt shell; the headless one renders offscreen in virtual
// time. Both run on the loop the program's owner made, which the controller is
// handed as well.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Screens in order; the first is the primary one (with the panel/menu bar).
  virtual std::vector<ScreenInfo> screens() const = 0;

  // A window for `display`, not yet shown. The window holds the display weakly.
  virtual std::unique_ptr<DisplayWindow> makeWindow(const std::shared_ptr<Display>& display) = 0;

  // True when the machine runs on mains power (or has no battery, or cannot tell).
  virtual bool isOnAC() const = 0;

  virtual void setHandlers(DesktopHandlers handlers) = 0;

  // The tray icon: a symbol name (an icon in resources/icons/<name>.svg) and tooltip.
  virtual void setTrayIcon(const std::string& symbol, const std::string& tooltip) = 0;
  // The tray menu mirrors `menu` (which outlives the desktop's use of it): its items
  // are built once; afterwards only titles, check marks, hidden and enabled change,
  // and `menuChanged()` is called after each such change. Choosing an item calls
  // `menu.trigger(item id)`. Null takes the menu away (the controller is going).
  virtual void setMenu(MenuModel* menu) = 0;
  virtual void menuChanged() = 0;

  // Shows `prompt` without blocking; `answer` gets the index of the button chosen
  // (called at most once; never when the program quits first).
  virtual void showPrompt(const Prompt& prompt, std::function<void(int button)> answer) = 0;
  // Opens a web address in the default browser.
  virtual void openURL(const std::string& url) = 0;
  // The process environment (ORRAVANE_MAIN_ONLY and the like).
  virtual std::optional<std::string> environment(const std::string& name) const = 0;
  // Ends the program after the current event.
  virtual void quit() = 0;
  // The share of one core (or of the GPU's time) the wallpaper's frames may take
  // together; 0 lifts the limit so every scene draws at its own rate.
  virtual void setFrameBudget(double coreShare) { (void)coreShare; }
  // The system asks programs to save power (a power-saver profile).
  virtual bool isPowerSaver() const { return false; }
  // Called as the controller starts to apply its state (after every change and at
  // least every 30 seconds): the moment to look at inputs that announce nothing, such
  // as the monitors' power level, and report a change through the handlers.
  virtual void willApplyState() {}
};

}  // namespace pg
