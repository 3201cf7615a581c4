/*
 * Lets callers press menu items by name and reads the menu and the program's state back as JSON. A
 * choosing call checks its words, has the controller bring the menu up to date with menuWillOpen,
 * looks the item up by payload or action and hands it to triggerItem. Words that mean nothing give
 * badArgument; things that exist but cannot be chosen give refused. The frame budget goes straight
 * to the controller instead. News travels the other way, from the controller's stateApplied hook
 * to stateChanged.
 */
#include "app/menu_control.h"

#include <array>
#include <cmath>
#include <utility>

#include "app/application.h"
#include "app/frame_budget_setting.h"
#include "app/program_state.h"
#include "app/screen_identity.h"
#include "game/bamboo_grove.h"
#include "game/bamboo_kind.h"
#include "game/garden.h"
#include "game/mushroom_kind.h"
#include "platform/locale/language.h"

namespace pg {
namespace {

// Read in both directions, and its order is the order in which activate lists the valid actions.
// An action without a row is reported as "none" and cannot be activated. The size must equal the
// number of rows: a spare one would hold a null name, which the lookups would read as text.
constexpr std::array<std::pair<MenuAction, const char*>, 16> kActionNames = {{
    {MenuAction::none, "none"},
    {MenuAction::choose, "choose"},
    {MenuAction::mist, "mist"},
    {MenuAction::harvest, "harvest"},
    {MenuAction::buyLog, "buyLog"},
    {MenuAction::fertilize, "fertilize"},
    {MenuAction::digShoots, "digShoots"},
    {MenuAction::fellBamboo, "fellBamboo"},
    {MenuAction::chooseBamboo, "chooseBamboo"},
    {MenuAction::chooseScreenMode, "chooseScreenMode"},
    {MenuAction::chooseBudget, "chooseBudget"},
    {MenuAction::openSign, "openSign"},
    {MenuAction::openAdvertise, "openAdvertise"},
    {MenuAction::toggleLogin, "toggleLogin"},
    {MenuAction::checkUpdates, "checkUpdates"},
    {MenuAction::quit, "quit"},
}};

// Calls itself for submenus. A separator has three keys only, and "submenu" is left out when there
// is none, while "object" is always there for other items, null without a payload.
nlohmann::json itemJson(const MenuItem& item) {
  nlohmann::json j;
  if (item.separator) return {{"separator", true}, {"hidden", item.hidden}, {"tag", item.tag}};
  j["title"] = item.title;
  j["checked"] = item.checked;
  j["hidden"] = item.hidden;
  j["enabled"] = item.enabled;
  j["action"] = menuActionName(item.action);
  j["object"] = item.payload ? nlohmann::json(*item.payload) : nullptr;
  j["tag"] = item.tag;
  if (!item.submenu.empty()) {
    j["submenu"] = nlohmann::json::array();
    for (const MenuItem& s : item.submenu) j["submenu"].push_back(itemJson(s));
  }
  return j;
}

ControlResult refuse(std::string why) {
  return {ControlResult::Status::refused, std::move(why)};
}
ControlResult bad(std::string why) {
  return {ControlResult::Status::badArgument, std::move(why)};
}

// Which mode shows a game item, from the tag of its top-level item.
std::optional<Mode> modeShowing(int tag) {
  // Both ranges rest on the numeric order of the MenuTag values, so a tag added between two of
  // these ends counts as that game's.
  if (tag >= MenuTag::gameSeparator && tag <= MenuTag::tally) return Mode::mushroom;
  if (tag >= MenuTag::fertilize && tag <= MenuTag::bambooKind) return Mode::bamboo;
  return std::nullopt;
}

std::string quoted(const std::string& title) {
  return L("「", "\"") + title + L("」", "\"");
}

// "0 (Shiitake), 1 (...)": the ids a kind argument may take.
template <class Kinds>
std::string kindList(const Kinds& kinds) {
  std::string out;
  for (const auto& k : kinds)
    out += (out.empty() ? "" : ", ") + std::to_string(k.id) + " (" + k.name() + ")";
  return out;
}

// A caller's word as it appears in a message: long input is cut, not echoed whole.
std::string shown(const std::string& word) {
  constexpr size_t kMax = 40;
  return word.size() <= kMax ? word : word.substr(0, kMax) + "...";
}

// At most six digits are read, so the sum stays below 1000000 and cannot overflow. Signs and
// spaces are refused, leading zeros pass ("007" is 7), and the caller still has to check that such
// a kind exists.
std::optional<int64_t> kindId(const std::string& s) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

const char* menuActionName(MenuAction action) {
  for (const auto& [a, name] : kActionNames)
    if (a == action) return name;
  return "none";
}

std::optional<MenuAction> menuActionFromName(std::string_view name) {
  for (const auto& [a, n] : kActionNames)
    if (name == n) return a;
  return std::nullopt;
}

MenuControl::MenuControl(Application& app) : app_(app) {
  // The state is recorded before the hook is set, so applying a state that changes nothing reports
  // nothing the first time either.
  lastState_ = state().dump();
  app_.controller().stateApplied = [this] { stateApplied(); };
}

MenuControl::~MenuControl() {
  // The hook captures `this`, so it must not outlive the object. The controller has one such hook,
  // and a second MenuControl would take it over.
  app_.controller().stateApplied = nullptr;
}

void MenuControl::stateApplied() {
  nlohmann::json now = state();
  std::string text = now.dump();
  // States are compared as their JSON text, so anything programState writes counts as a change.
  // The new text is kept before the callback runs, so a state applied from inside it is compared
  // with the right one.
  if (text == lastState_) return;
  lastState_ = std::move(text);
  if (stateChanged) stateChanged(now);
}

ControlResult MenuControl::chooseMode(const std::string& raw) {
  const auto mode = modes::fromRawValue(raw);
  std::string valid;
  for (Mode m : modes::available())
    valid += (valid.empty() ? "" : ", ") + std::string(modes::rawValue(m));
  if (!mode) return bad("unknown mode '" + shown(raw) + "'; valid modes: " + valid);
  // A mode of the scene table that the menu leaves out is real, just not offered.
  if (!modes::isOffered(*mode))
    return refuse("mode '" + raw + "' is not offered; offered modes: " + valid);
  Controller& c = app_.controller();
  // The refresh comes before the lookup, so the item found has the hidden and enabled marks of
  // this moment.
  c.menuWillOpen();
  const MenuItem* item = c.menu().findByPayload(raw);
  if (item == nullptr || item->action != MenuAction::choose)
    return refuse("the menu has no item for mode '" + raw + "'");
  return triggerItem(*item);
}

ControlResult MenuControl::chooseScreenMode(const std::string& screen, const std::string& raw) {
  const auto mode = modes::fromRawValue(raw);
  std::string valid;
  for (Mode m : modes::available())
    valid += (valid.empty() ? "" : ", ") + std::string(modes::rawValue(m));
  if (raw != "same" && !mode)
    return bad("unknown mode '" + shown(raw) + "'; valid modes: " + valid + ", same");
  if (raw != "same" && !modes::isOffered(*mode))
    return refuse("mode '" + raw + "' is not offered; offered modes: " + valid + ", same");
  Controller& c = app_.controller();
  const auto& displays = c.displays();
  size_t index = displays.size();
  // The second condition ends the loop at the first match; an index still equal to the size
  // afterwards means no screen matched.
  for (size_t i = 0; i < displays.size() && index == displays.size(); ++i)
    if (screen == displays[i].identity || screenMatches(displays[i].display->screen(), screen))
      index = i;
  if (index == displays.size()) {
    std::string valid;
    for (const Controller::Entry& e : displays)
      valid += (valid.empty() ? "" : ", ") + e.display->screen().name;
    return bad("no screen '" + shown(screen) + "'; screens: " + (valid.empty() ? "none" : valid));
  }
  if (index >= kMenuScreens)
    return refuse("the menu lists only the first " + std::to_string(kMenuScreens) + " screens");
  c.menuWillOpen();
  // The position in displays() becomes the number in the payload: "same" for the second display
  // looks for "screen:1:same".
  const MenuItem* item = c.menu().findByPayload(screenModePayload(index, raw));
  if (item == nullptr) return refuse("the menu has no item for mode '" + raw + "'");
  return triggerItem(*item);
}

ControlResult MenuControl::activate(const std::string& name, const std::string& argument) {
  const auto action = menuActionFromName(name);
  // Modes and budgets have calls of their own.
  const auto ownCall = [](MenuAction a) {
    return a == MenuAction::none || a == MenuAction::choose || a == MenuAction::chooseScreenMode ||
           a == MenuAction::chooseBudget;
  };
  if (!action || ownCall(*action)) {
    std::string valid;
    for (const auto& [a, n] : kActionNames)
      if (!ownCall(a)) valid += (valid.empty() ? "" : ", ") + std::string(n);
    return bad("unknown action '" + shown(name) + "'; valid actions: " + valid);
  }
  Controller& c = app_.controller();
  const MenuItem* item = nullptr;
  if (*action == MenuAction::buyLog || *action == MenuAction::chooseBamboo) {
    const bool logs = *action == MenuAction::buyLog;
    const auto id = kindId(argument);
    const int64_t count = logs ? MushroomKind::count : static_cast<int64_t>(BambooKind::all.size());
    if (!id || *id >= count)
      return bad(std::string(logs ? "no mushroom kind '" : "no bamboo kind '") + shown(argument) +
                 "'; kinds: " + (logs ? kindList(MushroomKind::all) : kindList(BambooKind::all)));
    c.menuWillOpen();
    // Built from the parsed number, not from the caller's text, so "03" still finds "kind:3".
    item = c.menu().findByPayload((logs ? "kind:" : "bamboo:") + std::to_string(*id));
  } else {
    if (!argument.empty()) return bad("'" + name + "' takes no argument");
    c.menuWillOpen();
    // Null when the menu was built without that item, as with checkUpdates in a program without
    // updates.
    item = c.menu().findAction(*action);
  }
  if (item == nullptr)
    return refuse(L("このメニューには「", "this menu has no '") + name +
                  L("」がありません", "' item"));
  return triggerItem(*item);
}

ControlResult MenuControl::triggerItem(const MenuItem& item) {
  MenuModel& menu = app_.controller().menu();
  const std::vector<const MenuItem*> path = menu.pathTo(item.id);
  if (path.empty()) return refuse("the item is gone from the menu");
  // Walks from the top-level item down, so a hidden or disabled parent refuses its children too
  // and the outermost obstacle is the one named. The mode in the message comes from the top item's
  // tag, because submenu items carry tag 0. MenuModel::trigger tests the same marks but returns
  // only false, so the reasons have to be found here.
  for (const MenuItem* step : path) {
    if (step->hidden) {
      std::string why =
          quoted(step->title) + L(" は今は表示されていません", " is hidden right now");
      if (const auto mode = modeShowing(path.front()->tag))
        why += L("（表示されるモード: ", " (it shows in mode ") +
               std::string(modes::rawValue(*mode)) + L("）", ")");
      if (path.front()->tag == MenuTag::eachScreen)
        why += L("（画面が2つ以上のときに表示されます）", " (it shows with two or more screens)");
      return refuse(why);
    }
    if (!step->enabled)
      return refuse(quoted(step->title) + L(" は今は選べません", " is disabled right now"));
  }
  if (!menu.trigger(item.id)) return refuse(quoted(item.title) + " does nothing");
  return {};
}

// Needs no menu item, so 40 is accepted although the menu has no such step. The CPU count sets the
// upper end both for the check and for the range named in the refusal.
ControlResult MenuControl::setFrameBudget(const std::string& percent) {
  Controller& c = app_.controller();
  const auto value = frame_budget::parse(percent, c.usableCpus());
  if (!value) return bad(frame_budget::refusal(percent, c.usableCpus()));
  c.setFrameBudget(*value);
  return {};
}

nlohmann::json MenuControl::state() const {
  return programState(app_);
}

nlohmann::json MenuControl::menu() const {
  nlohmann::json items = nlohmann::json::array();
  // Read without calling menuWillOpen first, unlike the choosing calls.
  for (const MenuItem& item : app_.controller().menu().items()) items.push_back(itemJson(item));
  return items;
}

}  // namespace pg
