/*
 * Runs the program on a headless desktop and checks that each screen can show its own mode or
 * follow the mode of all screens. The first two tests check the names a screen goes by. The rest
 * share a fixture that feeds scripts to a session, then compares the session's state, the settings
 * file on disk and the records left by the scenes. A choice is stored under the screen's identity
 * in the object screenModes, and a screen without an entry follows the key mode. Calling open
 * again acts as a restart: the session is new, the settings file stays.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/controller.h"
#include "app/menu_control.h"
#include "app/recording_scene.h"
#include "app/screen_identity.h"
#include "game/bamboo_grove.h"
#include "game/garden.h"
#include "headless/headless_session.h"
#include "platform/locale/language.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

using nlohmann::json;
using testing::SceneLog;

// The identity is built from the trimmed make, model and serial: with a serial it is
// make/model/serial, without one make/model@connector, and with all three empty the connector
// alone. So "eDP-1" with only the make "Acme" gives "Acme/@eDP-1", and a serial of two spaces
// counts as none. The title puts the connector in brackets unless the label is the connector
// itself, as for "LEFT".
TEST(ScreenIdentity, ByMonitorWhenItSaysWhoItIsOtherwiseByConnector) {
  struct Case {
    ScreenInfo screen;
    const char* identity;
    const char* title;
  };
  auto screen = [](std::string name, std::string make, std::string model, std::string serial) {
    ScreenInfo s;
    s.name = std::move(name);
    s.make = std::move(make);
    s.model = std::move(model);
    s.serial = std::move(serial);
    return s;
  };
  const Case cases[] = {
      {screen("DP-1", "", "", ""), "DP-1", "DP-1"},
      {screen("DP-1", "Acme", "U27", "5KC0"), "Acme/U27/5KC0", "U27 (DP-1)"},
      // Another port, the same monitor.
      {screen("HDMI-A-1", "Acme", "U27", "5KC0"), "Acme/U27/5KC0", "U27 (HDMI-A-1)"},
      // No serial: two of the same model stay apart by their ports.
      {screen("DP-2", "Acme", "U27", ""), "Acme/U27@DP-2", "U27 (DP-2)"},
      {screen("DP-3", "Acme", "U27", ""), "Acme/U27@DP-3", "U27 (DP-3)"},
      // EDID text is padded.
      {screen("DP-1", " Acme ", "U27\n  ", "  5KC0 "), "Acme/U27/5KC0", "U27 (DP-1)"},
      {screen("eDP-1", "Acme", "", ""), "Acme/@eDP-1", "Acme (eDP-1)"},
      {screen("LEFT", "", "LEFT", ""), "/LEFT@LEFT", "LEFT"},
      {screen("DP-1", "", "", "  "), "DP-1", "DP-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identity);
    EXPECT_EQ(screenIdentity(c.screen), c.identity);
    EXPECT_EQ(screenTitle(c.screen), c.title);
    EXPECT_TRUE(screenMatches(c.screen, c.screen.name));
    EXPECT_TRUE(screenMatches(c.screen, c.identity));
    EXPECT_TRUE(screenMatches(c.screen, c.title));
    // The empty string and the bare model must match no screen: a model alone could mean several
    // monitors.
    EXPECT_FALSE(screenMatches(c.screen, ""));
    EXPECT_FALSE(screenMatches(c.screen, "U27"));
  }
}

// The first monitor in the list keeps the plain identity and each later one that repeats it gets
// its connector added, so the result depends on the order: DP-1 stays "Acme/U27/0" and DP-2
// becomes "Acme/U27/0@DP-2". The unlike eDP-1 between them is left alone.
TEST(ScreenIdentity, MonitorsThatRepeatAnotherAreToldApartByConnector) {
  auto screen = [](std::string name) {
    ScreenInfo s;
    s.name = std::move(name);
    s.make = "Acme";
    s.model = "U27";
    s.serial = "0";
    return s;
  };
  ScreenInfo plain;
  plain.name = "eDP-1";
  EXPECT_EQ(
      screenIdentities({screen("DP-1"), plain, screen("DP-2"), screen("DP-3")}),
      (std::vector<std::string>{"Acme/U27/0", "eDP-1", "Acme/U27/0@DP-2", "Acme/U27/0@DP-3"}));
  EXPECT_TRUE(screenIdentities({}).empty());
}

// The program on a headless desktop with recording scenes.
class ScreenModes : public ::testing::Test {
 protected:
  // The titles and messages compared below are English, so the language is fixed before the
  // session is made.
  void SetUp() override {
    overrideJapanese(false);
    open();
  }
  // Starts the program, or restarts it when a session exists. The folder is the same each time, so
  // stored settings carry over, but screens have to be added by script again. The scene log is not
  // emptied and still holds the records of earlier sessions.
  void open() {
    // The old session has to go first: the assignment below would build the new one before
    // destroying it, and both would use one settings file.
    session.reset();
    HeadlessOptions o;
    o.defaultsFile = dir / "defaults.json";
    o.outputDir = dir.path();
    o.sceneFactory = scenes.factory();
    session = std::make_unique<HeadlessSession>(o);
  }
  void run(const std::string& script) { ASSERT_TRUE(session->runText(script)) << session->error(); }
  json state() { return session->stateJson(); }
  Controller& controller() { return session->app()->controller(); }
  // "screen=mode" for every display, in order.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    const json s = state();
    for (const json& d : s["displays"])
      out.push_back(d["screen"].get<std::string>() + "=" + d["mode"].get<std::string>());
    return out;
  }
  // The live scene on `screen`, null for none.
  std::shared_ptr<testing::SceneRecord> sceneOn(const std::string& screen) {
    // Takes the first record on the screen that was not stopped. A record is made together with
    // its scene, so an equal pointer later shows that the scene ran on, and a different one that
    // another scene was made.
    for (const auto& s : scenes.live())
      if (s->screen == screen) return s;
    return nullptr;
  }
  json stored() {
    // Reads the file itself, so a value counts only once it has been written. With exceptions
    // turned off a missing or broken file gives a discarded value, in which contains finds
    // nothing.
    std::ifstream in(dir / "defaults.json");
    return json::parse(in, nullptr, false);
  }
  using V = std::vector<std::string>;

  // Members are destroyed in reverse order: the session goes first, while the log its scene
  // factory points to and the folder it writes to still exist.
  testing::TempDir dir;
  SceneLog scenes;
  std::unique_ptr<HeadlessSession> session;
};

TEST_F(ScreenModes, TwoScreensTwoScenesAndOneFollowingTheMode) {
  run("screen 640x400 name=left\nscreen 800x600 name=right\nset mode aurora\nstart\n");
  EXPECT_EQ(shown(), (V{"left=aurora", "right=aurora"}));
  const auto left = sceneOn("left");

  run("control mode stars --screen right\n");
  EXPECT_EQ(state()["lastControlError"], "");
  EXPECT_EQ(shown(), (V{"left=aurora", "right=stars"}));
  EXPECT_EQ(sceneOn("right")->mode, Mode::stars);
  EXPECT_EQ(sceneOn("left"), left);  // the other screen's scene runs on
  // Only the screen with its own choice gets an entry; the mode of all screens is stored apart and
  // stays aurora.
  EXPECT_EQ(stored()["screenModes"], (json{{"right", "stars"}}));
  EXPECT_EQ(stored()["mode"], "aurora");
  EXPECT_EQ(state()["mode"], "aurora");
  EXPECT_EQ(session->desktop().traySymbol(), "sparkles.rectangle.stack");

  // The mode of all screens moves only the screen that follows it.
  const auto right = sceneOn("right");
  run("menu deepsea\n");
  EXPECT_EQ(shown(), (V{"left=deepsea", "right=stars"}));
  EXPECT_EQ(sceneOn("right"), right);
  EXPECT_TRUE(left->stopped);

  // Both active, each paused on its own.
  run("cover right\n");
  EXPECT_TRUE(sceneOn("left")->active());
  EXPECT_FALSE(sceneOn("right")->active());
  run("uncover right\n");

  // Off at the top hides only the screen that follows; its own choice keeps the other.
  run("menu off\n");
  const json d = state()["displays"];
  EXPECT_EQ(d[0]["visible"], false);
  EXPECT_EQ(d[0]["scene"], false);
  EXPECT_EQ(d[1]["visible"], true);
  EXPECT_EQ(d[1]["active"], true);

  // Following again: the key goes, as if no screen ever had a choice.
  run("control mode same --screen right\n");
  EXPECT_EQ(shown(), (V{"left=off", "right=off"}));
  EXPECT_FALSE(stored().contains("screenModes"));
  EXPECT_TRUE(scenes.live().empty());
}

TEST_F(ScreenModes, TheMenuChoosesPerScreenAndShowsWhereEachStands) {
  run("screen 640x400 name=DP-1 make=Acme model=U27 serial=5KC0\nscreen 640x400 name=HDMI-1\n"
      "set mode lightning\nstart\n");
  const MenuItem* each = controller().menu().findTag(MenuTag::eachScreen);
  ASSERT_FALSE(each->hidden);
  EXPECT_EQ(each->submenu[0].title, "U27 (DP-1)");
  EXPECT_EQ(each->submenu[1].title, "HDMI-1");
  // The payload is the word screen, the position in the list from 0, and the mode: screen:1:bamboo
  // is HDMI-1, the second screen. The word same in place of a mode means following.
  run("menu screen:1:bamboo\n");
  EXPECT_EQ(shown(), (V{"DP-1=lightning", "HDMI-1=bamboo"}));
  EXPECT_TRUE(controller().menu().findByPayload("screen:1:bamboo")->checked);
  EXPECT_FALSE(controller().menu().findByPayload("screen:1:same")->checked);
  EXPECT_TRUE(controller().menu().findByPayload("screen:0:same")->checked);
  EXPECT_TRUE(controller().menu().findByPayload("lightning")->checked);
  // The bamboo commands show, for the screen that shows the grove.
  EXPECT_FALSE(controller().menu().findTag(MenuTag::dig)->hidden);
  EXPECT_TRUE(controller().menu().findTag(MenuTag::harvest)->hidden);
  run("menu screen:0:stars\n");
  EXPECT_EQ(stored()["screenModes"], (json{{"Acme/U27/5KC0", "stars"}, {"HDMI-1", "bamboo"}}));

  // The game is one game: the ticker grows it once whichever screens show it.
  BambooGrove& grove = session->parts().grove();
  const double before = grove.last;
  run("advance 20\n");
  EXPECT_GT(grove.last, before);
  run("menu screen:0:bamboo\n");
  EXPECT_EQ(sceneOn("DP-1")->mode, Mode::bamboo);
  EXPECT_EQ(sceneOn("HDMI-1")->mode, Mode::bamboo);
  // The first call uses up the day's turn and the second finds the item disabled: two screens on
  // the grove do not give two turns.
  run("control fertilize\ncontrol fertilize\n");
  EXPECT_NE(state()["lastControlError"].get<std::string>().find("disabled"), std::string::npos);
}

TEST_F(ScreenModes, ScreensComingAndGoingKeepTheirChoices) {
  run("set screenModes {\"Acme/U27/5KC0\": \"stars\", \"HDMI-1\": \"deepsea\"}\n"
      "set mode aurora\nscreen 640x400 name=eDP-1\nstart\n");
  EXPECT_EQ(shown(), (V{"eDP-1=aurora"}));
  EXPECT_TRUE(controller().menu().findTag(MenuTag::eachScreen)->hidden);

  // The monitor with the serial, on a port it never had a choice on.
  run("screen 800x600 name=DP-2 make=Acme model=U27 serial=5KC0\nadvance 1\n");
  // DP-2 has no entry under its port name; the stored key is built from make, model and serial, so
  // the choice moves with the monitor.
  EXPECT_EQ(shown(), (V{"eDP-1=aurora", "DP-2=stars"}));
  EXPECT_FALSE(controller().menu().findTag(MenuTag::eachScreen)->hidden);
  run("screen 800x600 name=HDMI-1\nadvance 1\n");
  EXPECT_EQ(shown(), (V{"eDP-1=aurora", "DP-2=stars", "HDMI-1=deepsea"}));
  run("unplug DP-2\nunplug HDMI-1\nadvance 1\n");
  EXPECT_EQ(shown(), (V{"eDP-1=aurora"}));
  EXPECT_TRUE(controller().menu().findTag(MenuTag::eachScreen)->hidden);
  // Unplugged screens keep their entries.
  EXPECT_EQ(stored()["screenModes"].size(), 2u);
  run("screen 800x600 name=HDMI-1\nadvance 1\n");
  EXPECT_EQ(shown(), (V{"eDP-1=aurora", "HDMI-1=deepsea"}));

  // A restart reads them again.
  open();
  run("screen 640x400 name=eDP-1\nscreen 640x400 name=DP-1 make=Acme model=U27 serial=5KC0\n"
      "start\n");
  EXPECT_EQ(shown(), (V{"eDP-1=aurora", "DP-1=stars"}));
}

TEST_F(ScreenModes, StoredObjectRoundTripsWithEveryEntryKept) {
  // Two entries belong to screens that are not connected, one of them with a mode that is not
  // offered. Changing or removing the entry of another screen must leave both as they are.
  const json initial = {{"gone-1", "bamboo"}, {"gone-2", "zoo"}, {"left", "lightning"}};
  run("set mode aurora\nscreen 640x400 name=left\nscreen 640x400 name=right\n");
  session->defaults().setObject("screenModes", initial);
  run("start\ncontrol mode stars --screen right\n");
  json expected = initial;
  expected["right"] = "stars";
  EXPECT_EQ(stored()["screenModes"], expected);
  run("control mode same --screen left\n");
  expected.erase("left");
  EXPECT_EQ(stored()["screenModes"], expected);
  EXPECT_EQ(shown(), (V{"left=aurora", "right=stars"}));
  // Choosing what a screen has already changes nothing.
  const auto right = sceneOn("right");
  run("control mode stars --screen right\n");
  EXPECT_EQ(sceneOn("right"), right);

  open();
  run("screen 640x400 name=left\nscreen 640x400 name=right\nstart\n");
  EXPECT_EQ(shown(), (V{"left=aurora", "right=stars"}));
  EXPECT_EQ(stored()["screenModes"], expected);
}

// An entry that is there but names no offered mode gives mushroom, whatever its type; a missing
// entry or a store that is not an object gives the mode of all screens, here aurora. So {"right":
// 3} shows mushroom, while {"other": "stars"} leaves the right screen on aurora.
TEST_F(ScreenModes, BadStoredValuesFallBackAsTheModeDoes) {
  struct Case {
    const char* stored;  // the JSON of "screenModes"
    const char* right;   // what the second screen shows
  };
  const Case cases[] = {
      {R"({"right": "stars"})", "stars"},
      {R"({"right": "off"})", "off"},
      {R"({"right": "zoo"})", "mushroom"},  // a mode, not offered
      {R"({"right": "Stars"})", "mushroom"},
      {R"({"right": 3})", "mushroom"},
      {R"({"right": null})", "mushroom"},
      {R"({"right": {"mode": "stars"}})", "mushroom"},
      {R"({"other": "stars"})", "aurora"},
      {R"("right=stars")", "aurora"},  // not an object: no screen has a choice
      {R"([["right", "stars"]])", "aurora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    open();
    run("unset screenModes\nset mode aurora\n");
    session->defaults().batch([&] { session->defaults().remove("screenModes"); });
    const json value = json::parse(c.stored);
    {
      // Written as the file would hold it, whatever its type.
      json all = session->defaults().all();
      all["screenModes"] = value;
      // The temporary stream closes at the end of this statement, so the file is complete before
      // open reads it.
      std::ofstream(dir / "defaults.json") << all.dump();
      open();
    }
    run("screen 640x400 name=left\nscreen 640x400 name=right\nstart\n");
    EXPECT_EQ(shown(), (V{"left=aurora", std::string("right=") + c.right}));
    // Nothing the user had is rewritten by reading it.
    EXPECT_EQ(stored()["screenModes"], value);
    // The menu checks what the screen shows.
    const MenuItem* item = controller().menu().findByPayload(
        std::string("screen:1:") +
        (value.is_object() && value.contains("right") ? c.right : "same"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->checked);
  }
  // A choice replaces a store that was not an object.
  run("control mode deepsea --screen left\n");
  // The last case left an array in the store; the choice puts a new object with one entry in its
  // place.
  EXPECT_EQ(stored()["screenModes"], (json{{"left", "deepsea"}}));
}

TEST_F(ScreenModes, OneScreenLeavesMenuAndSettingsAsTheyWere) {
  run("screen 640x400\nset mode aurora\nstart\n");
  const json before = stored();
  EXPECT_TRUE(controller().menu().findTag(MenuTag::eachScreen)->hidden);
  run("control mode stars --screen screen-1\n");
  EXPECT_EQ(state()["lastControlError"],
            "\"Each screen\" is hidden right now (it shows with two or more screens)");
  EXPECT_EQ(shown(), (V{"screen-1=aurora"}));
  // A refused choice must leave the whole file as it was.
  EXPECT_EQ(stored(), before);
  EXPECT_FALSE(stored().contains("screenModes"));
}

TEST_F(ScreenModes, TwoMonitorsWithOneSerialKeepTwoChoices) {
  run("screen 640x400 name=DP-1 make=Acme model=U27 serial=0\n"
      "screen 640x400 name=DP-2 make=Acme model=U27 serial=0\nset mode aurora\nstart\n"
      "control mode stars --screen DP-1\ncontrol mode deepsea --screen DP-2\n");
  EXPECT_EQ(shown(), (V{"DP-1=stars", "DP-2=deepsea"}));
  EXPECT_EQ(stored()["screenModes"],
            (json{{"Acme/U27/0", "stars"}, {"Acme/U27/0@DP-2", "deepsea"}}));
  EXPECT_TRUE(session->control()->chooseScreenMode("Acme/U27/0@DP-2", "same").ok());
  EXPECT_EQ(shown(), (V{"DP-1=stars", "DP-2=aurora"}));
}

TEST_F(ScreenModes, ControlRefusesUnknownScreensAndModes) {
  run("screen 640x400 name=left\nscreen 640x400 name=right make=Acme model=U27\nstart\n");
  MenuControl& control = *session->control();
  struct Case {
    const char* screen;
    const char* mode;
    ControlResult::Status status;
    const char* message;
  };
  // A screen or mode that is not known is a bad argument; a mode known but not offered is refused.
  // The order of the rows matters: the row with the title stores stars for the right screen and
  // the next one, by identity, takes it back, so no choice is left after the loop.
  const Case cases[] = {
      {"middle", "stars", ControlResult::Status::badArgument,
       "no screen 'middle'; screens: left, right"},
      // A mode the program has but does not offer is refused, as for all screens.
      {"right", "zoo", ControlResult::Status::refused,
       "mode 'zoo' is not offered; offered modes: lightning, stars, deepsea, aurora, mushroom, "
       "bamboo, off, same"},
      {"right", "meadow", ControlResult::Status::badArgument,
       "unknown mode 'meadow'; valid modes: lightning, stars, deepsea, aurora, mushroom, bamboo, "
       "off, "
       "same"},
      {"U27 (right)", "stars", ControlResult::Status::ok, ""},
      {"Acme/U27@right", "same", ControlResult::Status::ok, ""},
      {"#1", "stars", ControlResult::Status::badArgument, "no screen '#1'; screens: left, right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " " + c.mode);
    const ControlResult r = control.chooseScreenMode(c.screen, c.mode);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.message, c.message);
  }
  EXPECT_FALSE(stored().contains("screenModes"));
  // The state says what each screen shows and whose choice it is.
  ASSERT_TRUE(control.chooseScreenMode("left", "deepsea").ok());
  const json s = control.state();
  EXPECT_EQ(s["displays"][0]["identity"], "left");
  EXPECT_EQ(s["displays"][0]["mode"], "deepsea");
  EXPECT_EQ(s["displays"][0]["chosen"], "deepsea");
  EXPECT_EQ(s["displays"][1]["identity"], "Acme/U27@right");
  EXPECT_EQ(s["displays"][1]["title"], "U27 (right)");
  // Null means that the screen follows, so its mode equals the mode of all screens.
  EXPECT_EQ(s["displays"][1]["chosen"], nullptr);
  EXPECT_EQ(s["displays"][1]["mode"], s["mode"]);
}

}  // namespace
}  // namespace pg
