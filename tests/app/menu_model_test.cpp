#include "app/menu_model.h"

#include <gtest/gtest.h>

#include "app/text.h"
#include "game/bamboo_grove.h"
#include "game/bamboo_kind.h"
#include "game/garden.h"
#include "game/mushroom_kind.h"
#include "platform/defaults/defaults.h"
#include "platform/locale/language.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

// A garden and grove of their own on a throwaway store.
struct Games {
  testing::TempDir dir;
  VirtualRunLoop loop;
  Random random{7};
  Defaults defaults{dir / "defaults.json"};
  Garden garden{defaults, loop, random};
  BambooGrove grove{defaults, loop, random, garden};
  Games() { loop.setWallClock(RunLoop::Clock::from_time_t(1765872000)); }  // 2025-12-16
};

std::vector<std::string> visible(const MenuModel& menu) {
  std::vector<std::string> out;
  for (const MenuItem& item : menu.items())
    if (!item.hidden)
      out.push_back(item.separator ? "---" + (item.tag ? std::to_string(item.tag) : "")
                                   : item.title);
  return out;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { overrideJapanese(false); }
  void TearDown() override { overrideJapanese(false); }
  Games g;
  MenuState state(Mode mode, bool login = false) {
    MenuState s;
    s.mode = mode;
    s.loginItemOn = login;
    s.garden = &g.garden;
    s.grove = &g.grove;
    return s;
  }
};

TEST_F(MenuTest, BuiltInOrderWithTagsObjectsAndSymbols) {
  MenuModel menu(false, "1.2.3");
  struct Row {
    std::string title;
    int tag;
    std::string object;
    std::string symbol;
    MenuAction action;
  };
  const std::vector<Row> rows = {
      {"Thunderstorm", 0, "lightning", "cloud.bolt.fill", MenuAction::choose},
      {"Starry sky", 0, "stars", "moon.stars.fill", MenuAction::choose},
      {"Deep sea", 0, "deepsea", "water.waves", MenuAction::choose},
      {"Aurora", 0, "aurora", "sparkles.rectangle.stack", MenuAction::choose},
      {"---", 0, "", "", MenuAction::none},
      {"Mushrooms", 0, "mushroom", "camera.macro", MenuAction::choose},
      {"Bamboo grove", 0, "bamboo", "leaf.fill", MenuAction::choose},
      {"---", 0, "", "", MenuAction::none},
      {"Stop (normal wallpaper)", 0, "off", "photo", MenuAction::choose},
      {"Each screen", 930, "", "", MenuAction::none},
      {"---", 900, "", "", MenuAction::none},
      {Text::mist(), 901, "", "drop.fill", MenuAction::mist},
      {Text::harvestNotYet(), 903, "", "basket.fill", MenuAction::harvest},
      {"", 904, "", "", MenuAction::none},
      {Text::fertilize(), 910, "", "leaf.arrow.triangle.circlepath", MenuAction::fertilize},
      {Text::digNotYet(), 911, "", "basket.fill", MenuAction::digShoots},
      {Text::fellNotYet(), 912, "", "scissors", MenuAction::fellBamboo},
      {"", 913, "", "", MenuAction::none},
      {"Bamboo kind", 914, "", "leaf.circle", MenuAction::none},
      {"", 905, "", "signpost.right.fill", MenuAction::openSign},
      {Text::advertise(), 906, "", "", MenuAction::openAdvertise},
      {"Buy logs", 902, "", "cart.fill", MenuAction::none},
      {"---", 0, "", "", MenuAction::none},
      {"On battery, your normal wallpaper is shown", 0, "", "", MenuAction::none},
      {"Open at Login", 920, "", "", MenuAction::toggleLogin},
      {"Drawing Load", 921, "", "", MenuAction::none},
      {"Version 1.2.3", MenuTag::version, "", "", MenuAction::none},
      {"Quit", 0, "", "", MenuAction::quit},
  };
  ASSERT_EQ(menu.items().size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const MenuItem& item = menu.items()[i];
    const Row& r = rows[i];
    SCOPED_TRACE("item " + std::to_string(i + 1));
    EXPECT_EQ(item.separator ? "---" : item.title, r.title);
    EXPECT_EQ(item.tag, r.tag);
    EXPECT_EQ(item.payload.value_or(""), r.object);
    EXPECT_EQ(item.symbol, r.symbol);
    EXPECT_EQ(item.action, r.action);
  }
  EXPECT_FALSE(menu.findTag(904)->enabled);
  EXPECT_FALSE(menu.findTag(913)->enabled);
  EXPECT_FALSE(menu.items()[23].enabled);  // battery note
  EXPECT_FALSE(menu.items()[26].enabled);  // version
  EXPECT_EQ(menu.items().back().shortcut, "q");

  const MenuItem* kinds = menu.findTag(914);
  ASSERT_EQ(kinds->submenu.size(), size_t(BambooKind::count));
  for (size_t i = 0; i < kinds->submenu.size(); ++i) {
    EXPECT_EQ(kinds->submenu[i].payload, "bamboo:" + std::to_string(i));
    EXPECT_EQ(kinds->submenu[i].title, BambooKind::all[i].name());
    EXPECT_EQ(kinds->submenu[i].action, MenuAction::chooseBamboo);
  }
  const MenuItem* shop = menu.findTag(902);
  ASSERT_EQ(shop->submenu.size(), size_t(MushroomKind::count));
  EXPECT_EQ(shop->submenu[6].payload, "kind:6");
  EXPECT_EQ(shop->submenu[6].action, MenuAction::buyLog);

  // Ids are unique over the whole tree.
  std::set<int> ids;
  std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
    for (const MenuItem& m : items) {
      EXPECT_TRUE(ids.insert(m.id).second) << m.title;
      walk(m.submenu);
    }
  };
  walk(menu.items());
}

TEST_F(MenuTest, UpdatesItemOnlyWhenAvailableAndJapaneseTexts) {
  EXPECT_EQ(MenuModel(false, "1").items().size() + 1, MenuModel(true, "1").items().size());
  const MenuModel withUpdates(true, "1");
  EXPECT_EQ(withUpdates.items()[26].title, "Check for Updates…");
  EXPECT_EQ(withUpdates.items()[26].action, MenuAction::checkUpdates);

  overrideJapanese(true);
  const MenuModel ja(true, "?");
  EXPECT_EQ(ja.items()[0].title, "雷");
  EXPECT_EQ(ja.findTag(914)->title, "竹の種類");
  EXPECT_EQ(ja.findTag(920)->title, "ログイン時に開く");
  EXPECT_EQ(ja.findTag(MenuTag::eachScreen)->title, "画面ごと");
  EXPECT_EQ(ja.findTag(MenuTag::eachScreen)->submenu[0].submenu.back().title, "全体と同じ");
  EXPECT_EQ(ja.items()[26].title, "アップデートを確認…");
  EXPECT_EQ(ja.items()[27].title, "バージョン ?");
  EXPECT_EQ(ja.items()[28].title, "終了");
  const MenuItem* budget = ja.findTag(MenuTag::frameBudget);
  ASSERT_EQ(budget->submenu.size(), 4u);
  EXPECT_EQ(budget->title, "描画の負荷");
  EXPECT_EQ(budget->submenu[0].title, "軽め");
  EXPECT_EQ(budget->submenu[3].title, "制限なし");
}

// The version line says while changes are not reaching the disk, and takes it back.
TEST_F(MenuTest, TheVersionLineSaysWhileSavingFails) {
  struct Case {
    bool japanese;
    const char* working;
    const char* failing;
  };
  for (const Case& c :
       {Case{false, "Version 1.2", "Version 1.2 — Changes are not being saved"},
        Case{true, "バージョン 1.2", "バージョン 1.2（変更を保存できていません）"}}) {
    overrideJapanese(c.japanese);
    MenuModel menu(false, "1.2");
    MenuState s = state(Mode::stars);
    menu.refresh(s);
    EXPECT_EQ(menu.findTag(MenuTag::version)->title, c.working);
    s.savingFails = true;
    const uint64_t before = menu.revision();
    EXPECT_TRUE(menu.refresh(s));
    EXPECT_GT(menu.revision(), before);
    EXPECT_EQ(menu.findTag(MenuTag::version)->title, c.failing);
    EXPECT_FALSE(menu.findTag(MenuTag::version)->enabled);
    s.savingFails = false;
    EXPECT_TRUE(menu.refresh(s));
    EXPECT_EQ(menu.findTag(MenuTag::version)->title, c.working);
  }
}

TEST_F(MenuTest, VisibleItemsPerMode) {
  const std::vector<std::string> modesPart = {
      "Thunderstorm", "Starry sky", "Deep sea",
      "Aurora",       "---",        "Mushrooms",
      "Bamboo grove", "---",        "Stop (normal wallpaper)"};
  const std::vector<std::string> tail = {
      "---",           "On battery, your normal wallpaper is shown",
      "Open at Login", "Drawing Load",
      "Version 1",     "Quit"};
  auto join = [&](std::vector<std::string> middle) {
    std::vector<std::string> all = modesPart;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  struct Case {
    Mode mode;
    std::vector<std::string> expected;
  };
  g.garden.points = 0;
  const std::vector<Case> cases = {
      {Mode::aurora, join({})},
      {Mode::lightning, join({})},
      {Mode::off, join({})},
      {Mode::mushroom,
       join({"---900", Text::mist(),
             g.garden.ripeCount() > 0 ? Text::harvest(g.garden.ripeCount(), g.garden.ripeValue())
                                      : Text::harvestNotYet(),
             Text::tally(0, g.garden.harvested), "Buy logs"})},
      {Mode::bamboo,
       join({"---900", Text::fertilize(),
             g.grove.readyCount() > 0 ? Text::dig(g.grove.readyCount(), g.grove.readyValue())
                                      : Text::digNotYet(),
             Text::fellNotYet(), Text::groveTally(0, 0, 0), "Bamboo kind"})},
  };
  for (const Case& c : cases) {
    MenuModel menu(false, "1");
    menu.refresh(state(c.mode));
    EXPECT_EQ(visible(menu), c.expected) << modes::rawValue(c.mode);
    // The check mark follows the mode; only one mode item carries it.
    int checked = 0;
    for (const MenuItem& item : menu.items()) checked += item.checked;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(menu.findByPayload(std::string(modes::rawValue(c.mode)))->checked);
  }
}

TEST_F(MenuTest, EachScreenListsTheScreensWithTheirChoices) {
  MenuModel menu(false, "1");
  const MenuItem& each = *menu.findTag(MenuTag::eachScreen);
  ASSERT_EQ(each.submenu.size(), kMenuScreens);
  // Every screen's submenu: the offered modes as at the top, then "same".
  for (size_t n = 0; n < kMenuScreens; ++n) {
    std::vector<MenuItem> choices;
    std::vector<std::string> layout;
    for (const MenuItem& c : each.submenu[n].submenu) {
      const std::string object = c.payload.value_or("");
      layout.push_back(c.separator ? "---" : object.substr(object.rfind(':') + 1));
      if (!c.separator) choices.push_back(c);
    }
    EXPECT_EQ(layout,
              (std::vector<std::string>{"lightning", "stars", "deepsea", "aurora", "---",
                                        "mushroom", "bamboo", "---", "off", "---", "same"}));
    ASSERT_EQ(choices.size(), modes::available().size() + 1);
    for (size_t i = 0; i < modes::available().size(); ++i) {
      const Mode m = modes::available()[i];
      EXPECT_EQ(choices[i].payload,
                "screen:" + std::to_string(n) + ":" + std::string(modes::rawValue(m)));
      EXPECT_EQ(choices[i].action, MenuAction::chooseScreenMode);
    }
    EXPECT_EQ(choices.back().title, "Same as all screens");
    EXPECT_EQ(choices.back().payload, "screen:" + std::to_string(n) + ":same");
  }

  MenuState s = state(Mode::aurora);
  s.screens = {{"DP-1", std::nullopt, Mode::aurora}};
  menu.refresh(s);
  EXPECT_TRUE(menu.findTag(MenuTag::eachScreen)->hidden);  // one screen: nothing to choose

  s.screens = {{"U27 (DP-1)", std::nullopt, Mode::aurora}, {"HDMI-1", Mode::stars, Mode::stars}};
  EXPECT_TRUE(menu.refresh(s));
  const MenuItem& shown = *menu.findTag(MenuTag::eachScreen);
  EXPECT_FALSE(shown.hidden);
  EXPECT_EQ(shown.submenu[0].title, "U27 (DP-1)");
  EXPECT_EQ(shown.submenu[1].title, "HDMI-1");
  for (size_t n = 2; n < kMenuScreens; ++n) EXPECT_TRUE(shown.submenu[n].hidden);
  auto checkedIn = [&](size_t n) {
    std::vector<std::string> out;
    for (const MenuItem& c : menu.findTag(MenuTag::eachScreen)->submenu[n].submenu)
      if (c.checked) out.push_back(*c.payload);
    return out;
  };
  EXPECT_EQ(checkedIn(0), std::vector<std::string>{"screen:0:same"});
  EXPECT_EQ(checkedIn(1), std::vector<std::string>{"screen:1:stars"});
  // The top-level check mark stays with the mode of all screens.
  EXPECT_TRUE(menu.findByPayload("aurora")->checked);
  EXPECT_FALSE(menu.findByPayload("stars")->checked);

  // Back to one screen: hidden again, the slot too.
  s.screens.pop_back();
  menu.refresh(s);
  EXPECT_TRUE(menu.findTag(MenuTag::eachScreen)->hidden);
  EXPECT_TRUE(menu.findTag(MenuTag::eachScreen)->submenu[1].hidden);
}

TEST_F(MenuTest, GameCommandsShowWhileAnyScreenShowsTheGame) {
  struct Case {
    const char* name;
    Mode mode;
    std::vector<Mode> shows;  // per screen
    bool mushroom, bamboo;
  };
  const Case cases[] = {
      {"no screens: the mode", Mode::mushroom, {}, true, false},
      {"one screen with another choice", Mode::aurora, {Mode::bamboo, Mode::aurora}, false, true},
      {"the mode's game shown nowhere", Mode::mushroom, {Mode::stars, Mode::off}, false, false},
      {"both games", Mode::off, {Mode::mushroom, Mode::bamboo}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuModel menu(false, "1");
    MenuState s = state(c.mode);
    for (Mode m : c.shows) s.screens.push_back({"x", m, m});
    menu.refresh(s);
    EXPECT_EQ(!menu.findTag(MenuTag::harvest)->hidden, c.mushroom);
    EXPECT_EQ(!menu.findTag(MenuTag::logShop)->hidden, c.mushroom);
    EXPECT_EQ(!menu.findTag(MenuTag::dig)->hidden, c.bamboo);
    EXPECT_EQ(!menu.findTag(MenuTag::bambooKind)->hidden, c.bamboo);
    EXPECT_EQ(!menu.findTag(MenuTag::gameSeparator)->hidden, c.mushroom || c.bamboo);
  }
}

TEST(ScreenModePayload, ParsesOnlyWhatTheMenuWrites) {
  EXPECT_EQ(screenModePayload(3, "stars"), "screen:3:stars");
  const auto stars = parseScreenModePayload("screen:3:stars");
  ASSERT_TRUE(stars);
  EXPECT_EQ(stars->screen, 3u);
  EXPECT_EQ(stars->mode, Mode::stars);
  const auto same = parseScreenModePayload("screen:0:same");
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->mode);
  for (const char* bad :
       {"screen:1:zoo", "screen:1:Stars", "screen:8:stars", "screen::stars", "screen:-1:stars",
        "screen:1", "stars", "screen:99999999999999999999:off", "screen:1:"}) {
    EXPECT_FALSE(parseScreenModePayload(bad)) << bad;
  }
}

TEST(PayloadNumber, ReadsOnlyWhatTheMenuWrites) {
  struct Case {
    std::string payload;
    std::string prefix;
    std::optional<int64_t> number;
  };
  const Case cases[] = {
      {"kind:3", "kind:", 3},
      {"kind:0", "kind:", 0},
      {"kind:99", "kind:", 99},  // a number, though no kind: the caller says no
      {"bamboo:2", "bamboo:", 2},
      {"kind:", "kind:", std::nullopt},
      {"kind:-1", "kind:", std::nullopt},
      {"kind:+3", "kind:", std::nullopt},
      {"kind: 3", "kind:", std::nullopt},
      {"kind:3x", "kind:", std::nullopt},
      {"kind:kind:3", "kind:", std::nullopt},
      {"kind:99999999999999999999", "kind:", std::nullopt},
      {"bamboo:x", "bamboo:", std::nullopt},
      {"bamboo:2", "kind:", std::nullopt},
      {"BAMBOO:2", "bamboo:", std::nullopt},
      {"xxxxxxx2", "bamboo:", std::nullopt},
      {"3", "kind:", std::nullopt},
      {"", "kind:", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(payloadNumber(c.payload, c.prefix), c.number) << c.payload;
}

TEST_F(MenuTest, RefreshIsIdempotentAndReportsChanges) {
  MenuModel menu(false, "1");
  EXPECT_TRUE(menu.refresh(state(Mode::mushroom)));
  const uint64_t rev = menu.revision();
  EXPECT_FALSE(menu.refresh(state(Mode::mushroom)));
  EXPECT_EQ(menu.revision(), rev);
  EXPECT_TRUE(menu.refresh(state(Mode::mushroom, true)));
  EXPECT_TRUE(menu.findTag(920)->checked);
  EXPECT_GT(menu.revision(), rev);
}

TEST_F(MenuTest, GameLinesFollowTheGames) {
  MenuModel menu(false, "1");
  // Nothing ripe, nothing ready, not misted, not fertilised.
  g.garden.shrooms.clear();
  g.grove.culms.clear();
  g.garden.points = 350;
  g.garden.harvested = 12;
  g.garden.slots = {-1, 0, 1, 1, -1};
  g.grove.dug = 4;
  g.grove.felled = 2;
  menu.refresh(state(Mode::mushroom));
  EXPECT_EQ(menu.findTag(903)->title, Text::harvestNotYet());
  EXPECT_FALSE(menu.findTag(903)->enabled);
  EXPECT_EQ(menu.findTag(901)->title, Text::mist());
  EXPECT_TRUE(menu.findTag(901)->enabled);
  EXPECT_EQ(menu.findTag(904)->title, "350 pts · 12 harvested so far");
  EXPECT_EQ(menu.findTag(913)->title, "350 pts · 4 shoots dug · 2 felled");
  EXPECT_EQ(menu.findTag(911)->title, Text::digNotYet());
  EXPECT_FALSE(menu.findTag(911)->enabled);
  EXPECT_FALSE(menu.findTag(912)->enabled);

  // Three ripe shiitake, one ripe nameko; two ready moso shoots and one grown madake.
  for (int i = 0; i < 3; ++i)
    g.garden.shrooms.push_back({1, 0, 0.2f + 0.2f * i, 0, 1.0, 0.06f, 0.5f, 1});
  g.garden.shrooms.push_back({2, 1, 0.5f, 0, 1.2, 0.04f, 0.5f, 1});
  g.garden.shrooms.push_back({2, 1, 0.7f, 0, 0.5, 0.04f, 0.5f, 1});  // not ripe
  g.grove.culms = {
      {0.2f, 0.5f, 1.5, 0.4f, 1, 0}, {0.4f, 0.5f, 1.1, 0.4f, 1, 0}, {0.6f, 0.5f, 3.0, 0.4f, 1, 1}};
  g.garden.mist();
  g.grove.fertilize();
  menu.refresh(state(Mode::bamboo));
  EXPECT_EQ(menu.findTag(903)->title, "Harvest (4 · +6 pts)");
  EXPECT_TRUE(menu.findTag(903)->enabled);
  EXPECT_EQ(menu.findTag(901)->title, Text::misted());
  EXPECT_FALSE(menu.findTag(901)->enabled);
  EXPECT_EQ(menu.findTag(910)->title, Text::fertilized());
  EXPECT_FALSE(menu.findTag(910)->enabled);
  EXPECT_EQ(menu.findTag(911)->title, "Dig bamboo shoots (2 · +10 pts)");
  EXPECT_TRUE(menu.findTag(911)->enabled);
  EXPECT_EQ(menu.findTag(912)->title, "Fell bamboo (1 · +15 pts)");
  EXPECT_TRUE(menu.findTag(912)->enabled);
}

TEST_F(MenuTest, BambooKindsShowPriceCheckAndAffordability) {
  MenuModel menu(false, "1");
  g.garden.points = 1000;  // black bamboo exactly affordable, the two dearest not
  g.grove.unlocked = {0, 1};
  g.grove.planting = 1;
  menu.refresh(state(Mode::bamboo));
  const auto& kinds = menu.findTag(914)->submenu;
  struct Row {
    std::string title;
    bool checked;
    bool enabled;
  };
  const std::vector<Row> rows = {
      {"Moso bamboo (shoot 5 · bamboo 10 pts)", false, true},
      {"Madake (shoot 8 · bamboo 15 pts)", true, true},
      {"Plant Black bamboo · 1000 pts (shoot 15 · bamboo 30 pts)", false, true},
      {"Plant Golden striped bamboo · 3000 pts (shoot 30 · bamboo 60 pts)", false, false},
      {"Plant Tortoise-shell bamboo · 8000 pts (shoot 60 · bamboo 120 pts)", false, false},
  };
  ASSERT_EQ(kinds.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(kinds[i].title, rows[i].title);
    EXPECT_EQ(kinds[i].checked, rows[i].checked) << i;
    EXPECT_EQ(kinds[i].enabled, rows[i].enabled) << i;
  }
  overrideJapanese(true);
  MenuModel ja(false, "1");
  ja.refresh(state(Mode::bamboo));
  EXPECT_EQ(ja.findTag(914)->submenu[0].title, "孟宗竹（たけのこ5・竹10ポイント）");
  EXPECT_EQ(ja.findTag(914)->submenu[2].title,
            "黒竹を植える　1000ポイント（たけのこ15・竹30ポイント）");
}

TEST_F(MenuTest, LogShopShowsOwnershipAndAffordability) {
  MenuModel menu(false, "1");
  g.garden.points = 150;
  g.garden.slots = {2, 2, 0, -1, -1};
  menu.refresh(state(Mode::mushroom));
  const auto& shop = menu.findTag(902)->submenu;
  const MushroomKind& enoki = MushroomKind::all[2];
  EXPECT_EQ(shop[2].title,
            Text::shopItem(enoki.name(), 150, MushroomKind::hours(enoki.cycle), 8, 2));
  EXPECT_EQ(shop[2].title, "Enoki log · 150 pts (grows in 3 h · 8 pts each) · own 2");
  EXPECT_EQ(shop[1].title, "Nameko log · 40 pts (grows in 1 h · 3 pts each)");
  for (size_t i = 0; i < shop.size(); ++i)
    EXPECT_EQ(shop[i].enabled, g.garden.canBuy(MushroomKind::all[i])) << i;
  EXPECT_TRUE(shop[2].enabled);
  EXPECT_FALSE(shop[3].enabled);
}

// Without the signboard built in the controller gives no sign part.
TEST_F(MenuTest, SignItemsNeverShow) {
  for (Mode mode : modes::allCases()) {
    MenuModel menu(false, "1");
    menu.refresh(state(mode, true));
    EXPECT_TRUE(menu.findTag(905)->hidden);
    EXPECT_TRUE(menu.findTag(906)->hidden);
  }
}

TEST_F(MenuTest, SignItemsWithTheSignboard) {
  struct Case {
    Mode mode;
    SignMenuState sign;
    bool linkShown;
    bool advertiseShown;
  };
  const Case cases[] = {
      {Mode::mushroom, {"Shop", true, true}, true, true},
      {Mode::bamboo, {"Shop", true, false}, true, false},
      {Mode::mushroom, {"Shop", false, true}, false, true},
      {Mode::aurora, {"Shop", true, true}, false, false},
      {Mode::off, {"Shop", true, true}, false, false},
  };
  for (const Case& c : cases) {
    MenuModel menu(false, "1");
    MenuState st = state(c.mode);
    st.sign = c.sign;
    menu.refresh(st);
    const MenuItem* link = menu.findTag(MenuTag::signLink);
    EXPECT_EQ(!link->hidden, c.linkShown) << modes::rawValue(c.mode);
    EXPECT_EQ(!menu.findTag(MenuTag::advertise)->hidden, c.advertiseShown)
        << modes::rawValue(c.mode);
    EXPECT_EQ(link->title, Text::signLink("Shop"));
    EXPECT_EQ(link->action, MenuAction::openSign);
  }
}

TEST_F(MenuTest, FindsAnActionAndTheWayDownToIt) {
  MenuModel menu(true, "1");
  struct Case {
    MenuAction action;
    size_t depth;
    int topTag;
    std::string payload;
  };
  const Case cases[] = {
      {MenuAction::choose, 1, 0, "lightning"},
      {MenuAction::mist, 1, MenuTag::mist, ""},
      {MenuAction::buyLog, 2, MenuTag::logShop, "kind:0"},
      {MenuAction::chooseBamboo, 2, MenuTag::bambooKind, "bamboo:0"},
      {MenuAction::chooseScreenMode, 3, MenuTag::eachScreen, "screen:0:lightning"},
      {MenuAction::checkUpdates, 1, 0, ""},
      {MenuAction::quit, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    const MenuItem* item = menu.findAction(c.action);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->action, c.action);
    EXPECT_EQ(item->payload.value_or(""), c.payload);
    const std::vector<const MenuItem*> path = menu.pathTo(item->id);
    ASSERT_EQ(path.size(), c.depth);
    EXPECT_EQ(path.front()->tag, c.topTag);
    EXPECT_EQ(path.back(), item);
  }
  // Separators carry no action of their own, even though theirs reads as none.
  EXPECT_FALSE(menu.findAction(MenuAction::none)->separator);
  EXPECT_EQ(MenuModel(false, "1").findAction(MenuAction::checkUpdates), nullptr);
  EXPECT_TRUE(menu.pathTo(-5).empty());
}

TEST_F(MenuTest, TriggerReachesOnlyVisibleEnabledItems) {
  MenuModel menu(false, "1");
  std::vector<std::string> chosen;
  menu.onAction = [&](const MenuItem& item) {
    chosen.push_back(item.payload.value_or(item.title));
  };
  g.garden.points = 0;
  g.garden.shrooms.clear();
  menu.refresh(state(Mode::aurora));
  EXPECT_TRUE(menu.trigger(menu.findByPayload("stars")->id));
  EXPECT_FALSE(menu.trigger(menu.findTag(901)->id));             // hidden in aurora
  EXPECT_FALSE(menu.trigger(menu.findByPayload("kind:3")->id));  // its submenu is hidden
  EXPECT_FALSE(menu.trigger(menu.items()[4].id));                // a separator
  EXPECT_FALSE(menu.trigger(-5));
  menu.refresh(state(Mode::mushroom));
  EXPECT_FALSE(menu.trigger(menu.findTag(903)->id));             // nothing ripe: disabled
  EXPECT_FALSE(menu.trigger(menu.findByPayload("kind:3")->id));  // too dear
  EXPECT_TRUE(menu.trigger(menu.findTag(901)->id));
  EXPECT_EQ(chosen, (std::vector<std::string>{"stars", Text::mist()}));
}

TEST_F(MenuTest, TheBudgetStepThatStandsIsCheckedAndNoneForOneSetByHand) {
  MenuModel menu(false, "1");
  const MenuItem* budget = menu.findTag(MenuTag::frameBudget);
  ASSERT_NE(budget, nullptr);
  std::vector<std::string> titles, payloads;
  for (const MenuItem& step : budget->submenu) {
    titles.push_back(step.title);
    payloads.push_back(step.payload.value_or(""));
    EXPECT_EQ(step.action, MenuAction::chooseBudget);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Light", "Balanced", "Smooth", "No Limit"}));
  EXPECT_EQ(payloads,
            (std::vector<std::string>{"budget:10", "budget:25", "budget:60", "budget:100"}));
  auto checked = [&] {
    std::vector<bool> out;
    for (const MenuItem& step : menu.findTag(MenuTag::frameBudget)->submenu)
      out.push_back(step.checked);
    return out;
  };
  for (const auto& [percent, want] :
       std::vector<std::pair<int, std::vector<bool>>>{{25, {false, true, false, false}},
                                                      {100, {false, false, false, true}},
                                                      {40, {false, false, false, false}},
                                                      {10, {true, false, false, false}}}) {
    MenuState s = state(Mode::aurora);
    s.frameBudget = percent;
    menu.refresh(s);
    EXPECT_EQ(checked(), want) << percent;
  }
}

}  // namespace
}  // namespace pg
