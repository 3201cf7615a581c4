/*
 * Builds the program's menu as a tree of items and keeps it in step with the program's state. The
 * constructor lays out the whole tree once through MenuBuilder, which numbers the items; refresh
 * then changes titles, checks, hiding and enabling in place, without adding or removing items.
 * Choices carry a text payload such as "kind:2" saying what they stand for, which the refresh
 * helpers parse back, so writer and parser must agree. A click reaches trigger as an id, is
 * checked along the item's chain of parents and leaves through onAction.
 */
#include "app/menu_model.h"

#include <string_view>

#include "app/frame_budget_setting.h"
#include "app/text.h"
#include "game/bamboo_grove.h"
#include "game/bamboo_kind.h"
#include "game/garden.h"
#include "game/mushroom_kind.h"
#include "platform/locale/language.h"

namespace pg {
namespace {

std::string num(int64_t n) {
  return std::to_string(n);
}

// An unlocked kind shows only what it yields; a locked one is worded as a purchase, with its
// price.
std::string bambooKindTitle(const BambooKind& kind, bool unlocked) {
  const std::string name = kind.name();
  const std::string shoot = num(kind.shootValue), bamboo = num(kind.bambooValue);
  if (unlocked)
    return isJapanese() ? name + "（たけのこ" + shoot + "・竹" + bamboo + "ポイント）"
                        : name + " (shoot " + shoot + " · bamboo " + bamboo + " pts)";
  const std::string price = num(kind.price);
  return isJapanese() ? name + "を植える　" + price + "ポイント（たけのこ" + shoot + "・竹" +
                            bamboo + "ポイント）"
                      : "Plant " + name + " · " + price + " pts (shoot " + shoot + " · bamboo " +
                            bamboo + " pts)";
}

// Records whether a refresh changed anything, so the desktop only redraws its menu then.
struct Changes {
  bool any = false;
  template <class T>
  void set(T& field, const T& value) {
    // Equal values are left alone, so `any` stays false over a refresh that finds everything as it
    // was.
    if (field == value) return;
    field = value;
    any = true;
  }
};

// Depth first, an item before its own submenu, so the first match in menu order wins. The pointer
// leads into the vectors themselves and stays good only while no items are added to them.
const MenuItem* findIn(const std::vector<MenuItem>& items,
                       const std::function<bool(const MenuItem&)>& match) {
  for (const MenuItem& item : items) {
    if (match(item)) return &item;
    if (const MenuItem* sub = findIn(item.submenu, match)) return sub;
  }
  return nullptr;
}

// The chain of items from the top level down to `id`.
bool collectPath(const std::vector<MenuItem>& items, int id, std::vector<const MenuItem*>& path) {
  // Each item is pushed before its submenu is searched and popped again if nothing was found
  // there. After a false return `path` is therefore as it was on entry, and after a true one it
  // ends with the item itself.
  for (const MenuItem& item : items) {
    path.push_back(&item);
    if (item.id == id || collectPath(item.submenu, id, path)) return true;
    path.pop_back();
  }
  return false;
}

constexpr std::string_view kScreenPrefix = "screen:";
constexpr std::string_view kSame = "same";

}  // namespace

// Screen 1 with "same" gives "screen:1:same". parseScreenModePayload takes this apart again, so
// the two must change together.
std::string screenModePayload(size_t screen, const std::string& rawModeOrSame) {
  return std::string(kScreenPrefix) + std::to_string(screen) + ":" + rawModeOrSame;
}

// The number after `prefix`: "kind:12" with "kind:" gives 12. A different prefix, no digits or any
// other character gives none, which lets callers pass payloads of other kinds, or an empty text,
// and skip them.
std::optional<int64_t> payloadNumber(std::string_view payload, std::string_view prefix) {
  if (payload.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view rest = payload.substr(prefix.size());
  if (rest.empty()) return std::nullopt;
  int64_t n = 0;
  for (char c : rest) {
    // The bound is tested before multiplying: with n at most (INT64_MAX - 9) / 10, n * 10 + 9
    // still fits. A few of the very largest numbers are refused along with those that would
    // overflow.
    if (c < '0' || c > '9' || n > (INT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<ScreenModeChoice> parseScreenModePayload(const std::string& payload) {
  if (payload.rfind(kScreenPrefix, 0) != 0) return std::nullopt;
  // The search starts behind the prefix, which has a colon of its own. For "screen:1:same" it
  // finds the second colon, and payloadNumber then sees "screen:1".
  const auto colon = payload.find(':', kScreenPrefix.size());
  if (colon == std::string::npos) return std::nullopt;
  const auto n = payloadNumber(std::string_view(payload).substr(0, colon), kScreenPrefix);
  if (!n || *n >= static_cast<int64_t>(kMenuScreens)) return std::nullopt;
  const std::string rest = payload.substr(colon + 1);
  ScreenModeChoice choice;
  choice.screen = size_t(*n);
  // An empty mode in a returned choice means "same as all screens"; no choice at all means the
  // payload is not valid. Callers must keep the two apart.
  if (rest == kSame) return choice;
  choice.mode = modes::fromRawValue(rest);
  if (!choice.mode || !modes::isOffered(*choice.mode)) return std::nullopt;
  return choice;
}

namespace {

// Gives each item the next id of its model as it goes into a list.
class MenuBuilder {
 public:
  // Holds references to the model's list and id counter, so ids run on across submenus and no two
  // items of a model share one. The reference that add returns is good only until the next add to
  // the same list, which may move the items; adding to that item's own submenu does not.
  MenuBuilder(std::vector<MenuItem>& top, int& nextId) : top_(top), nextId_(nextId) {}
  MenuItem& add(std::vector<MenuItem>& into, MenuItem item) {
    item.id = nextId_++;
    into.push_back(std::move(item));
    return into.back();
  }
  MenuItem& add(MenuItem item) { return add(top_, std::move(item)); }
  void separator(std::vector<MenuItem>& into, int tag) {
    MenuItem s;
    s.separator = true;
    s.tag = tag;
    add(into, std::move(s));
  }
  void separator(int tag) { separator(top_, tag); }

 private:
  std::vector<MenuItem>& top_;
  int& nextId_;
};

MenuItem menuItem(std::string title, MenuAction action, int tag, std::string symbol) {
  MenuItem m;
  m.title = std::move(title);
  m.action = action;
  m.tag = tag;
  m.symbol = std::move(symbol);
  return m;
}

// A line that only informs: a tally, the battery note, the version.
MenuItem noteItem(std::string title, int tag) {
  // Being disabled, and having no action, it is turned down by trigger on both counts.
  MenuItem m = menuItem(std::move(title), MenuAction::none, tag, "");
  m.enabled = false;
  return m;
}

// One item per offered mode, in the table's order, with lines before the games and
// before "off". `payload` names what choosing one means.
void addModeChoices(MenuBuilder& b, std::vector<MenuItem>& into, MenuAction action,
                    const std::function<std::string(const std::string& raw)>& payload) {
  for (Mode mode : modes::available()) {
    if (mode == Mode::mushroom || mode == Mode::off) b.separator(into, 0);
    MenuItem m = menuItem(mode == Mode::off ? Text::stop() : modes::title(mode), action, 0,
                          std::string(modes::symbol(mode)));
    m.payload = payload(std::string(modes::rawValue(mode)));
    b.add(into, std::move(m));
  }
}

// Filled from the connected screens on refresh; hidden below two.
void addEachScreen(MenuBuilder& b) {
  // This reference stays valid through the loop because everything added below goes into submenus,
  // not into the top list.
  MenuItem& each =
      b.add(menuItem(L("画面ごと", "Each screen"), MenuAction::none, MenuTag::eachScreen, ""));
  each.hidden = true;
  // All kMenuScreens places are made now, hidden and untitled. Connecting a screen then only fills
  // in and shows a place, so ids and payloads stay the same however the screens change.
  for (size_t n = 0; n < kMenuScreens; ++n) {
    MenuItem& screen = b.add(each.submenu, menuItem("", MenuAction::none, 0, ""));
    screen.hidden = true;
    // Laid out as the modes at the top, so each is where the eye expects it.
    addModeChoices(b, screen.submenu, MenuAction::chooseScreenMode,
                   [n](const std::string& raw) { return screenModePayload(n, raw); });
    b.separator(screen.submenu, 0);
    MenuItem same =
        menuItem(L("全体と同じ", "Same as all screens"), MenuAction::chooseScreenMode, 0, "");
    same.payload = screenModePayload(n, std::string(kSame));
    b.add(screen.submenu, std::move(same));
  }
}

void addLogItems(MenuBuilder& b) {
  b.separator(MenuTag::gameSeparator);
  // These titles are the wording for having nothing to harvest and no tally; refreshLogItem puts
  // in the real ones once there is a garden.
  b.add(menuItem(Text::mist(), MenuAction::mist, MenuTag::mist, "drop.fill"));
  b.add(menuItem(Text::harvestNotYet(), MenuAction::harvest, MenuTag::harvest, "basket.fill"));
  b.add(noteItem("", MenuTag::tally));
}

void addGroveItems(MenuBuilder& b) {
  b.add(menuItem(Text::fertilize(), MenuAction::fertilize, MenuTag::fertilize,
                 "leaf.arrow.triangle.circlepath"));
  b.add(menuItem(Text::digNotYet(), MenuAction::digShoots, MenuTag::dig, "basket.fill"));
  b.add(menuItem(Text::fellNotYet(), MenuAction::fellBamboo, MenuTag::fell, "scissors"));
  b.add(noteItem("", MenuTag::groveTally));
  MenuItem& kinds = b.add(
      menuItem(L("竹の種類", "Bamboo kind"), MenuAction::none, MenuTag::bambooKind, "leaf.circle"));
  for (const BambooKind& kind : BambooKind::all) {
    MenuItem k = menuItem(kind.name(), MenuAction::chooseBamboo, 0, "");
    // The id behind "bamboo:" is what refreshBambooKinds reads back and what MenuControl::activate
    // looks for.
    k.payload = "bamboo:" + num(kind.id);
    b.add(kinds.submenu, std::move(k));
  }
}

void addSignItems(MenuBuilder& b) {
  // Its title comes from the sign, through refreshSignItem.
  b.add(menuItem("", MenuAction::openSign, MenuTag::signLink, "signpost.right.fill"));
  b.add(menuItem(Text::advertise(), MenuAction::openAdvertise, MenuTag::advertise, ""));
}

void addLogShop(MenuBuilder& b) {
  MenuItem& shop = b.add(menuItem(Text::shop(), MenuAction::none, MenuTag::logShop, "cart.fill"));
  for (const MushroomKind& kind : MushroomKind::all) {
    MenuItem k = menuItem(kind.name(), MenuAction::buyLog, 0, "");
    // refreshLogShop finds the shop's items by this prefix alone, not by the shop's tag.
    k.payload = "kind:" + num(kind.id);
    b.add(shop.submenu, std::move(k));
  }
}

void addProgramItems(MenuBuilder& b, bool withUpdates, const std::string& version) {
  b.separator(0);
  b.add(noteItem(Text::batteryNote(), 0));
  b.add(menuItem(L("ログイン時に開く", "Open at Login"), MenuAction::toggleLogin,
                 MenuTag::openAtLogin, ""));
  MenuItem& budget =
      b.add(menuItem(L("描画の負荷", "Drawing Load"), MenuAction::none, MenuTag::frameBudget, ""));
  for (const frame_budget::Step& step : frame_budget::kSteps) {
    MenuItem m = menuItem(L(step.ja, step.en), MenuAction::chooseBudget, 0, "");
    // The step's per cent goes into the payload, where refreshBudget compares it with the stored
    // budget.
    m.payload = std::string(kBudgetPrefix) + num(step.percent);
    b.add(budget.submenu, std::move(m));
  }
  // Without updates the item is missing altogether rather than hidden, so findAction returns null
  // for it.
  if (withUpdates)
    b.add(
        menuItem(L("アップデートを確認…", "Check for Updates…"), MenuAction::checkUpdates, 0, ""));
  b.add(noteItem(Text::versionLine(version, false), MenuTag::version));
  MenuItem q = menuItem(Text::quit(), MenuAction::quit, 0, "");
  q.shortcut = "q";
  b.add(std::move(q));
}

// What a refresh makes of one top-level item. Later rules override earlier ones;
// only the outcome counts as a change.
struct ItemLook {
  bool checked = false;
  bool hidden = false;
  bool enabled = true;
  std::string title;
};

// Whether a screen shows `game`; with no screens known, whether the mode is it.
bool gameShown(const MenuState& state, Mode game) {
  // Once screens are known only what they show counts: a screen may have a mode of its own, so the
  // general mode may be a game that no screen shows.
  if (state.screens.empty()) return state.mode == game;
  for (const ScreenMenuState& s : state.screens)
    if (s.shows == game) return true;
  return false;
}

// Only top-level items pass through here. The choices in submenus have payloads of other forms and
// get their checks from the refresh helpers for their submenus.
void applyChecks(const MenuItem& item, const MenuState& state, const std::string& modeRaw,
                 ItemLook& look) {
  // Mode items (and any other item carrying a string) are checked for the current mode.
  if (item.payload) look.checked = *item.payload == modeRaw;
  if (item.tag == MenuTag::openAtLogin) look.checked = state.loginItemOn;
}

// The step the stored budget is on; none checked for a value set by hand.
void refreshBudget(MenuItem& budget, int percent, Changes& c) {
  for (MenuItem& step : budget.submenu)
    c.set(step.checked, payloadNumber(step.payload.value_or(""), kBudgetPrefix) == percent);
}

// Each game's items show while a screen shows that game; the separator and the
// sign's entries while either does, the sign's only once it is known. "Each screen"
// shows with two screens or more.
void applyVisibility(int tag, const MenuState& state, bool mushroom, bool bamboo, ItemLook& look) {
  // The order matters. The line for the sign comes after the one for either game and can only
  // hide, so an unknown sign stays hidden while a game shows. Tags that no line names keep the
  // look they came with.
  if (MenuTag::mushroomOnly(tag)) look.hidden = !mushroom;
  if (MenuTag::eitherGame(tag)) look.hidden = !(mushroom || bamboo);
  if (MenuTag::signEntry(tag) && !state.sign) look.hidden = true;
  if (MenuTag::bambooOnly(tag)) look.hidden = !bamboo;
  if (tag == MenuTag::eachScreen) look.hidden = state.screens.size() < 2;
}

// Kinds to plant: checked is the one planting, locked ones need the price.
void refreshBambooKinds(MenuItem& kinds, const Garden& garden, const BambooGrove& grove,
                        Changes& c) {
  for (MenuItem& sub : kinds.submenu) {
    const auto n = payloadNumber(sub.payload.value_or(""), "bamboo:");
    // The id doubles as the position in BambooKind::all, so it is checked against the size before
    // it is used as an index.
    if (!n || *n >= static_cast<int64_t>(BambooKind::all.size())) continue;
    const BambooKind& kind = BambooKind::all[size_t(*n)];
    const bool unlocked = grove.unlocked.count(*n) > 0;
    c.set(sub.title, bambooKindTitle(kind, unlocked));
    c.set(sub.checked, *n == grove.planting);
    // An unlocked kind can be chosen with no points left; a locked one priced at 50 becomes
    // choosable at exactly 50.
    c.set(sub.enabled, unlocked || garden.points >= kind.price);
  }
}

// The grove's items say what they would do now.
void refreshGroveItem(MenuItem& item, const Garden& garden, const BambooGrove& grove,
                      ItemLook& look, Changes& c) {
  // The item's own changes go into `look`, which refresh writes back at the end; only the
  // submenu's items are changed directly through `c`.
  const int tag = item.tag;
  if (tag == MenuTag::fertilize) {
    const bool done = grove.fertilizedToday();
    look.title = done ? Text::fertilized() : Text::fertilize();
    look.enabled = !done;
  }
  if (tag == MenuTag::dig || tag == MenuTag::fell) {
    const bool dig = tag == MenuTag::dig;
    // With a count of 0 the title falls back to the "not yet" wording and the item is disabled, so
    // title and state always agree.
    const int64_t count = dig ? grove.readyCount() : grove.grownCount();
    const int64_t points = dig ? grove.readyValue() : grove.grownValue();
    if (count > 0)
      look.title = dig ? Text::dig(count, points) : Text::fell(count, points);
    else
      look.title = dig ? Text::digNotYet() : Text::fellNotYet();
    look.enabled = count > 0;
  }
  if (tag == MenuTag::bambooKind) refreshBambooKinds(item, garden, grove, c);
  if (tag == MenuTag::groveTally)
    look.title = Text::groveTally(garden.points, grove.dug, grove.felled);
}

// One item per connected screen, its choice checked.
void refreshScreens(MenuItem& each, const std::vector<ScreenMenuState>& screens, Changes& c) {
  // With two screens, places 0 and 1 are shown and the rest hidden; a hidden place keeps its old
  // title and checks until a screen fills it again. Screens beyond the last place are not listed.
  for (size_t n = 0; n < each.submenu.size(); ++n) {
    MenuItem& screen = each.submenu[n];
    const ScreenMenuState* s = n < screens.size() ? &screens[n] : nullptr;
    c.set(screen.hidden, s == nullptr);
    if (s == nullptr) continue;
    c.set(screen.title, s->title);
    for (MenuItem& choice : screen.submenu) {
      const auto parsed = parseScreenModePayload(choice.payload.value_or(""));
      // Both sides may be empty: for a screen that follows the mode of all screens this checks
      // "same" and unchecks the others. Separators have no payload, so they do not parse and are
      // skipped.
      if (parsed) c.set(choice.checked, parsed->mode == s->chosen);
    }
  }
}

// The sign's link names where it goes; entries the sign lacks are hidden.
void refreshSignItem(int tag, const SignMenuState& sign, ItemLook& look) {
  // Only ever hides, never shows, so it has to run after applyVisibility, which would otherwise
  // overwrite its result.
  if (tag == MenuTag::signLink) {
    look.title = Text::signLink(sign.linkTitle);
    if (!sign.hasLink) look.hidden = true;
  }
  if (tag == MenuTag::advertise && !sign.hasAdvertise) look.hidden = true;
}

// The log shop: each kind with its price, cycle, value and how many stand.
void refreshLogShop(MenuItem& shop, const Garden& garden, Changes& c) {
  for (MenuItem& sub : shop.submenu) {
    const auto n = payloadNumber(sub.payload.value_or(""), "kind:");
    // Guards the index below, as the kind's id is also its position in MushroomKind::all.
    if (!n || !MushroomKind::valid(*n)) continue;
    const MushroomKind& kind = MushroomKind::all[size_t(*n)];
    int64_t owned = 0;
    // Slots hold kind ids, so with slots 2, 0, 2 the kind 2 counts as owned twice.
    for (int64_t s : garden.slots) owned += s == *n ? 1 : 0;
    c.set(sub.title, Text::shopItem(kind.name(), kind.price, MushroomKind::hours(kind.cycle),
                                    kind.value, owned));
    c.set(sub.enabled, garden.canBuy(kind));
  }
}

// The logs' items say what they would do now.
void refreshLogItem(MenuItem& item, const Garden& garden, ItemLook& look, Changes& c) {
  const int tag = item.tag;
  if (tag == MenuTag::mist) {
    const bool done = garden.mistedToday();
    look.title = done ? Text::misted() : Text::mist();
    look.enabled = !done;
  }
  if (tag == MenuTag::harvest) {
    const int64_t ripe = garden.ripeCount();
    look.title = ripe < 1 ? Text::harvestNotYet() : Text::harvest(ripe, garden.ripeValue());
    look.enabled = ripe >= 1;
  }
  if (tag == MenuTag::tally) look.title = Text::tally(garden.points, garden.harvested);
  // Called for every top-level item without testing the tag; in submenus other than the shop's the
  // "kind:" prefix does not match and nothing happens.
  refreshLogShop(item, garden, c);
}

}  // namespace

MenuModel::MenuModel(bool withUpdates, const std::string& version) : version_(version) {
  MenuBuilder b(items_, nextId_);
  // The order of these calls is the order of the menu and of the ids. For the modes at the top the
  // payload is the bare raw value, which applyChecks compares with the current mode.
  addModeChoices(b, items_, MenuAction::choose, [](const std::string& raw) { return raw; });
  addEachScreen(b);
  addLogItems(b);
  addGroveItems(b);
  addSignItems(b);
  addLogShop(b);
  addProgramItems(b, withUpdates, version);
}

bool MenuModel::refresh(const MenuState& state) {
  Changes c;
  const std::string modeRaw(modes::rawValue(state.mode));
  const bool mushroom = gameShown(state, Mode::mushroom);
  const bool bamboo = gameShown(state, Mode::bamboo);
  for (MenuItem& item : items_) {
    // Starts from the item as it stands, so whatever no rule touches keeps its value; that is how
    // a note stays disabled. The rules work on this copy, and only the difference between start
    // and end is recorded, not a flag that flips and flips back.
    ItemLook look{item.checked, item.hidden, item.enabled, item.title};
    applyChecks(item, state, modeRaw, look);
    applyVisibility(item.tag, state, mushroom, bamboo, look);
    // The grove's items need the garden as well, since its points decide which kinds can be
    // bought. Without either one they keep their earlier wording.
    if (state.grove != nullptr && state.garden != nullptr)
      refreshGroveItem(item, *state.garden, *state.grove, look, c);
    if (item.tag == MenuTag::eachScreen) refreshScreens(item, state.screens, c);
    if (item.tag == MenuTag::frameBudget) refreshBudget(item, state.frameBudget, c);
    if (state.sign) refreshSignItem(item.tag, *state.sign, look);
    if (state.garden != nullptr) refreshLogItem(item, *state.garden, look, c);
    if (item.tag == MenuTag::version) look.title = Text::versionLine(version_, state.savingFails);
    c.set(item.checked, look.checked);
    c.set(item.hidden, look.hidden);
    c.set(item.enabled, look.enabled);
    c.set(item.title, look.title);
  }
  // Goes up by one at most for each refresh, however many items changed.
  if (c.any) ++revision_;
  return c.any;
}

bool MenuModel::trigger(int id) {
  const std::vector<const MenuItem*> path = pathTo(id);
  if (path.empty()) return false;
  // The whole chain is checked, so an item inside a hidden or disabled submenu cannot be triggered
  // even though its own marks would allow it.
  for (const MenuItem* item : path)
    if (item->hidden || !item->enabled) return false;
  const MenuItem& item = *path.back();
  if (item.separator || item.action == MenuAction::none) return false;
  // True means the item could be triggered, also when no handler is set. The handler gets the
  // model's own item, not a copy.
  if (onAction) onAction(item);
  return true;
}

const MenuItem* MenuModel::find(int id) const {
  return findIn(items_, [id](const MenuItem& m) { return m.id == id; });
}

const MenuItem* MenuModel::findTag(int tag) const {
  // Tag 0 is shared by many items, so looking for it gives just the first of them.
  return findIn(items_, [tag](const MenuItem& m) { return m.tag == tag; });
}

const MenuItem* MenuModel::findByPayload(const std::string& payload) const {
  // An item without a payload matches nothing, not even an empty text.
  return findIn(items_, [&payload](const MenuItem& m) { return m.payload == payload; });
}

const MenuItem* MenuModel::findAction(MenuAction action) const {
  // Several items share an action such as buyLog or choose, and then this gives the first; a
  // particular one has to be found by its payload. Separators are skipped.
  return findIn(items_, [action](const MenuItem& m) { return !m.separator && m.action == action; });
}

// From the top-level item down to the item itself, or empty when no item has this id.
std::vector<const MenuItem*> MenuModel::pathTo(int id) const {
  std::vector<const MenuItem*> path;
  collectPath(items_, id, path);
  return path;
}

}  // namespace pg
