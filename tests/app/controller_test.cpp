/*
 * Drives the whole program on a headless desktop with short text scripts and checks what the
 * controller makes of them: which displays are visible and active, which scenes live, what the
 * menu says and what gets stored. run() feeds a script to the session, state() and display() read
 * its JSON back, and SceneLog keeps a record of each scene even after it is stopped, so a test can
 * tell a scene that went on from one that was started again. Time passes on the session's own run
 * loop, moved by script commands such as "advance 5". Sessions opened within one test share a
 * defaults file, so stored settings carry over.
 */
#include "app/controller.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/login_item.h"
#include "app/plugin/test_update_plugin.h"
#include "app/recording_scene.h"
#include "app/text.h"
#include "app/updater.h"
#include "game/bamboo_grove.h"
#include "game/garden.h"
#include "game/mushroom_kind.h"
#include "headless/headless_session.h"
#include "platform/locale/language.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

using nlohmann::json;
using testing::SceneLog;

// The program on a headless desktop with recording scenes, driven by scripts.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several tests compare English titles such as "Harvest (3 · +3 pts)", so the language must
    // not depend on the machine.
    overrideJapanese(false);
    open();
  }
  void open() {
    // The old session ends before the new one opens the same defaults file. The scene log outlives
    // both, so tests that loop over cases clear it themselves.
    session.reset();
    HeadlessOptions o;
    o.defaultsFile = dir / "defaults.json";
    o.outputDir = dir.path();
    o.sceneFactory = scenes.factory();
    session = std::make_unique<HeadlessSession>(o);
  }
  // ASSERT returns from this helper only: after a failed script the test body goes on, and the
  // failure is already recorded.
  void run(const std::string& script) { ASSERT_TRUE(session->runText(script)) << session->error(); }
  json state() { return session->stateJson(); }
  json display(size_t i) { return state()["displays"][i]; }
  Controller& controller() { return session->app()->controller(); }
  // Looks the item up afresh on each call, so a test reads the title as the last command left it.
  const MenuItem& item(int tag) { return *controller().menu().findTag(tag); }

  // Declared before the session so that they are destroyed after it: the session uses the folder
  // and the log until its end.
  testing::TempDir dir;
  SceneLog scenes;
  std::unique_ptr<HeadlessSession> session;
};

// The table separates three things. Battery power hides the window but keeps the scene; sleep, a
// switched session or a cover pauses the scene in place with the window still visible; only the
// mode "off" has no scene.
TEST_F(ControllerTest, StateTable) {
  struct Case {
    const char* name;
    const char* mode;
    const char* events;
    bool visible;
    bool paused;
    bool active;
    bool scene;
  };
  const Case cases[] = {
      {"off", "off", "", false, true, false, false},
      {"off on battery asleep", "off", "power battery\nsleep\n", false, true, false, false},
      {"scene on battery", "aurora", "power battery\n", false, true, false, true},
      {"scene on battery asleep covered", "aurora", "power battery\nsleep\ncover #1\n", false, true,
       false, true},
      {"asleep on AC", "aurora", "sleep\n", true, true, false, true},
      {"session switched away", "stars", "session resign\n", true, true, false, true},
      {"covered", "lightning", "cover #1\n", true, true, false, true},
      {"visible", "deepsea", "", true, false, true, true},
      {"woken again", "bamboo", "sleep\nwake\n", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    scenes.scenes.clear();
    run(std::string("screen 640x400\nset mode ") + c.mode + "\nstart\n" + c.events);
    const json d = display(0);
    EXPECT_EQ(d["visible"], c.visible);
    EXPECT_EQ(d["paused"], c.paused);
    EXPECT_EQ(d["active"], c.active);
    EXPECT_EQ(d["scene"], c.scene);
    if (c.scene) {
      ASSERT_EQ(scenes.live().size(), 1u);
      const auto r = scenes.live()[0];
      // The scene can learn its state in two ways, by asking its closure and from the last refresh
      // it was sent; the two must agree.
      EXPECT_EQ(r->active(), c.active);
      ASSERT_FALSE(r->refreshes.empty());
      EXPECT_EQ(r->refreshes.back(), c.active);
    } else {
      EXPECT_TRUE(scenes.live().empty());
    }
  }
}

TEST_F(ControllerTest, ApplyStateTwiceChangesNothing) {
  run("screen 640x400\nscreen 800x600\nset mode aurora\nstart\ncover #2\n");
  auto* w1 = session->desktop().windowOn("screen-1");
  auto* w2 = session->desktop().windowOn("screen-2");
  // Equal states before and after would not show a window hidden and shown again, or a menu
  // rebuilt with the same content, so the calls are counted too. The covered second screen puts a
  // paused display into play.
  const int shows = w1->shows() + w2->shows(), hides = w1->hides() + w2->hides();
  const int tray = session->desktop().trayChanges(), menu = session->desktop().menuChanges();
  const json before = state();
  controller().applyState();
  controller().applyState();
  EXPECT_EQ(state(), before);
  EXPECT_EQ(w1->shows() + w2->shows(), shows);
  EXPECT_EQ(w1->hides() + w2->hides(), hides);
  EXPECT_EQ(session->desktop().trayChanges(), tray);
  EXPECT_EQ(session->desktop().menuChanges(), menu);
}

TEST_F(ControllerTest, UnplugAndReplugPausesAndResumesWithoutRestarting) {
  run("screen 640x400\nscreen 1024x768 scale=2\nset mode aurora\nstart\nadvance 5\n");
  ASSERT_EQ(scenes.live().size(), 2u);
  // Taken from the second display after 5 seconds of running, as the mark where its scene has to
  // stand still.
  const double t0 = controller().displays()[1].display->content()->localTime();
  run("power battery\n");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(display(i)["visible"], false);
    EXPECT_EQ(display(i)["active"], false);
    EXPECT_EQ(scenes.live()[i]->refreshes.back(), false);
  }
  run("advance 60\n");
  // 60 seconds passed on the run loop, yet the scene's own clock has not moved.
  EXPECT_DOUBLE_EQ(controller().displays()[1].display->content()->localTime(), t0);
  run("power ac\n");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(display(i)["visible"], true);
    EXPECT_EQ(display(i)["active"], true);
  }
  run("advance 2\n");
  // The clock reads t0 + 2 and not t0 + 62: time on battery is left out, not caught up.
  EXPECT_NEAR(controller().displays()[1].display->content()->localTime(), t0 + 2, 1e-9);
  EXPECT_EQ(scenes.scenes.size(), 2u);  // the same scenes throughout
  EXPECT_EQ(state()["power"], "ac");
}

TEST_F(ControllerTest, OneCoveredScreenOfTwoStopsOnlyItsScene) {
  run("screen 640x400\nscreen 640x400\nset mode stars\nstart\ncover #2\n");
  EXPECT_EQ(display(0)["active"], true);
  EXPECT_EQ(display(1)["active"], false);
  // A covered window is paused where it is and not hidden.
  EXPECT_EQ(display(1)["visible"], true);
  EXPECT_EQ(display(1)["paused"], true);
  EXPECT_TRUE(scenes.live()[0]->active());
  EXPECT_FALSE(scenes.live()[1]->active());
  EXPECT_TRUE(controller().displays()[1].display->covered);
  run("uncover #2\n");
  EXPECT_TRUE(scenes.live()[1]->active());
  EXPECT_FALSE(controller().displays()[1].display->covered);
}

TEST_F(ControllerTest, WakingResumesBothGamesThenApplies) {
  run("screen 640x400\nset mode mushroom\nstart\nadvance 10\nsleep\n");
  EXPECT_EQ(display(0)["visible"], true);
  EXPECT_EQ(display(0)["active"], false);
  Garden& garden = session->parts().garden();
  BambooGrove& grove = session->parts().grove();
  const double gardenLast = garden.last;
  run("advance 3h\n");
  // The game ticker does not grow the garden while the screens sleep.
  EXPECT_EQ(garden.last, gardenLast);
  run("wake\n");
  // Waking brings both games up to the present, the bamboo grove as well, although the mushroom
  // mode is the one on show.
  EXPECT_EQ(garden.last, session->loop().now());
  EXPECT_EQ(grove.last, session->loop().now());
  EXPECT_EQ(display(0)["active"], true);
}

TEST_F(ControllerTest, AwakeNeedsScreensOnAndOurSession) {
  // Sleep and the switched session are tracked apart, so waking the screens alone is not enough;
  // the session has to come back too.
  run("screen 640x400\nset mode aurora\nstart\nsleep\nsession resign\nwake\n");
  EXPECT_EQ(state()["awake"], false);
  EXPECT_EQ(display(0)["active"], false);
  run("session activate\n");
  EXPECT_EQ(state()["awake"], true);
  EXPECT_EQ(display(0)["active"], true);
}

TEST_F(ControllerTest, StoredModeFallsBackToTheFirstChoice) {
  struct Case {
    const char* stored;  // a `set` value, or nullptr for none
    const char* mode;
  };
  // "zoo" is a mode that exists but is not offered, so it falls back like an unknown word. Case
  // matters, and the quotes in "\"aurora\"" belong to the script's syntax: the stored mode is
  // plain aurora.
  const Case cases[] = {
      {nullptr, "mushroom"},  {"fireworks", "mushroom"},
      {"zoo", "mushroom"},    {"garbage", "mushroom"},
      {"Aurora", "mushroom"}, {"5", "mushroom"},
      {"true", "mushroom"},   {"off", "off"},
      {"bamboo", "bamboo"},   {"\"aurora\"", "aurora"},
      {"\"\"", "mushroom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "<none>");
    open();
    // Needed because open() keeps the defaults file, and with it the mode of the case before.
    run("unset mode\n");
    if (c.stored) run(std::string("set mode ") + c.stored + "\n");
    run("screen 320x200\nstart\n");
    EXPECT_EQ(state()["mode"], c.mode);
    // The menu has to agree with the state: the mode fallen back to is an entry of its own and is
    // the checked one.
    EXPECT_EQ(*controller().menu().findByPayload(c.mode)->payload, c.mode);
    EXPECT_TRUE(controller().menu().findByPayload(c.mode)->checked);
  }
}

TEST_F(ControllerTest, ChoosingOffRemovesEveryScene) {
  run("screen 640x400\nscreen 640x400\nset mode aurora\nstart\nmenu off\n");
  EXPECT_TRUE(scenes.live().empty());
  // The records remain after their scenes are gone, so both the stop and the destruction can still
  // be checked.
  for (const auto& r : scenes.scenes) {
    EXPECT_TRUE(r->stopped);
    EXPECT_TRUE(r->destroyed);
  }
  // Both displays are still listed; they are hidden and without a scene.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(display(i)["visible"], false);
    EXPECT_EQ(display(i)["scene"], false);
  }
  EXPECT_EQ(session->desktop().traySymbol(), "photo");
  EXPECT_EQ(session->desktop().trayTooltip(), "Pellory Garden: Stop (normal wallpaper)");
  EXPECT_EQ(session->defaults().string("mode"), "off");
}

TEST_F(ControllerTest, ASecondScreenRecreatesEveryScene) {
  run("screen 640x400 name=left\nset mode deepsea\nstart\n");
  ASSERT_EQ(scenes.scenes.size(), 1u);
  // A shared record, which can still be asked after its scene is destroyed below.
  const auto first = scenes.scenes[0];
  // A change in the set of screens rebuilds every display, the untouched one included. The second
  // that follows lets the burst rule run out, so the next plug or unplug is taken at once.
  run("screen 800x600 name=right\nadvance 1\n");
  EXPECT_TRUE(first->stopped);
  EXPECT_TRUE(first->destroyed);
  EXPECT_FALSE(first->active());  // its display is gone
  ASSERT_EQ(scenes.live().size(), 2u);
  EXPECT_EQ(scenes.live()[0]->screen, "left");
  EXPECT_EQ(scenes.live()[1]->screen, "right");
  EXPECT_EQ(scenes.live()[1]->mode, Mode::deepsea);
  EXPECT_TRUE(scenes.live()[1]->active());
  run("unplug left\nadvance 1\n");
  ASSERT_EQ(scenes.live().size(), 1u);
  EXPECT_EQ(scenes.live()[0]->screen, "right");
  run("unplug right\n");
  EXPECT_TRUE(scenes.live().empty());
  EXPECT_TRUE(state()["displays"].empty());
}

// Panels that are remade keep moving the free area: the displays take it where they
// are, the windows and scenes stay.
TEST_F(ControllerTest, PanelsMovingOnlyMoveTheFreeArea) {
  struct Case {
    const char* panels;  // the new panels of screen "a" (800 x 600)
    Rect free;           // its free area then, y up
    int told;            // how often its scene was told
  };
  // Traced on 800 x 600: a first number of 24 takes 24 off the top and leaves a height of 576. In
  // 0,0,40,60 the third number lifts the bottom to y 40 and the fourth moves the left edge to x
  // 60, leaving 740 x 560.
  const Case cases[] = {
      {"24,0,0,0", {0, 0, 800, 576}, 1},
      {"0,0,0,0", {0, 0, 800, 600}, 0},  // as before
      {"0,0,40,60", {60, 40, 740, 560}, 1},
      {"600,0,0,0", {0, 0, 800, 600}, 0},  // leaves nothing: no panels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panels);
    open();
    scenes.scenes.clear();
    run("screen 800x600 name=a\nscreen 640x400 name=b panels=0,0,30,0\nset mode deepsea\n"
        "start\nadvance 5\n");
    // Kept to compare addresses afterwards: the same window and display objects must carry on, not
    // equal new ones.
    const DisplayWindow* window = controller().displays()[0].window.get();
    const Display* shown = controller().displays()[0].display.get();
    const HeadlessWindow* w = session->desktop().windowOn("a");
    run(std::string("panels a ") + c.panels + "\nadvance 5\n");
    ASSERT_EQ(controller().displays().size(), 2u);
    EXPECT_EQ(controller().displays()[0].window.get(), window);
    EXPECT_EQ(controller().displays()[0].display.get(), shown);
    EXPECT_EQ(scenes.scenes.size(), 2u);
    EXPECT_EQ(scenes.live().size(), 2u);
    EXPECT_EQ(w->shows(), 1);
    EXPECT_EQ(w->hides(), 0);
    const Rect free = shown->freeArea();
    EXPECT_EQ(free.x, c.free.x);
    EXPECT_EQ(free.y, c.free.y);
    EXPECT_EQ(free.width, c.free.width);
    EXPECT_EQ(free.height, c.free.height);
    // A scene hears of its free area only when it really differs, so panels that leave it as
    // before count 0.
    EXPECT_EQ(scenes.scenes[0]->freeAreaChanges, c.told);
    EXPECT_EQ(scenes.scenes[1]->freeAreaChanges, 0);  // the other screen's stayed
    EXPECT_EQ(display(0)["active"], true);
  }
}

// A burst of changes: the first is taken at once, the rest once, a second after it;
// a change after a quiet second is taken at once again.
TEST_F(ControllerTest, ABurstOfScreenChangesIsTakenAsOne) {
  run("screen 800x600 name=a\nset mode aurora\nstart\nadvance 10\n");
  run("screen 640x400 name=b\n");
  EXPECT_EQ(controller().displays().size(), 2u);
  // One scene from the start and two from the rebuild that the new screen caused.
  EXPECT_EQ(scenes.scenes.size(), 3u);
  // The three changes come 0.2, 0.4 and 0.6 seconds after screen b was added, and the script stops
  // at 0.9, just short of the second.
  run("advance 0.2\nunplug b\nadvance 0.2\nscreen 1024x768 name=c\nadvance 0.2\n"
      "panels a 24,0,0,0\nadvance 0.3\n");
  // Still what the first change made.
  ASSERT_EQ(controller().displays().size(), 2u);
  EXPECT_EQ(controller().displays()[1].display->screen().name, "b");
  EXPECT_EQ(scenes.scenes.size(), 3u);
  // Completes the second: all pending changes are taken together, and only where things stand now
  // counts, with b gone, c present and the panel on a.
  run("advance 0.1\n");
  ASSERT_EQ(controller().displays().size(), 2u);
  EXPECT_EQ(controller().displays()[1].display->screen().name, "c");
  EXPECT_EQ(controller().displays()[0].display->freeArea().height, 576);
  // 3 + 2: three changes cost a single rebuild of two scenes.
  EXPECT_EQ(scenes.scenes.size(), 5u);
  EXPECT_EQ(scenes.live().size(), 2u);
  run("advance 5\n");
  EXPECT_EQ(scenes.scenes.size(), 5u);  // nothing more came
  run("unplug c\n");
  EXPECT_EQ(controller().displays().size(), 1u);
  EXPECT_EQ(display(0)["active"], true);
}

// A panel remade every few tenths of a second for a minute: the scene is never
// started again and hears of the free area at most once a second.
TEST_F(ControllerTest, APanelRemadeOverAndOverLeavesTheSceneRunning) {
  run("screen 800x600 name=a panels=24,0,0,0\nset mode stars\nstart\n");
  // 200 rounds of 0.3 seconds make 60 seconds. The last round, i = 199, is odd and so ends on the
  // panel of 24, which gives the height of 576 checked below.
  for (int i = 0; i < 200; ++i)
    run(std::string("advance 0.3\npanels a ") + (i % 2 ? "24,0,0,0" : "0,0,0,0") + "\n");
  // Gives a change still waiting for its second the time to be taken.
  run("advance 2\n");
  ASSERT_EQ(scenes.scenes.size(), 1u);
  EXPECT_FALSE(scenes.scenes[0]->stopped);
  EXPECT_GT(scenes.scenes[0]->freeAreaChanges, 0);
  // One change taken at once and at most one for each of the 60 seconds.
  EXPECT_LE(scenes.scenes[0]->freeAreaChanges, 61);
  // The last word holds.
  EXPECT_EQ(controller().displays()[0].display->freeArea().height, 576);
  EXPECT_EQ(display(0)["active"], true);
}

TEST_F(ControllerTest, MainOnlyUsesTheFirstScreen) {
  // Being set is what counts: an empty value limits the program to the first screen just as "1"
  // does.
  for (const char* value : {"1", ""}) {
    open();
    run(std::string("env ORRAVANE_MAIN_ONLY ") + value +
        "\nscreen 640x400\nscreen 800x600\nset mode aurora\nstart\n");
    ASSERT_EQ(state()["displays"].size(), 1u);
    EXPECT_EQ(display(0)["screen"], "screen-1");
  }
  // With no screen connected there is no first one to take, and the list of displays is simply
  // empty.
  open();
  run("env ORRAVANE_MAIN_ONLY\nstart\n");
  EXPECT_TRUE(state()["displays"].empty());
}

TEST_F(ControllerTest, ActiveClosureAnswersFalseOnceTheControllerIsGone) {
  run("screen 640x400\nset mode aurora\nstart\n");
  const auto r = scenes.live()[0];
  EXPECT_TRUE(r->active());
  // Destroys the controller while the record, and the closure in it, live on. The closure must
  // then answer false without reaching into the controller.
  session.reset();
  EXPECT_TRUE(r->stopped);
  EXPECT_FALSE(r->active());
}

TEST_F(ControllerTest, ChoosingTheCheckedModeDoesNotRestart) {
  run("screen 640x400\nset mode aurora\nstart\nmenu aurora\n");
  EXPECT_EQ(scenes.scenes.size(), 1u);
  EXPECT_FALSE(scenes.scenes[0]->stopped);
  controller().choose("aurora");
  // Neither the wrong case nor an unknown name may fall back to a default here: the running scene
  // stays.
  controller().choose("Aurora");
  controller().choose("nonsense");
  EXPECT_EQ(scenes.scenes.size(), 1u);
  run("menu stars\n");
  ASSERT_EQ(scenes.scenes.size(), 2u);
  EXPECT_TRUE(scenes.scenes[0]->stopped);
  EXPECT_EQ(scenes.scenes[1]->mode, Mode::stars);
  EXPECT_EQ(session->defaults().string("mode"), "stars");
  EXPECT_EQ(session->desktop().traySymbol(), "moon.stars.fill");
  EXPECT_TRUE(controller().menu().findByPayload("stars")->checked);
  EXPECT_FALSE(controller().menu().findByPayload("aurora")->checked);
}

TEST_F(ControllerTest, GameCommands) {
  run("date 2026-03-01 10:00\nscreen 640x400\nset mode mushroom\nstart\n");
  Garden& garden = session->parts().garden();
  // The garden is emptied and given three ripe mushrooms worth one point each, so the sums below
  // do not depend on chance.
  garden.shrooms.clear();
  for (int i = 0; i < 3; ++i)
    garden.shrooms.push_back({1, 0, 0.2f + 0.2f * i, 0, 1.0, 0.06f, 0.5f, 1});
  garden.points = 45;
  // Writing to the fields announces nothing, so the menu has to be opened to bring its titles up
  // to date.
  run("open-menu\n");
  EXPECT_EQ(item(903).title, "Harvest (3 · +3 pts)");
  run("menu harvest\n");
  EXPECT_EQ(garden.points, 48);
  EXPECT_EQ(garden.ripeCount(), 0);
  EXPECT_EQ(item(903).title, Text::harvestNotYet());
  EXPECT_EQ(item(904).title, Text::tally(48, garden.harvested));

  run("menu mist\n");
  EXPECT_TRUE(garden.mistedToday());
  EXPECT_EQ(item(901).title, Text::misted());
  EXPECT_FALSE(item(901).enabled);

  run("menu kind:1\n");
  // The log costs 40 points: 48 - 40 leaves 8.
  EXPECT_EQ(garden.points, 8);
  EXPECT_EQ(garden.logsOf(1), 1);

  // Bamboo: dig, fell, choose a kind, fertilise.
  run("menu bamboo\n");
  BambooGrove& grove = session->parts().grove();
  // One culm at 1.5, which can be dug, and one at 3.0, which can be felled. Digging pays 5 and
  // felling 10, so 300 points become 305 and then 315.
  grove.culms = {{0.2f, 0.5f, 1.5, 0.4f, 1, 0}, {0.5f, 0.5f, 3.0, 0.4f, 1, 0}};
  garden.points = 300;
  run("open-menu\n");
  EXPECT_EQ(item(911).title, "Dig bamboo shoots (1 · +5 pts)");
  run("menu digShoots\n");
  EXPECT_EQ(grove.dug, 1);
  EXPECT_EQ(garden.points, 305);
  run("menu fellBamboo\n");
  EXPECT_EQ(grove.felled, 1);
  EXPECT_EQ(garden.points, 315);
  // Costs 300, so 15 of the 315 points remain. The kind is unlocked and becomes the one planted.
  run("menu bamboo:1\n");
  EXPECT_EQ(grove.planting, 1);
  EXPECT_EQ(grove.unlocked.count(1), 1u);
  EXPECT_EQ(garden.points, 15);
  EXPECT_TRUE(item(914).submenu[1].checked);
  run("menu fertilize\n");
  EXPECT_TRUE(grove.fertilizedToday());
  EXPECT_EQ(item(910).title, Text::fertilized());
  // Fertilising is free: the tally still says 15 points.
  EXPECT_EQ(item(913).title, Text::groveTally(15, 1, 1));
}

TEST_F(ControllerTest, LogAndBambooPayloadsParseStrictly) {
  run("screen 320x200\nset mode mushroom\nstart\n");
  Garden& garden = session->parts().garden();
  BambooGrove& grove = session->parts().grove();
  struct Case {
    const char* object;
    bool buys;
  };
  // Only what the menu writes buys: no sign, no doubled or missing prefix.
  const Case logs[] = {{"kind:1", true},       {"kind:+1", false},
                       {"kind:kind:1", false}, {"1", false},
                       {"kind:-1", false},     {"kind:7", false},
                       {"kind:", false},       {"kind: 1", false},
                       {"kind:1x", false},     {"kind:99999999999999999999", false}};
  for (const Case& c : logs) {
    // Points and empty places are restored before each case, so a refusal can only come from the
    // text of the payload.
    garden.points = 1000;
    garden.slots = {-1, -1, -1, -1, -1};
    controller().buyLog(c.object);
    EXPECT_EQ(garden.logsOf(1) == 1, c.buys) << c.object;
  }
  const Case kinds[] = {{"bamboo:1", true},  {"bamboo:+1", false}, {"BAMBOO:1", false},
                        {"bamboo:5", false}, {"bamboo:-1", false}, {"bamboo", false},
                        {"bamboo:", false},  {"bamboo:one", false}};
  for (const Case& c : kinds) {
    garden.points = 1000;
    grove.planting = 0;
    // Back to the first kind alone, or the purchase of an earlier case would make a later one look
    // successful.
    grove.unlocked = {0};
    controller().chooseBamboo(c.object);
    EXPECT_EQ(grove.planting == 1, c.buys) << c.object;
  }
}

TEST_F(ControllerTest, OpenAtLoginTogglesTheAutostartEntry) {
  run("screen 320x200\nstart\n");
  // The file itself is the setting: the checkmark follows whether it exists.
  const auto entry = session->autostartEntry();
  EXPECT_FALSE(item(920).checked);
  run("menu 920\n");
  EXPECT_TRUE(std::filesystem::exists(entry));
  EXPECT_TRUE(item(920).checked);
  run("menu 920\n");
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(item(920).checked);
  // Switched on behind our back: the safety net shows it within 30 seconds.
  LoginItem(entry, "/bin/true").set(true);
  run("advance 30\n");
  EXPECT_TRUE(item(920).checked);
}

TEST_F(ControllerTest, LaunchAsksOnceAfterOneAndAHalfSeconds) {
  // Stops at 1.4 seconds, just before the question; the next 0.1 brings the delay to 1.5.
  run("screen 320x200\nstart\nadvance 1.4\n");
  EXPECT_EQ(session->desktop().promptsShown(), 0);
  run("advance 0.1\n");
  EXPECT_EQ(session->desktop().promptsShown(), 1);
  run("answer 1\n");
  EXPECT_TRUE(item(920).checked);  // the answer applied the state
  EXPECT_EQ(session->defaults().boolean("askedLoginItem"), true);
  // The same defaults file, now with askedLoginItem stored, so a second launch must not ask again.
  open();
  run("screen 320x200\nstart\nadvance 5\n");
  EXPECT_EQ(session->desktop().promptsShown(), 0);
}

TEST_F(ControllerTest, QuitEndsTheScript) {
  // What follows quit is not carried out, so the mode "stars" never reaches the defaults.
  run("screen 320x200\nstart\nmenu quit\nset mode stars\n");
  EXPECT_TRUE(session->desktop().quitRequested());
  EXPECT_NE(session->defaults().string("mode"), "stars");
}

TEST_F(ControllerTest, WhatTheGamesAnnounceIsInTheMenuAtOnce) {
  run("date 2026-03-01 10:00\nscreen 640x400\nset mode mushroom\nstart\n");
  Garden& garden = session->parts().garden();
  garden.shrooms = {{1, 0, 0.4f, 0, 1.0, 0.06f, 0.5f, 1}};
  // Not from the menu and with no time passing: only the announcement can tell it.
  ASSERT_EQ(garden.harvest(), 1);
  EXPECT_EQ(item(904).title, Text::tally(garden.points, garden.harvested));
  garden.mist();
  EXPECT_FALSE(item(901).enabled);

  run("menu bamboo\n");
  BambooGrove& grove = session->parts().grove();
  grove.culms = {{0.5f, 0.5f, 3.0, 0.4f, 1, 0}};
  ASSERT_EQ(grove.fell(), 1);
  // Felling pays into the garden's points, which both games share; the tally shows 0 dug and 1
  // felled.
  EXPECT_EQ(item(913).title, Text::groveTally(garden.points, 0, 1));
}

TEST_F(ControllerTest, GameTickerAndMenuOpeningAdvanceOnlyTheShownGame) {
  run("screen 320x200\nset mode bamboo\nstart\nadvance 1\n");
  Garden& garden = session->parts().garden();
  BambooGrove& grove = session->parts().grove();
  const double gardenLast = garden.last;
  run("advance 19\n");
  EXPECT_EQ(grove.last, session->loop().now());
  // The garden is not on show, so the ticker passes it by and its last time stays.
  EXPECT_EQ(garden.last, gardenLast);
  // Opening the menu brings the shown game up to this very moment, so the titles and counts are
  // current.
  run("advance 5\nopen-menu\n");
  EXPECT_EQ(grove.last, session->loop().now());
  run("menu mushroom\nadvance 3\nopen-menu\n");
  EXPECT_EQ(garden.last, session->loop().now());
}

TEST_F(ControllerTest, DemoDigsShootsOnTheTwelfthTick) {
  run("screen 320x200\nset demo bamboo\nset mode bamboo\nstart\n");
  BambooGrove& grove = session->parts().grove();
  grove.culms.clear();
  for (int i = 0; i < 6; ++i) grove.culms.push_back({0.1f + 0.1f * i, 0.5f, 1.5, 0.4f, 1, 0});
  // The demo ticks once a second. Eleven ticks dig nothing; the twelfth takes all six shoots at
  // once.
  run("advance 11\n");
  EXPECT_EQ(controller().demoCount(), 11);
  EXPECT_EQ(grove.dug, 0);
  run("advance 1\n");
  EXPECT_EQ(controller().demoCount(), 12);
  EXPECT_EQ(grove.dug, 6);
}

TEST_F(ControllerTest, DemoOfAnyOtherNamePlaysTheLogs) {
  run("screen 320x200\nset demo yes\nset mode aurora\nstart\n");
  Garden& garden = session->parts().garden();
  garden.shrooms.clear();
  for (int i = 0; i < 8; ++i)
    garden.shrooms.push_back({i % 2 + 1, 0, 0.1f + 0.1f * i, 0, 1.0, 0.06f, 0.5f, 1});
  garden.points = 0;
  // -1 is an empty place: three shiitake logs (kind 0) with one free place at either end.
  garden.slots = {-1, 0, 0, 0, -1};
  run("advance 1\n");
  EXPECT_EQ(garden.harvested, 8);
  // 8 points: too few for the next kind, and too few for another shiitake log.
  EXPECT_EQ(garden.logsOf(0), 3);
  garden.points = 12;
  run("advance 1\n");
  EXPECT_EQ(garden.logsOf(0), 4);  // a shiitake log in an empty place
  // A shiitake log costs 10: 12 - 10 leaves 2.
  EXPECT_EQ(garden.points, 2);
  garden.points = 45;
  // 45 points would pay for either log; a kind not yet owned comes before another shiitake.
  run("advance 1\n");
  EXPECT_EQ(garden.logsOf(1), 1);  // the first kind not yet owned
}

TEST_F(ControllerTest, CheckForUpdatesWithAPlugin) {
  Updater updater("https://example.org/feed",
                  std::filesystem::path(PG_BINARY_DIR) / "tests/app/plugin");
  ASSERT_TRUE(updater.available());
  // Set up by hand instead of through open(), since the updater has to be in the options when the
  // session is made.
  session.reset();
  HeadlessOptions o;
  o.defaultsFile = dir / "defaults.json";
  o.updater = &updater;
  session = std::make_unique<HeadlessSession>(o);
  run("screen 320x200\nstart\n");
  const auto& items = controller().menu().items();
  // Found by position, so an item added or removed above it in the menu moves this number.
  ASSERT_EQ(items[26].title, "Check for Updates…");
  TestUpdatePluginState* plugin = testUpdatePluginState();
  ASSERT_NE(plugin, nullptr);
  // Compared as a difference, so checks counted earlier in the same process do not matter.
  const int before = plugin->checks;
  run("menu checkUpdates\n");
  EXPECT_EQ(plugin->checks, before + 1);
}

TEST_F(ControllerTest, WithoutAFeedThereIsNoUpdatesItem) {
  run("screen 320x200\nstart\n");
  for (const MenuItem& item : controller().menu().items())
    EXPECT_NE(item.action, MenuAction::checkUpdates);
  // The item is left out and not merely disabled, so the script command that names it fails.
  EXPECT_FALSE(session->runText("menu checkUpdates\n"));
}

}  // namespace
}  // namespace pg
