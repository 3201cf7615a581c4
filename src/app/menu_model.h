#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/mode.h"

namespace pg {

class Garden;
class BambooGrove;

enum class MenuAction {
  none,
  choose,
  mist,
  harvest,
  buyLog,
  fertilize,
  digShoots,
  fellBamboo,
  chooseBamboo,
  chooseScreenMode,
  chooseBudget,
  openSign,
  openAdvertise,
  toggleLogin,
  checkUpdates,
  quit,
};

// One entry of the tray menu. `id` is unique within its model and never changes.
struct MenuItem {
  int id = 0;
  bool separator = false;
  int tag = 0;  // 0 = none
  std::optional<std::string> payload;
  std::string title;
  bool checked = false;
  bool hidden = false;
  bool enabled = true;
  std::string symbol;  // icon name, empty for none
  std::string shortcut;
  MenuAction action = MenuAction::none;
  std::vector<MenuItem> submenu;  // a submenu when not empty
};

// Item tags.
namespace MenuTag {
inline constexpr int gameSeparator = 900;
inline constexpr int mist = 901;
inline constexpr int logShop = 902;
inline constexpr int harvest = 903;
inline constexpr int tally = 904;
inline constexpr int signLink = 905;
inline constexpr int advertise = 906;
inline constexpr int fertilize = 910;
inline constexpr int dig = 911;
inline constexpr int fell = 912;
inline constexpr int groveTally = 913;
inline constexpr int bambooKind = 914;
inline constexpr int openAtLogin = 920;
inline constexpr int frameBudget = 921;
inline constexpr int version = 922;
inline constexpr int eachScreen = 930;

// The mushroom logs' own items, shown while a screen shows the logs.
inline bool mushroomOnly(int tag) {
  return tag >= gameSeparator && tag <= tally;
}
// Shown while either game shows: the separator and the sign's two entries.
inline bool eitherGame(int tag) {
  return tag == gameSeparator || tag == signLink || tag == advertise;
}
inline bool signEntry(int tag) {
  return tag == signLink || tag == advertise;
}
// The bamboo grove's own items.
inline bool bambooOnly(int tag) {
  return tag >= fertilize && tag <= bambooKind;
}
}  // namespace MenuTag

// Screens the "Each screen" submenu can list; more are left out of it.
inline constexpr size_t kMenuScreens = 8;

// The payload of a per-screen item: "screen:<n>:<raw mode>", or
// "screen:<n>:same" for following the mode of all screens; n counts the screens
// from 0 in the controller's order.
std::string screenModePayload(size_t screen, const std::string& rawModeOrSame);
struct ScreenModeChoice {
  size_t screen = 0;
  std::optional<Mode> mode;  // none: the same as all screens
};
std::optional<ScreenModeChoice> parseScreenModePayload(const std::string& payload);

// The number after `prefix` in a payload as the menu writes it ("kind:3" gives 3):
// decimal digits only, no sign or space; none for anything else. Whether the
// number names a kind is the caller's to check.
std::optional<int64_t> payloadNumber(std::string_view payload, std::string_view prefix);

// The payload of a frame budget step: "budget:<per cent>".
inline constexpr std::string_view kBudgetPrefix = "budget:";

// One connected screen as the "Each screen" submenu shows it.
struct ScreenMenuState {
  std::string title;           // "U27 (DP-1)"
  std::optional<Mode> chosen;  // its own choice (after fallback); none: follows `mode`
  Mode shows = Mode::off;      // what it shows
};

// The signboard's part of the menu, given only with the signboard built in.
struct SignMenuState {
  std::string linkTitle;  // the current entry's link title in the interface language
  bool hasLink = false;   // the current entry has a link
  bool hasAdvertise = false;
};

// What the menu shows besides its fixed items.
struct MenuState {
  Mode mode = Mode::off;
  bool loginItemOn = false;
  const Garden* garden = nullptr;       // null: game lines keep their texts
  const BambooGrove* grove = nullptr;   // null: likewise
  std::optional<SignMenuState> sign{};  // none: no signboard, its items stay hidden
  // The connected screens in order. A game's commands show while any of them shows
  // the game; with none, while `mode` is the game.
  std::vector<ScreenMenuState> screens{};
  int frameBudget = 0;       // per cent, as stored; the step that matches is checked
  bool savingFails = false;  // the version line says changes are not being saved
};

// The tray menu: built once, afterwards only titles, check marks, hidden and
// enabled change (`refresh`). A desktop mirrors it and calls `trigger` with the id
// of the item the user chose.
class MenuModel {
 public:
  // `withUpdates` adds "Check for Updates…"; `version` is shown in the version line.
  MenuModel(bool withUpdates, const std::string& version);

  const std::vector<MenuItem>& items() const { return items_; }

  // Applies the refresh rules to every item; returns whether anything changed.
  bool refresh(const MenuState& state);
  // Bumped whenever `refresh` changes something.
  uint64_t revision() const { return revision_; }

  // Chooses the item with `id` (anywhere in the tree) if it is visible and enabled
  // with its parents: calls the handler. False when there is no such item.
  bool trigger(int id);
  std::function<void(const MenuItem&)> onAction;

  const MenuItem* find(int id) const;
  const MenuItem* findTag(int tag) const;
  // The first item, depth first, carrying `payload`.
  const MenuItem* findByPayload(const std::string& payload) const;
  // The first item, depth first, that does `action`; separators never match.
  const MenuItem* findAction(MenuAction action) const;
  // The items from the top level down to the one with `id`; empty when there is none.
  std::vector<const MenuItem*> pathTo(int id) const;

 private:
  std::vector<MenuItem> items_;
  std::string version_;
  uint64_t revision_ = 0;
  int nextId_ = 1;
};

}  // namespace pg
