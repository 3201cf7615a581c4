/*
 * Turns stored choices, desktop events, menu commands and game events into what the screens show.
 * A new mode or set of screens first replaces the scenes concerned; applyState then works out
 * visibility, pausing, game ticking, tray and menu again from the members and the desktop's
 * answers, so it can run repeatedly without being told what changed. Timers, posted calls and
 * desktop handlers reach the controller through `self_`, a shared cell whose release turns them
 * into no-ops. The game subscriptions and the menu action capture a plain `this` and rely on being
 * held by members.
 */
#include "app/controller.h"

#include <algorithm>

#include "app/frame_budget_setting.h"
#include "app/login_item.h"
#include "app/program_parts.h"
#include "app/scene_table.h"
#include "app/screen_identity.h"
#include "app/tray_tooltip.h"
#include "app/updater.h"
#include "game/bamboo_grove.h"
#include "game/bamboo_kind.h"
#include "game/garden.h"
#include "game/mushroom_kind.h"
#include "platform/defaults/defaults.h"
#include "platform/log/log.h"
#include "platform/thread/usable_cpus.h"
#include "scenes/shader/gpu_timing_log.h"
#include "sign/sign_safety.h"
#include "sign/sign_service.h"
#include "sign/signboard_switch.h"

namespace pg {
namespace {

// Calls `fn` with the controller while it exists.
template <class Fn>
auto weakly(const std::shared_ptr<Controller*>& self, Fn fn) {
  // Locking keeps the cell alive, not the controller it points to. That is enough because
  // everything runs on one thread, so the destructor cannot start between the lock and the end of
  // `fn`.
  return [weak = std::weak_ptr<Controller*>(self), fn] {
    if (const auto c = weak.lock()) fn(**c);
  };
}

constexpr const char* kScreenModes = "screenModes";

// The stored per-screen choices; anything but an object is reported and read as
// none (it is replaced once a screen gets a choice).
nlohmann::json loadScreenModes(const Defaults& defaults) {
  const auto it = defaults.all().find(kScreenModes);
  if (it == defaults.all().end()) return nlohmann::json::object();
  if (!it->is_object()) {
    log(std::string("controller: stored \"") + kScreenModes +
        "\" is not an object; every screen shows the mode of all screens");
    return nlohmann::json::object();
  }
  // A few lines name the entries; a file with thousands of them gets one count more.
  constexpr int kShown = 5;
  int unoffered = 0;
  for (const auto& [identity, value] : it->items()) {
    // A value that is not a string counts as no mode, so it is reported like an unknown name.
    const auto mode =
        value.is_string() ? modes::fromRawValue(value.get<std::string>()) : std::optional<Mode>();
    if (mode && modes::isOffered(*mode)) continue;
    // The count goes on past the limit: with 8 such entries, five are named and the line after the
    // loop reports 3 more. The replace handler matters because `dump` would otherwise throw on
    // text that is not valid UTF-8.
    if (++unoffered <= kShown)
      log("controller: screen \"" + identity + "\" has the stored mode " +
          value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
          ", which is not offered; it shows " + std::string(modes::rawValue(modes::firstChoice())));
  }
  if (unoffered > kShown)
    log("controller: " + std::to_string(unoffered - kShown) +
        " more screens have a stored mode that is not offered");
  return *it;
}

}  // namespace

// `self_` is made in the initialiser list because the body already hands out weak references to
// it, and updateDisplays below builds scenes whose `active` callback needs one.
Controller::Controller(Desktop& desktop, LoginItem& loginItem, ProgramParts& parts,
                       ControllerOptions options)
    : desktop_(desktop),
      loginItem_(loginItem),
      parts_(parts),
      loop_(parts.loop()),
      defaults_(parts.settings()),
      cpus_(pg::usableCpus()),
      updater_(parts.updater()),
      sceneFactory_(
          options.sceneFactory
              ? std::move(options.sceneFactory)
              : [&parts](Mode mode, Display& display,
                         std::function<bool()>
                             active) { return sceneFor(mode, display, parts, std::move(active)); }),
      gpuTimings_(parts.gpuTimings()),
      mode_(modes::fromStored(defaults_.string("mode"))),
      screenModes_(loadScreenModes(defaults_)),
      menu_(updater_.available(), appVersion()),
      self_(std::make_shared<Controller*>(this)) {
  menu_.onAction = [this](const MenuItem& item) { perform(item); };
  desktop_.setMenu(&menu_);
  // Read before the displays are made: updateDisplays ends in applyState here, which shows or
  // hides the windows by this value.
  onAC_ = desktop_.isOnAC();
  updateDisplays();

  DesktopHandlers h;
  h.screensChanged = weakly(self_, [](Controller& c) { c.screensChanged(); });
  h.powerChanged = weakly(self_, [](Controller& c) { c.powerChanged(); });
  h.screensDidSleep = weakly(self_, [](Controller& c) { c.screensDidSleep(); });
  h.screensDidWake = weakly(self_, [](Controller& c) { c.screensDidWake(); });
  h.sessionDidResignActive = weakly(self_, [](Controller& c) { c.sessionDidResignActive(); });
  h.sessionDidBecomeActive = weakly(self_, [](Controller& c) { c.sessionDidBecomeActive(); });
  h.menuWillOpen = weakly(self_, [](Controller& c) { c.menuWillOpen(); });
  desktop_.setHandlers(std::move(h));
  applyFrameBudget();

  // Catches what no handler announces; applyState asks again for things such as the login item and
  // each window's occlusion.
  safetyNet_ = loop_.every(30, weakly(self_, [](Controller& c) { c.applyState(); }));
  // What the games do, wherever it came from, shows in the menu; the handles are
  // members, so no call comes after the controller.
  const auto heard = [this](const GameEvent&) { applyState(); };
  gardenHeard_ = parts_.garden().events().subscribe(heard);
  groveHeard_ = parts_.grove().events().subscribe(heard);
  defaults_.watchSaving(*this);
}

// The order matters. Releasing `self_` first makes callbacks still held by the loop, the windows
// or the scenes do nothing while the rest is taken down. The desktop then lets go of the handlers
// and of `menu_`, which is about to be destroyed, and each scene is stopped before it is freed,
// while its display and window still exist.
Controller::~Controller() {
  defaults_.unwatchSaving(*this);
  self_.reset();
  desktop_.setHandlers({});
  desktop_.setMenu(nullptr);
  for (Entry& e : displays_) {
    if (e.display->scene) e.display->scene->stop();
    e.display->scene.reset();
    e.window->hide();
  }
}

void Controller::screensChanged() {
  if (screensLater_.valid()) return;
  const double now = loop_.now();
  if (!screensTaken_ || now - *screensTaken_ >= kScreensQuiet) {
    screensTaken_ = now;
    updateDisplays();
    return;
  }
  screensLater_ =
      loop_.after(*screensTaken_ + kScreensQuiet - now, weakly(self_, [](Controller& c) {
        // The late update starts a quiet time of its own, so a steady stream of changes leads to
        // about one update a second.
        c.screensTaken_ = c.loop_.now();
        c.updateDisplays();
      }));
}

void Controller::updateDisplays() {
  std::vector<ScreenInfo> screens = desktop_.screens();
  // The variable counts as soon as it is present, whatever its value. The screen kept is the
  // first, which the desktop promises is the primary one.
  if (desktop_.environment("ORRAVANE_MAIN_ONLY") && screens.size() > 1) screens.resize(1);
  if (!onlyPanelsMoved(screens)) return rebuildDisplays(screens);
  for (size_t i = 0; i < screens.size(); ++i) {
    Display& d = *displays_[i].display;
    // The scene hears of a new free area only when setPanels returns true.
    if (d.setPanels(screens[i].panels, screens[i].menuBarHeight) && d.scene)
      d.scene->freeAreaChanged();
  }
}

// Compares by position, so the same screens in another order count as a change and are rebuilt. An
// empty list is false even when nothing is shown yet: the constructor's first call then still goes
// through rebuildDisplays and so reaches applyState on a machine without screens.
bool Controller::onlyPanelsMoved(const std::vector<ScreenInfo>& screens) const {
  if (screens.size() != displays_.size() || screens.empty()) return false;
  for (size_t i = 0; i < screens.size(); ++i) {
    const ScreenInfo& a = screens[i];
    const ScreenInfo& b = displays_[i].display->screen();
    if (a.name != b.name || a.make != b.make || a.model != b.model || a.serial != b.serial ||
        a.width != b.width || a.height != b.height || a.scale != b.scale)
      return false;
  }
  return true;
}

void Controller::rebuildDisplays(const std::vector<ScreenInfo>& screens) {
  // Every scene is stopped and every window hidden before the first scene is freed, and the scenes
  // go before `displays_` is cleared because each was built with a reference to its display.
  for (Entry& e : displays_) {
    if (e.display->scene) e.display->scene->stop();
    e.window->hide();
  }
  for (Entry& e : displays_) e.display->scene.reset();
  displays_.clear();

  // The result is matched to `screens` by index. Identities, unlike positions, are the keys under
  // which a screen's own mode is stored.
  const std::vector<std::string> identities = screenIdentities(screens);
  for (size_t i = 0; i < screens.size(); ++i) {
    const ScreenInfo& screen = screens[i];
    Entry e;
    e.identity = identities[i];
    e.display = std::make_shared<Display>(screen, loop_, &gpuTimings_);
    e.window = desktop_.makeWindow(e.display);
    e.window->setOcclusionChanged(weakly(self_, [](Controller& c) { c.applyState(); }));
    displays_.push_back(std::move(e));
  }
  // Scenes start after the loop, once all entries are in `displays_`, since isActive looks a
  // display up there.
  startScenes();
}

void Controller::startScenes() {
  for (Entry& e : displays_) startScene(e);
  applyState();
}

// Replaces the scene of one entry and leaves the windows and pausing alone; the callers run
// applyState afterwards. The old scene is stopped and freed before the display is cleared and the
// new one is made. With mode off the display stays empty.
void Controller::startScene(Entry& e) {
  Display& d = *e.display;
  if (d.scene) d.scene->stop();
  d.scene.reset();
  d.clear();
  e.mode = modeFor(e.identity);
  // Both captures are weak. The display owns the scene that gets this callback, so a shared
  // pointer to the display would keep the pair alive in a cycle. Once either is gone the answer is
  // false.
  std::function<bool()> active = [weak = std::weak_ptr<Controller*>(self_),
                                  display = std::weak_ptr<Display>(e.display)] {
    const auto c = weak.lock();
    const auto d = display.lock();
    return c && d && (*c)->isActive(*d);
  };
  if (e.mode != Mode::off) d.scene = sceneFactory_(e.mode, d, std::move(active));
}

// Compares what each entry shows with what it should show now, so a screen whose result is
// unchanged keeps its running scene. applyState runs even when nothing restarts, because the menu
// also tells a screen's own choice from a followed one.
void Controller::restartChangedScenes() {
  for (Entry& e : displays_)
    if (modeFor(e.identity) != e.mode) startScene(e);
  applyState();
}

// A missing key and an unusable value differ: without a key the screen follows `mode_`, while a
// stored number, say, still counts as a choice of its own and becomes the fallback mode.
std::optional<Mode> Controller::screenMode(const std::string& identity) const {
  const auto it = screenModes_.find(identity);
  if (it == screenModes_.end()) return std::nullopt;
  // As the stored "mode": unknown or not offered falls back to the first choice.
  return modes::fromStored(it->is_string() ? std::optional<std::string>(it->get<std::string>())
                                           : std::nullopt);
}

Mode Controller::modeFor(const std::string& identity) const {
  return screenMode(identity).value_or(mode_);
}

bool Controller::showing(Mode mode) const {
  if (displays_.empty()) return mode_ == mode;
  return std::any_of(displays_.begin(), displays_.end(),
                     [mode](const Entry& e) { return e.mode == mode; });
}

// Matches by address, not identity. The pointer returned is valid until `displays_` changes.
const Controller::Entry* Controller::entryFor(const Display& display) const {
  for (const Entry& e : displays_)
    if (e.display.get() == &display) return &e;
  return nullptr;
}

bool Controller::isActive(const Display& display) const {
  const Entry* e = entryFor(display);
  return e != nullptr && e->mode != Mode::off && onAC_ && awake() && e->window->isVisible() &&
         !e->window->isOccluded();
}

// For each entry the window is shown or hidden first, because occlusion and isActive are read from
// the window afterwards. Sleep and an inactive session do not hide a window, they only pause it;
// mode off and battery power hide it.
void Controller::applyState() {
  desktop_.willApplyState();
  for (Entry& e : displays_) {
    if (e.mode != Mode::off && onAC_) {
      // The redraw is asked for only on the step from hidden to shown, not on each of the repeated
      // calls.
      if (!e.window->isVisible()) {
        e.window->show();
        e.window->requestRedraw();
      }
    } else {
      e.window->hide();
    }
    e.display->covered = e.window->isOccluded();
    const bool active = isActive(*e.display);
    e.display->setPaused(!active);
    if (e.display->scene) e.display->scene->refresh(active);
  }
  watchGames();

  // The symbol follows the mode for all screens, even if each screen has its own; the tooltip is
  // also given what each one shows.
  const std::string symbol(modes::symbol(mode_));
  std::vector<ScreenShows> shows;
  for (const Entry& e : displays_) shows.push_back({screenTitle(e.display->screen()), e.mode});
  const std::string tooltip = trayTooltip(mode_, shows);
  if (symbol != traySymbol_ || tooltip != trayTooltip_) {
    traySymbol_ = symbol;
    trayTooltip_ = tooltip;
    desktop_.setTrayIcon(symbol, tooltip);
  }

  MenuState state;
  state.mode = mode_;
  state.loginItemOn = loginItem_.isOn();
  state.frameBudget = frameBudget();
  state.savingFails = defaults_.savingFails();
  state.garden = &parts_.garden();
  state.grove = &parts_.grove();
  // The order of `displays_` is kept, as chooseScreenMode uses the payload's screen number as an
  // index into that list. Each row carries both the screen's own choice, if there is one, and the
  // mode shown.
  for (const Entry& e : displays_)
    state.screens.push_back({screenTitle(e.display->screen()), screenMode(e.identity), e.mode});
  if (signboardOn) {
    const SignService& sign = parts_.sign();
    const SignAd& ad = sign.current();
    state.sign = SignMenuState{ad.shownLinkTitle(), ad.linkURL.has_value(),
                               sign.feed().advertiseURL.has_value()};
  }
  if (menu_.refresh(state)) desktop_.menuChanged();
  if (stateApplied) stateApplied();
}

// The flag is ignored because applyState asks `defaults_` itself, and by the time the posted call
// runs the answer may have changed.
void Controller::savingChanged(bool) {
  loop_.post(weakly(self_, [](Controller& c) { c.applyState(); }));
}

// The games are resumed before applyState, which may start their watches again through watchGames.
void Controller::setScreensAwake(bool v) {
  screensAwake_ = v;
  if (v) woke();
  applyState();
}

void Controller::setSessionActive(bool v) {
  sessionActive_ = v;
  if (v) woke();
  applyState();
}

void Controller::woke() {
  // Time away must not count as growth.
  parts_.garden().resume();
  parts_.grove().resume();
}

// This event also covers the power saver, so the frame budget is worked out again even when
// `onAC_` stays the same.
void Controller::powerChanged() {
  onAC_ = desktop_.isOnAC();
  applyFrameBudget();
  applyState();
}

int Controller::frameBudget() const {
  return frame_budget::stored(defaults_, cpus_);
}

// Does not go through applyState, so it calls `stateApplied` itself to let the listener hear of
// the new budget.
void Controller::setFrameBudget(int percent) {
  defaults_.setInteger("frameBudget", percent);
  applyFrameBudget();
  if (stateApplied) stateApplied();
}

void Controller::applyFrameBudget() {
  desktop_.setFrameBudget(frame_budget::coreShare(frameBudget(), desktop_.isPowerSaver()));
}

void Controller::watchGames() {
  // Often enough that a covered garden never meets the two-minute gap.
  constexpr double kUnseenTick = 20;
  // A watch already held is left as it is, so the frequent calls from applyState do not replace
  // it. The clock comes as a function and is fetched only when a watch has to be made.
  const auto keep = [](GameClock::Watch& watch, bool wanted, auto clock) {
    if (!wanted)
      watch.reset();
    else if (!watch)
      watch = clock().watch(kUnseenTick);
  };
  // Mains power and occlusion do not count here: a garden hidden on battery power goes on growing
  // as long as the screens are awake and the session is active.
  keep(gardenWatch_, awake() && showing(Mode::mushroom),
       [this]() -> GameClock& { return parts_.garden().clock(); });
  keep(groveWatch_, awake() && showing(Mode::bamboo),
       [this]() -> GameClock& { return parts_.grove().clock(); });
}

// The clocks are brought up to now before applyState fills the menu; otherwise its figures could
// be as old as the last tick.
void Controller::menuWillOpen() {
  if (showing(Mode::mushroom)) parts_.garden().clock().advanceNow();
  if (showing(Mode::bamboo)) parts_.grove().clock().advanceNow();
  applyState();
}

// The cases that act on the garden or grove do not call applyState; the subscriptions made in the
// constructor do so when the games report an event. An item without a payload is handled as one
// with an empty payload.
void Controller::perform(const MenuItem& item) {
  const std::string payload = item.payload.value_or("");
  switch (item.action) {
    case MenuAction::choose:
      choose(payload);
      break;
    case MenuAction::mist:
      parts_.garden().mist();
      break;
    case MenuAction::harvest:
      parts_.garden().harvest();
      break;
    case MenuAction::buyLog:
      buyLog(payload);
      break;
    case MenuAction::fertilize:
      parts_.grove().fertilize();
      break;
    case MenuAction::digShoots:
      parts_.grove().digShoots();
      break;
    case MenuAction::fellBamboo:
      parts_.grove().fell();
      break;
    case MenuAction::chooseBamboo:
      chooseBamboo(payload);
      break;
    case MenuAction::chooseScreenMode:
      chooseScreenMode(payload);
      break;
    case MenuAction::chooseBudget:
      if (auto percent = payloadNumber(payload, kBudgetPrefix)) setFrameBudget(int(*percent));
      break;
    case MenuAction::openSign:
    case MenuAction::openAdvertise:
      // Only with the signboard built in; its items never show otherwise. The
      // address is checked again now: the cached advertise address was stored unchecked.
      if (signboardOn) {
        const SignService& sign = parts_.sign();
        const auto address =
            SignSafety::https(item.action == MenuAction::openSign ? sign.current().linkURL
                                                                  : sign.feed().advertiseURL);
        if (address) desktop_.openURL(address->url);
      }
      break;
    case MenuAction::toggleLogin:
      toggleLogin();
      break;
    case MenuAction::checkUpdates:
      updater_.check();
      break;
    case MenuAction::quit:
      desktop_.quit();
      break;
    case MenuAction::none:
      break;
  }
}

// An unknown name or the current mode returns before anything is stored or restarted. `mode_` has
// to be set before restartChangedScenes, which compares against it through modeFor.
void Controller::choose(const std::string& rawMode) {
  const auto mode = modes::fromRawValue(rawMode);
  if (!mode || *mode == mode_) return;
  mode_ = *mode;
  defaults_.setString("mode", rawMode);
  // Screens with a choice of their own keep their scenes.
  restartChangedScenes();
}

// The screen number is valid only for the present list, so it is checked, as a screen may have
// gone since the menu was filled, and turned into an identity before storing.
void Controller::chooseScreenMode(const std::string& payload) {
  const auto choice = parseScreenModePayload(payload);
  if (!choice || choice->screen >= displays_.size()) return;
  chooseForScreen(displays_[choice->screen].identity, choice->mode);
}

// Returns early when nothing would change, which spares a write and a refresh. A choice equal to
// `mode_` is still stored: if both are bamboo and `mode_` later becomes mushroom, this screen
// stays on bamboo.
void Controller::chooseForScreen(const std::string& identity, std::optional<Mode> mode) {
  if (identity.empty()) return;
  if (mode) {
    const nlohmann::json raw = std::string(modes::rawValue(*mode));
    const auto it = screenModes_.find(identity);
    if (it != screenModes_.end() && *it == raw) return;
    screenModes_[identity] = raw;
  } else {
    if (screenModes_.erase(identity) == 0) return;
  }
  // With no choice left the settings look as if there never was one.
  if (screenModes_.empty())
    defaults_.remove(kScreenModes);
  else
    defaults_.setObject(kScreenModes, screenModes_);
  restartChangedScenes();
}

// A payload such as "kind:2" stands for entry 2 of MushroomKind::all; the number is checked before
// it is used as an index.
void Controller::buyLog(const std::string& payload) {
  const auto n = payloadNumber(payload, "kind:");
  if (!n || !MushroomKind::valid(*n)) return;
  parts_.garden().buy(MushroomKind::all[size_t(*n)]);
}

void Controller::chooseBamboo(const std::string& payload) {
  const auto n = payloadNumber(payload, "bamboo:");
  if (!n || *n >= static_cast<int64_t>(BambooKind::all.size())) return;
  parts_.grove().choose(BambooKind::all[size_t(*n)]);
}

// applyState reads the login item again, so the menu shows what really took effect, not what was
// asked for.
void Controller::toggleLogin() {
  loginItem_.set(!loginItem_.isOn());
  applyState();
}

void Controller::startDemo(const std::string& game) {
  demoGame_ = game;
  demoCount_ = 0;
  demoTicker_ = loop_.every(1, weakly(self_, [](Controller& c) { c.demoTick(); }));
}

void Controller::demoTick() {
  ++demoCount_;
  if (demoGame_ == "bamboo") {
    BambooGrove& grove = parts_.grove();
    // Digs on ticks 12, 24 and so on, and then only with at least six shoots ready; felling below
    // is tested on each tick and needs at least 14 grown.
    if (demoCount_ % 12 == 0 && grove.readyShoots().size() > 5) grove.digShoots();
    if (grove.grownBamboo().size() > 13) grove.fell();
    // Looks no further than the first locked kind: if the points do not reach its price, a later
    // one is not tried. The points are the garden's, even though the grove is being played.
    for (const BambooKind& kind : BambooKind::all) {
      if (grove.unlocked.count(kind.id) > 0) continue;
      if (parts_.garden().points >= kind.price) grove.choose(kind);
      break;
    }
  } else {
    Garden& garden = parts_.garden();
    if (garden.ripeCount() > 7) garden.harvest();
    // Takes the first kind after entry 0 that is on no slot. If it can be paid for, it is bought
    // and the tick ends; if not, the search stops there and the first kind may still fill an empty
    // slot below.
    for (size_t k = 1; k < MushroomKind::all.size(); ++k) {
      const MushroomKind& kind = MushroomKind::all[k];
      if (std::find(garden.slots.begin(), garden.slots.end(), kind.id) != garden.slots.end())
        continue;
      if (garden.points < kind.price) break;
      garden.buy(kind);
      return;
    }
    const MushroomKind& first = MushroomKind::all[0];
    for (int64_t slot : garden.slots) {
      if (slot != -1) continue;
      // The first kind is bought only with fewer than 40 points: at 45 an empty slot stays empty
      // and the points are kept.
      if (garden.points < first.price || garden.points >= 40) break;
      garden.buy(first);
      return;
    }
  }
  applyState();
}

}  // namespace pg
