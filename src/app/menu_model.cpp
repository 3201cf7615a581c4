#include "app/menu_model.h"

#include <string_view>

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
    if (field == value) return;
    field = value;
    any = true;
  }
};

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

std::string screenModePayload(size_t screen, const std::string& rawModeOrSame) {
  return std::string(kScreenPrefix) + std::to_string(screen) + ":" + rawModeOrSame;
}

std::optional<int64_t> payloadNumber(std::string_view payload, std::string_view prefix) {
  if (payload.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view rest = payload.substr(prefix.size());
  if (rest.empty()) return std::nullopt;
  int64_t n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9' || n > (INT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<ScreenModeChoice> parseScreenModePayload(const std::string& payload) {
  if (payload.rfind(kScreenPrefix, 0) != 0) return std::nullopt;
  const auto colon = payload.find(':', kScreenPrefix.size());
  if (colon == std::string::npos) return std::nullopt;
  const auto n = payloadNumber(std::string_view(payload).substr(0, colon), kScreenPrefix);
  if (!n || *n >= static_cast<int64_t>(kMenuScreens)) return std::nullopt;
  const std::string rest = payload.substr(colon + 1);
  ScreenModeChoice choice;
  choice.screen = size_t(*n);
  if (rest == kSame) return choice;
  choice.mode = modes::fromRawValue(rest);
  if (!choice.mode || !modes::isOffered(*choice.mode)) return std::nullopt;
  return choice;
}

MenuModel::MenuModel(bool withUpdates, const std::string& version) {
  auto add = [this](std::vector<MenuItem>& into, MenuItem item) -> MenuItem& {
    item.id = nextId_++;
    into.push_back(std::move(item));
    return into.back();
  };
  auto separator = [&](int tag) {
    MenuItem s;
    s.separator = true;
    s.tag = tag;
    add(items_, s);
  };
  auto item = [](std::string title, MenuAction action, int tag, std::string symbol) {
    MenuItem m;
    m.title = std::move(title);
    m.action = action;
    m.tag = tag;
    m.symbol = std::move(symbol);
    return m;
  };

  for (Mode mode : modes::available()) {
    if (mode == Mode::mushroom || mode == Mode::off) separator(0);
    MenuItem m = item(mode == Mode::off ? Text::stop() : modes::title(mode), MenuAction::choose, 0,
                      std::string(modes::symbol(mode)));
    m.payload = std::string(modes::rawValue(mode));
    add(items_, std::move(m));
  }
  {
    // Filled from the connected screens on refresh; hidden below two.
    MenuItem& each =
        add(items_, item(L("画面ごと", "Each screen"), MenuAction::none, MenuTag::eachScreen, ""));
    each.hidden = true;
    for (size_t n = 0; n < kMenuScreens; ++n) {
      MenuItem& screen = add(each.submenu, item("", MenuAction::none, 0, ""));
      screen.hidden = true;
      // Laid out as the modes at the top, so each is where the eye expects it.
      auto line = [&] {
        MenuItem sep;
        sep.separator = true;
        add(screen.submenu, sep);
      };
      for (Mode mode : modes::available()) {
        if (mode == Mode::mushroom || mode == Mode::off) line();
        const std::string raw(modes::rawValue(mode));
        MenuItem m = item(mode == Mode::off ? Text::stop() : modes::title(mode),
                          MenuAction::chooseScreenMode, 0, std::string(modes::symbol(mode)));
        m.payload = screenModePayload(n, raw);
        add(screen.submenu, std::move(m));
      }
      line();
      MenuItem same =
          item(L("全体と同じ", "Same as all screens"), MenuAction::chooseScreenMode, 0, "");
      same.payload = screenModePayload(n, std::string(kSame));
      add(screen.submenu, std::move(same));
    }
  }
  separator(MenuTag::gameSeparator);
  add(items_, item(Text::mist(), MenuAction::mist, MenuTag::mist, "drop.fill"));
  add(items_, item(Text::harvestNotYet(), MenuAction::harvest, MenuTag::harvest, "basket.fill"));
  {
    MenuItem tally = item("", MenuAction::none, MenuTag::tally, "");
    tally.enabled = false;
    add(items_, std::move(tally));
  }
  add(items_, item(Text::fertilize(), MenuAction::fertilize, MenuTag::fertilize,
                   "leaf.arrow.triangle.circlepath"));
  add(items_, item(Text::digNotYet(), MenuAction::digShoots, MenuTag::dig, "basket.fill"));
  add(items_, item(Text::fellNotYet(), MenuAction::fellBamboo, MenuTag::fell, "scissors"));
  {
    MenuItem tally = item("", MenuAction::none, MenuTag::groveTally, "");
    tally.enabled = false;
    add(items_, std::move(tally));
  }
  {
    MenuItem& kinds = add(items_, item(L("竹の種類", "Bamboo kind"), MenuAction::none,
                                       MenuTag::bambooKind, "leaf.circle"));
    for (const BambooKind& kind : BambooKind::all) {
      MenuItem k = item(kind.name(), MenuAction::chooseBamboo, 0, "");
      k.payload = "bamboo:" + num(kind.id);
      add(kinds.submenu, std::move(k));
    }
  }
  add(items_, item("", MenuAction::openSign, MenuTag::signLink, "signpost.right.fill"));
  add(items_, item(Text::advertise(), MenuAction::openAdvertise, MenuTag::advertise, ""));
  {
    MenuItem& shop =
        add(items_, item(Text::shop(), MenuAction::none, MenuTag::logShop, "cart.fill"));
    for (const MushroomKind& kind : MushroomKind::all) {
      MenuItem k = item(kind.name(), MenuAction::buyLog, 0, "");
      k.payload = "kind:" + num(kind.id);
      add(shop.submenu, std::move(k));
    }
  }
  separator(0);
  {
    MenuItem note = item(Text::batteryNote(), MenuAction::none, 0, "");
    note.enabled = false;
    add(items_, std::move(note));
  }
  add(items_, item(L("ログイン時に開く", "Open at Login"), MenuAction::toggleLogin,
                   MenuTag::openAtLogin, ""));
  if (withUpdates)
    add(items_,
        item(L("アップデートを確認…", "Check for Updates…"), MenuAction::checkUpdates, 0, ""));
  {
    MenuItem v = item(isJapanese() ? "バージョン " + version : "Version " + version,
                      MenuAction::none, 0, "");
    v.enabled = false;
    add(items_, std::move(v));
  }
  {
    MenuItem q = item(Text::quit(), MenuAction::quit, 0, "");
    q.shortcut = "q";
    add(items_, std::move(q));
  }
}

bool MenuModel::refresh(const MenuState& state) {
  Changes c;
  const std::string modeRaw(modes::rawValue(state.mode));
  auto shown = [&state](Mode game) {
    if (state.screens.empty()) return state.mode == game;
    for (const ScreenMenuState& s : state.screens)
      if (s.shows == game) return true;
    return false;
  };
  const bool mushroom = shown(Mode::mushroom);
  const bool bamboo = shown(Mode::bamboo);
  const Garden* garden = state.garden;
  const BambooGrove* grove = state.grove;

  for (MenuItem& item : items_) {
    const int tag = item.tag;
    // Later rules override earlier ones; only the outcome counts as a change.
    bool checked = item.checked, hidden = item.hidden, enabled = item.enabled;
    std::string title = item.title;
    // Mode items (and any other item carrying a string) are checked for the current mode.
    if (item.payload) checked = *item.payload == modeRaw;
    if (tag == MenuTag::openAtLogin) checked = state.loginItemOn;
    // Each game's items show while a screen shows that game; the separator and
    // the sign's entries while either does, the sign's only once it is known.
    if (MenuTag::mushroomOnly(tag)) hidden = !mushroom;
    if (MenuTag::eitherGame(tag)) hidden = !(mushroom || bamboo);
    if (MenuTag::signEntry(tag) && !state.sign) hidden = true;
    if (MenuTag::bambooOnly(tag)) hidden = !bamboo;
    // The grove's items say what they would do now.
    if (grove != nullptr && garden != nullptr) {
      if (tag == MenuTag::fertilize) {
        const bool done = grove->fertilizedToday();
        title = done ? Text::fertilized() : Text::fertilize();
        enabled = !done;
      }
      if (tag == MenuTag::dig || tag == MenuTag::fell) {
        const bool dig = tag == MenuTag::dig;
        const int64_t count = dig ? grove->readyCount() : grove->grownCount();
        const int64_t points = dig ? grove->readyValue() : grove->grownValue();
        if (count > 0)
          title = dig ? Text::dig(count, points) : Text::fell(count, points);
        else
          title = dig ? Text::digNotYet() : Text::fellNotYet();
        enabled = count > 0;
      }
      // Kinds to plant: checked is the one planting, locked ones need the price.
      if (tag == MenuTag::bambooKind) {
        for (MenuItem& sub : item.submenu) {
          const auto n = payloadNumber(sub.payload.value_or(""), "bamboo:");
          if (!n || *n >= static_cast<int64_t>(BambooKind::all.size())) continue;
          const BambooKind& kind = BambooKind::all[size_t(*n)];
          const bool unlocked = grove->unlocked.count(*n) > 0;
          c.set(sub.title, bambooKindTitle(kind, unlocked));
          c.set(sub.checked, *n == grove->planting);
          c.set(sub.enabled, unlocked || garden->points >= kind.price);
        }
      }
      if (tag == MenuTag::groveTally)
        title = Text::groveTally(garden->points, grove->dug, grove->felled);
    }
    // Each screen: one item per connected screen, its choice checked.
    if (tag == MenuTag::eachScreen) {
      hidden = state.screens.size() < 2;
      for (size_t n = 0; n < item.submenu.size(); ++n) {
        MenuItem& screen = item.submenu[n];
        const ScreenMenuState* s = n < state.screens.size() ? &state.screens[n] : nullptr;
        c.set(screen.hidden, s == nullptr);
        if (s == nullptr) continue;
        c.set(screen.title, s->title);
        for (MenuItem& choice : screen.submenu) {
          const auto parsed = parseScreenModePayload(choice.payload.value_or(""));
          if (parsed) c.set(choice.checked, parsed->mode == s->chosen);
        }
      }
    }
    // The sign's link names where it goes; entries the sign lacks are hidden.
    if (state.sign) {
      if (tag == MenuTag::signLink) {
        title = Text::signLink(state.sign->linkTitle);
        if (!state.sign->hasLink) hidden = true;
      }
      if (tag == MenuTag::advertise && !state.sign->hasAdvertise) hidden = true;
    }
    // The logs' items say what they would do now.
    if (garden != nullptr) {
      if (tag == MenuTag::mist) {
        const bool done = garden->mistedToday();
        title = done ? Text::misted() : Text::mist();
        enabled = !done;
      }
      if (tag == MenuTag::harvest) {
        const int64_t ripe = garden->ripeCount();
        title = ripe < 1 ? Text::harvestNotYet() : Text::harvest(ripe, garden->ripeValue());
        enabled = ripe >= 1;
      }
      if (tag == MenuTag::tally) title = Text::tally(garden->points, garden->harvested);
      // The log shop: each kind with its price, cycle, value and how many stand.
      for (MenuItem& sub : item.submenu) {
        const auto n = payloadNumber(sub.payload.value_or(""), "kind:");
        if (!n || !MushroomKind::valid(*n)) continue;
        const MushroomKind& kind = MushroomKind::all[size_t(*n)];
        int64_t owned = 0;
        for (int64_t s : garden->slots) owned += s == *n ? 1 : 0;
        c.set(sub.title, Text::shopItem(kind.name(), kind.price, MushroomKind::hours(kind.cycle),
                                        kind.value, owned));
        c.set(sub.enabled, garden->canBuy(kind));
      }
    }
    c.set(item.checked, checked);
    c.set(item.hidden, hidden);
    c.set(item.enabled, enabled);
    c.set(item.title, title);
  }
  if (c.any) ++revision_;
  return c.any;
}

bool MenuModel::trigger(int id) {
  const std::vector<const MenuItem*> path = pathTo(id);
  if (path.empty()) return false;
  for (const MenuItem* item : path)
    if (item->hidden || !item->enabled) return false;
  const MenuItem& item = *path.back();
  if (item.separator || item.action == MenuAction::none) return false;
  if (onAction) onAction(item);
  return true;
}

const MenuItem* MenuModel::find(int id) const {
  return findIn(items_, [id](const MenuItem& m) { return m.id == id; });
}

const MenuItem* MenuModel::findTag(int tag) const {
  return findIn(items_, [tag](const MenuItem& m) { return m.tag == tag; });
}

const MenuItem* MenuModel::findByPayload(const std::string& payload) const {
  return findIn(items_, [&payload](const MenuItem& m) { return m.payload == payload; });
}

const MenuItem* MenuModel::findAction(MenuAction action) const {
  return findIn(items_, [action](const MenuItem& m) { return !m.separator && m.action == action; });
}

std::vector<const MenuItem*> MenuModel::pathTo(int id) const {
  std::vector<const MenuItem*> path;
  collectPath(items_, id, path);
  return path;
}

}  // namespace pg
