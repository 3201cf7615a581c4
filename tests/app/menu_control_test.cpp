#include "app/menu_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/control_format.h"
#include "app/recording_scene.h"
#include "game/garden.h"
#include "headless/headless_session.h"
#include "platform/locale/language.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

using nlohmann::json;
using testing::SceneLog;

// Three ripe shiitake on the second log, fully grown.
const char* const kRipeGarden =
    R"({"slots":[-1,0,0,0,-1],"moisture":0.4,"shrooms":[)"
    R"({"slot":1,"kind":0,"u":0.2,"v":0.1,"age":1,"size":0.05,"seed":0.1,"pace":1},)"
    R"({"slot":1,"kind":0,"u":0.5,"v":0.1,"age":1,"size":0.05,"seed":0.2,"pace":1},)"
    R"({"slot":2,"kind":0,"u":0.4,"v":0.2,"age":1,"size":0.05,"seed":0.3,"pace":1}]})";

class MenuControlTest : public ::testing::Test {
 protected:
  void start(const std::string& mode, const std::string& garden = "", int64_t points = 0) {
    HeadlessOptions o;
    o.defaultsFile = dir / "defaults.json";
    o.outputDir = dir.path();
    o.sceneFactory = scenes.factory();
    session.reset();  // one program at a time: the session owns the shared loop
    session = std::make_unique<HeadlessSession>(o);
    session->setJapanese(japanese);
    if (!garden.empty()) session->defaults().setData("garden3", garden);
    if (points > 0) session->defaults().setInteger("gardenPoints", points);
    ASSERT_TRUE(session->runText("screen 640x400\nset mode " + mode + "\nstart\n"))
        << session->error();
    control().stateChanged = [this](const json& s) { changes.push_back(s); };
  }
  MenuControl& control() { return *session->control(); }
  bool japanese = false;
  json stored() {
    std::ifstream in(dir / "defaults.json");
    return json::parse(in, nullptr, false);
  }

  testing::TempDir dir;
  SceneLog scenes;
  std::unique_ptr<HeadlessSession> session;
  std::vector<json> changes;
};

TEST_F(MenuControlTest, ChoosingAModeIsAClickOnItsItem) {
  start("aurora");
  const size_t made = scenes.scenes.size();
  ASSERT_TRUE(control().chooseMode("stars").ok());
  EXPECT_EQ(control().state()["mode"], "stars");
  EXPECT_EQ(stored()["mode"], "stars");
  EXPECT_GT(scenes.scenes.size(), made);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back()["mode"], "stars");
  // The checked mode again: nothing restarts, nothing is reported.
  const size_t after = scenes.scenes.size(), reported = changes.size();
  EXPECT_TRUE(control().chooseMode("stars").ok());
  EXPECT_EQ(scenes.scenes.size(), after);
  EXPECT_EQ(changes.size(), reported);
}

TEST_F(MenuControlTest, RefusesWhatTheMenuWouldNotDoAndChangesNothing) {
  struct Case {
    const char* name;
    const char* mode;
    const char* prepare;  // an action run first
    std::string action;   // "mode:" + raw for chooseMode
    const char* argument;
    ControlResult::Status status;
    std::string why;
  };
  using S = ControlResult::Status;
  const Case cases[] = {
      {"harvest outside the logs", "aurora", "", "harvest", "", S::refused,
       "\"Harvest (nothing fully grown yet)\" is hidden right now (it shows in mode mushroom)"},
      {"dig outside the grove", "mushroom", "", "digShoots", "", S::refused,
       "(it shows in mode bamboo)"},
      {"log shop hidden with its submenu", "stars", "", "buyLog", "0", S::refused,
       "is hidden right now (it shows in mode mushroom)"},
      {"mist twice a day", "mushroom", "mist", "mist", "", S::refused,
       "\"Misted today (2× growth today)\" is disabled right now"},
      {"fertilise twice a day", "bamboo", "fertilize", "fertilize", "", S::refused,
       "is disabled right now"},
      {"a log too dear", "mushroom", "", "buyLog", "6", S::refused, "is disabled right now"},
      {"no such action", "mushroom", "", "dance", "", S::badArgument,
       "unknown action 'dance'; valid actions: mist, harvest, buyLog"},
      {"choose is a mode", "mushroom", "", "choose", "", S::badArgument, "unknown action"},
      {"no such log kind", "mushroom", "", "buyLog", "7", S::badArgument, "kinds: 0 ("},
      {"a kind is a number", "mushroom", "", "buyLog", "kind:1", S::badArgument,
       "no mushroom kind 'kind:1'"},
      {"no such bamboo kind", "bamboo", "", "chooseBamboo", "-1", S::badArgument,
       "no bamboo kind '-1'"},
      {"harvest takes nothing", "mushroom", "", "harvest", "3", S::badArgument,
       "takes no argument"},
      {"not offered", "aurora", "", "mode:zoo", "", S::refused,
       "mode 'zoo' is not offered; offered modes: lightning, stars, deepsea, aurora, mushroom, "
       "bamboo, off"},
      {"no such mode", "aurora", "", "mode:meadow", "", S::badArgument,
       "unknown mode 'meadow'; valid modes: lightning, stars, deepsea, aurora, mushroom, bamboo, "
       "off"},
      {"case matters", "aurora", "", "mode:Aurora", "", S::badArgument, "unknown mode 'Aurora'"},
      {"long input is cut", "aurora", "", "mode:" + std::string(5000, 'x'), "", S::badArgument,
       "unknown mode '" + std::string(40, 'x') + "...'; valid modes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.mode);
    if (*c.prepare) {
      ASSERT_TRUE(control().activate(c.prepare, "").ok());
    }
    const json before = session->defaultsJson();
    const json stateBefore = control().state();
    const std::string& action = c.action;
    const ControlResult r = action.rfind("mode:", 0) == 0 ? control().chooseMode(action.substr(5))
                                                          : control().activate(action, c.argument);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.message.find(c.why), std::string::npos) << r.message;
    EXPECT_EQ(session->defaultsJson(), before);
    EXPECT_EQ(control().state(), stateBefore);
  }
}

TEST_F(MenuControlTest, HarvestBuyAndQuitGoThroughTheMenu) {
  start("mushroom", kRipeGarden, 20);
  const json before = control().state()["garden"];
  ASSERT_EQ(before["ripe"], 3);
  ASSERT_TRUE(control().activate("harvest", "").ok());
  const json after = control().state()["garden"];
  EXPECT_EQ(after["ripe"], 0);
  EXPECT_EQ(after["harvested"], before["harvested"].get<int>() + 3);
  EXPECT_GT(after["points"].get<int>(), before["points"].get<int>());
  EXPECT_EQ(stored()["gardenHarvested"], after["harvested"]);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back()["garden"]["harvested"], after["harvested"]);

  // Nothing ripe now: the item is disabled.
  const ControlResult again = control().activate("harvest", "");
  EXPECT_EQ(again.status, ControlResult::Status::refused);

  // Another shiitake log for 10 of the 23 points; an empty place gets it.
  ASSERT_TRUE(control().activate("buyLog", "0").ok());
  const json logs = control().state()["garden"]["logs"];
  EXPECT_EQ(std::count(logs.begin(), logs.end(), json(0)), 4) << logs;
  EXPECT_EQ(control().state()["garden"]["points"], after["points"].get<int>() - 10);

  EXPECT_FALSE(session->desktop().quitRequested());
  ASSERT_TRUE(control().activate("quit", "").ok());
  EXPECT_TRUE(session->desktop().quitRequested());
}

TEST_F(MenuControlTest, OpenAtLoginAndBambooKinds) {
  start("bamboo");
  ASSERT_TRUE(control().activate("toggleLogin", "").ok());
  EXPECT_TRUE(control().state()["openAtLogin"]);
  EXPECT_TRUE(std::filesystem::exists(session->autostartEntry()));
  ASSERT_TRUE(control().activate("toggleLogin", "").ok());
  EXPECT_FALSE(std::filesystem::exists(session->autostartEntry()));

  // The first kind is unlocked from the start; a locked one the player cannot afford
  // is disabled.
  EXPECT_TRUE(control().activate("chooseBamboo", "0").ok());
  const ControlResult r = control().activate("chooseBamboo", "3");
  EXPECT_EQ(r.status, ControlResult::Status::refused) << r.message;
  EXPECT_EQ(control().state()["grove"]["planting"], 0);
}

TEST_F(MenuControlTest, StateFollowsPowerAndScreens) {
  start("aurora");
  json s = control().state();
  EXPECT_EQ(s["power"], "ac");
  EXPECT_EQ(s["awake"], true);
  ASSERT_EQ(s["displays"].size(), 1u);
  EXPECT_EQ(s["displays"][0]["visible"], true);
  EXPECT_EQ(s["displays"][0]["paused"], false);
  ASSERT_TRUE(session->runText("power battery\n"));
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back()["power"], "battery");
  EXPECT_EQ(changes.back()["displays"][0]["visible"], false);
  const size_t n = changes.size();
  ASSERT_TRUE(session->runText("sleep\n"));
  ASSERT_EQ(changes.size(), n + 1);
  EXPECT_EQ(changes.back()["awake"], false);
  // The safety net re-applies an unchanged state: nothing to report.
  ASSERT_TRUE(session->runText("advance 31\n"));
  EXPECT_EQ(changes.size(), n + 1);
}

TEST_F(MenuControlTest, MenuListsTitlesInTheLanguageInForce) {
  japanese = true;
  start("aurora");
  const json items = control().menu();
  ASSERT_TRUE(items.is_array());
  const json& aurora = items[3];
  EXPECT_EQ(aurora["title"], "オーロラ");
  EXPECT_EQ(aurora["checked"], true);
  EXPECT_EQ(aurora["action"], "choose");
  EXPECT_EQ(aurora["object"], "aurora");
  bool harvestHidden = false, quitShown = false;
  for (const json& i : items) {
    if (i.value("action", "") == "harvest") harvestHidden = i["hidden"];
    if (i.value("action", "") == "quit") quitShown = !i["hidden"] && i["enabled"];
  }
  EXPECT_TRUE(harvestHidden);
  EXPECT_TRUE(quitShown);

  const std::string text = formatMenu(items);
  EXPECT_NE(text.find("[x] オーロラ"), std::string::npos) << text;
  EXPECT_NE(text.find("pellory-garden mode stars"), std::string::npos) << text;
  EXPECT_NE(text.find("pellory-garden quit"), std::string::npos) << text;
  EXPECT_EQ(text.find("pellory-garden harvest"), std::string::npos) << text;

  // Refusals speak the same language.
  const ControlResult r = control().activate("harvest", "");
  EXPECT_NE(r.message.find("は今は表示されていません"), std::string::npos) << r.message;
}

TEST_F(MenuControlTest, ScriptsMakeTheSameCalls) {
  HeadlessOptions o;
  o.defaultsFile = dir / "defaults.json";
  o.outputDir = dir.path();
  o.sceneFactory = scenes.factory();
  session = std::make_unique<HeadlessSession>(o);
  session->setJapanese(false);
  ASSERT_TRUE(
      session->runText("screen 640x400\nset mode aurora\nstart\n"
                       "control mode bamboo\n"
                       "control fertilize\n"
                       "control fertilize\n"
                       "control status status.json\n"
                       "control menu menu.json\n"
                       "dump-state state.json\n"))
      << session->error();
  std::ifstream in(dir / "status.json");
  const json status = json::parse(in, nullptr, false);
  EXPECT_EQ(status["mode"], "bamboo");
  EXPECT_EQ(status["grove"]["fertilizedToday"], true);
  std::ifstream m(dir / "menu.json");
  EXPECT_TRUE(json::parse(m, nullptr, false).is_array());
  std::ifstream s(dir / "state.json");
  const json state = json::parse(s, nullptr, false);
  // One state, one set of keys: the dump holds everything the status gave, unchanged.
  for (const auto& [key, value] : status.items()) EXPECT_EQ(state[key], value) << key;
  EXPECT_EQ(state["power"], "ac");
  EXPECT_EQ(state["openAtLogin"], status["openAtLogin"]);
  EXPECT_FALSE(state.contains("onAC"));
  EXPECT_GE(state["controlStateChanges"], 2);
  EXPECT_NE(state["lastControlError"].get<std::string>().find("disabled"), std::string::npos);

  struct Bad {
    const char* line;
    const char* error;
  };
  for (const Bad& b : {Bad{"control mode meadow", "unknown mode 'meadow'"},
                       Bad{"control status", "usage: control status FILE"},
                       Bad{"control", "usage: control COMMAND"},
                       Bad{"control dance", "unknown command 'dance'"}}) {
    SCOPED_TRACE(b.line);
    EXPECT_FALSE(session->command(b.line));
    EXPECT_NE(session->error().find(b.error), std::string::npos) << session->error();
  }
  // A mode the menu does not offer is refused like a hidden item, and the script goes on.
  ASSERT_TRUE(
      session->runText("control mode zoo\ncontrol status after.json\ndump-state state.json\n"))
      << session->error();
  std::ifstream after(dir / "after.json");
  EXPECT_EQ(json::parse(after, nullptr, false)["mode"], "bamboo");
  std::ifstream refused(dir / "state.json");
  EXPECT_NE(json::parse(refused, nullptr, false)["lastControlError"].get<std::string>().find(
                "mode 'zoo' is not offered"),
            std::string::npos);
  ASSERT_TRUE(session->runText("control quit\nadvance 1\n"));
  EXPECT_TRUE(session->desktop().quitRequested());
}

}  // namespace
}  // namespace pg
