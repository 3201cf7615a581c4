#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "platform/image/image.h"

namespace pg {

class RunLoop;

class Compositor;
class HeadlessDesktop;
namespace gpu {
class Device;
}

// A wallpaper window on a virtual screen: it only records whether it is shown.
class HeadlessWindow : public DisplayWindow {
 public:
  HeadlessWindow(HeadlessDesktop& desktop, const std::shared_ptr<Display>& display);
  ~HeadlessWindow() override;

  void show() override;
  void hide() override;
  bool isVisible() const override { return visible_; }
  bool isOccluded() const override;
  void setOcclusionChanged(std::function<void()> handler) override {
    occlusionChanged_ = std::move(handler);
  }
  void requestRedraw() override { redrawRequested_ = true; }

  std::shared_ptr<Display> display() const { return display_.lock(); }
  const std::string& screenName() const { return screenName_; }
  bool redrawRequested() const { return redrawRequested_; }
  // How often the window was shown / hidden while in the other state.
  int shows() const { return shows_; }
  int hides() const { return hides_; }

 private:
  friend class HeadlessDesktop;
  HeadlessDesktop* desktop_;  // null once the desktop is gone
  std::weak_ptr<Display> display_;
  std::string screenName_;
  bool visible_ = false;
  bool redrawRequested_ = false;
  int shows_ = 0;
  int hides_ = 0;
  std::function<void()> occlusionChanged_;
  std::unique_ptr<Compositor> compositor_;  // made on the first capture, with the desktop's device
};

// Virtual screens, power, sleep and session driven by calls (the script runner's),
// with the tray menu, prompts and opened pages recorded for inspection. Screens are
// told apart by name.
class HeadlessDesktop : public Desktop {
 public:
  // `clock` times the captures and outlives the desktop.
  explicit HeadlessDesktop(const RunLoop& clock);
  ~HeadlessDesktop() override;

  // --- Desktop
  std::vector<ScreenInfo> screens() const override { return screens_; }
  std::unique_ptr<DisplayWindow> makeWindow(const std::shared_ptr<Display>& display) override;
  bool isOnAC() const override { return onAC_; }
  void setHandlers(DesktopHandlers handlers) override { handlers_ = std::move(handlers); }
  void setTrayIcon(const std::string& symbol, const std::string& tooltip) override;
  void setMenu(MenuModel* menu) override { menu_ = menu; }
  void menuChanged() override { ++menuChanges_; }
  void showPrompt(const Prompt& prompt, std::function<void(int button)> answer) override;
  void openURL(const std::string& url) override { openedURLs_.push_back(url); }
  std::optional<std::string> environment(const std::string& name) const override;
  void quit() override { quitRequested_ = true; }

  // --- Events
  // Adds a screen (named "screen-<n>" when it has no name); `notify` tells the
  // program the screens changed.
  ScreenInfo addScreen(ScreenInfo screen, bool notify);
  // By name; false when there is none.
  bool removeScreen(const std::string& name, bool notify);
  // The panels of screen `name` moved (false: no such screen).
  bool setPanels(const std::string& name, EdgeInsets panels, bool notify);
  void setOnAC(bool onAC);  // tells the program when it changes
  void sleepScreens();
  void wakeScreens();
  void resignSession();
  void activateSession();
  // Fully covers or uncovers a screen (a fullscreen window on it).
  bool setCovered(const std::string& name, bool covered);
  bool isCovered(const std::string& name) const;
  void openMenu();
  // Chooses button `index` of the prompt on screen; false when there is none.
  bool answerPrompt(int index);
  void setEnvironment(const std::string& name, std::optional<std::string> value);
  // Whether the screens' pictures are looked at (see Display::seen); they are
  // unless told otherwise, and a capture always looks.
  void setSeen(bool seen);

  // --- Inspection
  const std::vector<HeadlessWindow*>& windows() const { return windows_; }
  HeadlessWindow* windowOn(const std::string& screenName) const;
  MenuModel* menu() const { return menu_; }
  int menuChanges() const { return menuChanges_; }
  const std::string& traySymbol() const { return traySymbol_; }
  const std::string& trayTooltip() const { return trayTooltip_; }
  int trayChanges() const { return trayChanges_; }
  const std::optional<Prompt>& prompt() const { return prompt_; }
  int promptsShown() const { return promptsShown_; }
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }
  bool quitRequested() const { return quitRequested_; }

  // What one screen shows now: its window's content drawn by the compositor, or the
  // plain desktop picture when no window of ours is on screen there. Pixels are
  // straight (not premultiplied) RGBA, `scale` × the screen's size.
  Image capture(const std::string& screenName);

 private:
  friend class HeadlessWindow;
  static void call(const std::function<void()>& fn) {
    if (fn) fn();
  }
  void occlusionChanged(const std::string& screenName);
  const RunLoop& clock_;
  // What the captures draw with, made on the first; its windows' compositors go
  // before it.
  std::unique_ptr<gpu::Device> device_;

  std::vector<ScreenInfo> screens_;
  int screensMade_ = 0;
  std::vector<HeadlessWindow*> windows_;
  std::map<std::string, bool> covered_;
  bool onAC_ = true;
  DesktopHandlers handlers_;
  MenuModel* menu_ = nullptr;
  int menuChanges_ = 0;
  std::string traySymbol_;
  std::string trayTooltip_;
  int trayChanges_ = 0;
  std::optional<Prompt> prompt_;
  std::function<void(int)> promptAnswer_;
  int promptsShown_ = 0;
  std::vector<std::string> openedURLs_;
  std::map<std::string, std::string> environment_;
  bool quitRequested_ = false;
  bool seen_ = true;
};

}  // namespace pg
