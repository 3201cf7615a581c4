/*
 * Plays the part of a desktop in memory: screens, power, covering, prompts and environment are
 * plain state that a caller changes, and the program hears of changes through its registered
 * handlers. Windows enter themselves in the desktop's list when built and leave it when destroyed;
 * whichever side goes first cuts the link, as both hold bare pointers. Captures draw through one
 * GPU device, made on first use, and a compositor kept by each window.
 */
#include "headless/headless_desktop.h"

#include <algorithm>
#include <cmath>

#include "headless/display_image.h"
#include "platform/compositor/compositor.h"
#include "platform/gpu/device.h"
#include "platform/time/run_loop.h"

namespace pg {

HeadlessWindow::HeadlessWindow(HeadlessDesktop& desktop, const std::shared_ptr<Display>& display)
    : desktop_(&desktop), display_(display), screenName_(display->screen().name) {
  // The list holds this address, so the window must not move before its destructor takes it out.
  desktop_->windows_.push_back(this);
}

HeadlessWindow::~HeadlessWindow() {
  // Null when the desktop went first; there is no list left to leave.
  if (desktop_ == nullptr) return;
  auto& w = desktop_->windows_;
  w.erase(std::remove(w.begin(), w.end(), this), w.end());
}

void HeadlessWindow::show() {
  // Counts changes from hidden to visible, so showing a visible window again adds nothing.
  if (!visible_) ++shows_;
  visible_ = true;
}

void HeadlessWindow::hide() {
  if (visible_) ++hides_;
  visible_ = false;
}

bool HeadlessWindow::isOccluded() const {
  return desktop_ != nullptr && desktop_->isCovered(screenName_);
}

HeadlessDesktop::HeadlessDesktop(const RunLoop& clock) : clock_(clock) {}

HeadlessDesktop::~HeadlessDesktop() {
  // Windows still alive belong to a program that outlived us; cut them loose, so
  // they neither ask us about covering nor unregister from us when they go. What
  // they drew with goes with our device.
  for (HeadlessWindow* w : windows_) {
    w->desktop_ = nullptr;
    w->compositor_.reset();
  }
  windows_.clear();
}

std::unique_ptr<DisplayWindow> HeadlessDesktop::makeWindow(
    const std::shared_ptr<Display>& display) {
  // setSeen reaches only windows that exist when it is called, so a new one's display gets the
  // current state here.
  display->setSeen(seen_);
  return std::make_unique<HeadlessWindow>(*this, display);
}

void HeadlessDesktop::setSeen(bool seen) {
  seen_ = seen;
  for (HeadlessWindow* w : windows_)
    if (const auto d = w->display()) d->setSeen(seen);
}

void HeadlessDesktop::setTrayIcon(const std::string& symbol, const std::string& tooltip) {
  traySymbol_ = symbol;
  trayTooltip_ = tooltip;
  ++trayChanges_;
}

// A new prompt replaces one still open, whose callback is then dropped without being called.
void HeadlessDesktop::showPrompt(const Prompt& prompt, std::function<void(int)> answer) {
  prompt_ = prompt;
  promptAnswer_ = std::move(answer);
  ++promptsShown_;
}

std::optional<std::string> HeadlessDesktop::environment(const std::string& name) const {
  const auto it = environment_.find(name);
  if (it == environment_.end()) return std::nullopt;
  return it->second;
}

ScreenInfo HeadlessDesktop::addScreen(ScreenInfo screen, bool notify) {
  // Named screens count too and removal does not lower the number: after one named screen, the
  // first unnamed one becomes "screen-2".
  ++screensMade_;
  if (screen.name.empty()) screen.name = "screen-" + std::to_string(screensMade_);
  screens_.push_back(std::move(screen));
  if (notify) call(handlers_.screensChanged);
  return screens_.back();
}

bool HeadlessDesktop::removeScreen(const std::string& name, bool notify) {
  const auto it = std::find_if(screens_.begin(), screens_.end(),
                               [&](const ScreenInfo& s) { return s.name == name; });
  if (it == screens_.end()) return false;
  screens_.erase(it);
  // Forgotten with the screen, so one added later under the same name starts uncovered.
  covered_.erase(name);
  if (notify) call(handlers_.screensChanged);
  return true;
}

bool HeadlessDesktop::setPanels(const std::string& name, EdgeInsets panels, bool notify) {
  const auto it = std::find_if(screens_.begin(), screens_.end(),
                               [&](const ScreenInfo& s) { return s.name == name; });
  if (it == screens_.end()) return false;
  it->panels = panels;
  if (notify) call(handlers_.screensChanged);
  return true;
}

void HeadlessDesktop::setOnAC(bool onAC) {
  if (onAC == onAC_) return;
  onAC_ = onAC;
  call(handlers_.powerChanged);
}

void HeadlessDesktop::sleepScreens() {
  call(handlers_.screensDidSleep);
}

void HeadlessDesktop::wakeScreens() {
  call(handlers_.screensDidWake);
}

void HeadlessDesktop::resignSession() {
  call(handlers_.sessionDidResignActive);
}

void HeadlessDesktop::activateSession() {
  call(handlers_.sessionDidBecomeActive);
}

bool HeadlessDesktop::setCovered(const std::string& name, bool covered) {
  if (std::none_of(screens_.begin(), screens_.end(),
                   [&](const ScreenInfo& s) { return s.name == name; }))
    return false;
  // Setting the state a screen already has succeeds without telling its windows. A screen with no
  // entry counts as uncovered.
  if (isCovered(name) == covered) return true;
  covered_[name] = covered;
  occlusionChanged(name);
  return true;
}

bool HeadlessDesktop::isCovered(const std::string& name) const {
  const auto it = covered_.find(name);
  return it != covered_.end() && it->second;
}

void HeadlessDesktop::occlusionChanged(const std::string& screenName) {
  // A handler may rebuild the windows; collect first.
  std::vector<std::function<void()>> handlers;
  // The functions are copied, so one can still run after an earlier handler has destroyed its
  // window.
  for (HeadlessWindow* w : windows_)
    if (w->screenName_ == screenName && w->occlusionChanged_)
      handlers.push_back(w->occlusionChanged_);
  for (const auto& h : handlers) h();
}

void HeadlessDesktop::openMenu() {
  call(handlers_.menuWillOpen);
}

bool HeadlessDesktop::answerPrompt(int index) {
  // With two buttons only 0 and 1 are accepted; a refused index leaves the prompt open.
  if (!prompt_ || index < 0 || index >= static_cast<int>(prompt_->buttons.size())) return false;
  // The prompt is cleared before the callback runs, so a callback that shows another prompt does
  // not have it wiped afterwards.
  auto answer = std::move(promptAnswer_);
  prompt_.reset();
  promptAnswer_ = nullptr;
  if (answer) answer(index);
  return true;
}

void HeadlessDesktop::setEnvironment(const std::string& name, std::optional<std::string> value) {
  // No value removes the variable, while an empty string keeps it set to empty.
  if (value)
    environment_[name] = *value;
  else
    environment_.erase(name);
}

HeadlessWindow* HeadlessDesktop::windowOn(const std::string& screenName) const {
  // The list is in order of creation, so the oldest window on the screen is found first.
  for (HeadlessWindow* w : windows_)
    if (w->screenName_ == screenName) return w;
  return nullptr;
}

Image HeadlessDesktop::capture(const std::string& screenName) {
  const auto it = std::find_if(screens_.begin(), screens_.end(),
                               [&](const ScreenInfo& s) { return s.name == screenName; });
  if (it == screens_.end()) return {};
  HeadlessWindow* w = windowOn(screenName);
  const std::shared_ptr<Display> display = w != nullptr ? w->display() : nullptr;
  if (display && w->isVisible()) {
    // Brought up to now before it is drawn.
    display->setSeen(true);
    // Puts the desktop's own state back, so a capture does not leave an unseen display marked as
    // seen.
    display->setSeen(seen_);
    if (!device_) device_ = std::make_unique<gpu::Device>();
    // Tied to the shared device, which is why the desktop's destructor resets it.
    if (!w->compositor_) w->compositor_ = std::make_unique<Compositor>(*device_);
    w->redrawRequested_ = false;
    return drawDisplay(*device_, *display, *w->compositor_, clock_.now());
  }
  // Reached with no window, a hidden one or one whose display is gone. A 1440×900 screen at scale
  // 2 gives 2880×1800 pixels.
  return desktopPicture(int(std::floor(it->width * it->scale)),
                        int(std::floor(it->height * it->scale)));
}

}  // namespace pg
