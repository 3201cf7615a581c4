#include "headless/headless_session.h"

#include <gtest/gtest.h>

#include <fstream>

#include "game/bamboo_grove.h"
#include "game/garden.h"
#include "headless/display_image.h"
#include "platform/defaults/defaults.h"
#include "platform/image/image.h"
#include "platform/locale/language.h"
#include "platform/random/random.h"
#include "scenes/shader/shader_scene.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// With exceptions switched off, a missing or malformed file gives a discarded value instead of
// throwing, so a caller finds out through checks such as is_object().
json readJson(const fs::path& file) {
  std::ifstream in(file);
  return json::parse(in, nullptr, false);
}

class SessionTest : public ::testing::Test {
 protected:
  // The language override is global and outlives a single test, and the titles expected below are
  // English.
  void SetUp() override { overrideJapanese(false); }
  HeadlessOptions options() {
    HeadlessOptions o;
    o.defaultsFile = dir / "defaults.json";
    o.outputDir = dir.path();
    return o;
  }
  testing::TempDir dir;
};

TEST_F(SessionTest, BadLinesNameTheLineAndStop) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"frobnicate\n", "script:1: unknown command 'frobnicate'"},
      {"# fine\n\nscreen 10x\n", "script:3: bad screen size '10x' (e.g. 1280x800)"},
      {"screen 0x10\n", "script:1: bad screen size '0x10' (e.g. 1280x800)"},
      {"screen 10x10 scale=0\n", "script:1: bad scale '0'"},
      {"screen 10x10 colour=red\n", "script:1: unknown screen option 'colour=red'"},
      {"power mains\n", "script:1: usage: power ac|battery"},
      {"advance -3\n", "script:1: usage: advance SECONDS (or 500ms, 2m, 3h, 7d; at most 366d)"},
      {"advance soon\n", "script:1: usage: advance SECONDS (or 500ms, 2m, 3h, 7d; at most 366d)"},
      {"menu harvest\n", "script:1: 'menu' needs the program started first ('start')"},
      {"dump-state s.json\n", "script:1: 'dump-state' needs the program started first ('start')"},
      // Too few or too many words: the command's usage, whatever it is.
      {"sleep now\n", "script:1: usage: sleep"},
      {"start at once\n", "script:1: usage: start"},
      {"unplug\n", "script:1: usage: unplug SCREEN"},
      {"date 2026-01-01 10:00 UTC\n", "script:1: usage: date YYYY-MM-DD [HH:MM[:SS]]"},
      {"start\ndump-state\n", "script:2: usage: dump-state FILE"},
      {"start\ncontrol\n", "script:2: usage: control COMMAND [ARGUMENT] (as on the command line)"},
      {"cover #2\n", "script:1: no screen '#2'"},
      {"start\nstart\n", "script:2: already started"},
      {"start\nlanguage ja\n", "script:2: language must be set before 'start'"},
      {"start\nmenu 12345\n", "script:2: no menu item '12345'"},
      {"start\nanswer 0\n", "script:2: no prompt on screen with a button 0"},
      {"date 2026-13-01\n", "script:1: bad date or time"},
      {"set mode [1, \"a\"]\n",
       "script:1: set takes a string, number, boolean, null, object or list of integers"},

      // Numbers past what the command can take, and text that is not UTF-8.
      {"start\nmenu 1e20\n", "script:2: bad menu tag '1e20'"},
      {"start\nmenu -1e300\n", "script:2: bad menu tag '-1e300'"},
      {"seed 1e30\n", "script:1: usage: seed N (a whole number from 0 to 2^53)"},
      {"seed -1\n", "script:1: usage: seed N (a whole number from 0 to 2^53)"},
      {"start\nanswer 4e9\n", "script:2: usage: answer BUTTON (0 = first)"},
      {"start\nadvance 367d\n",
       "script:2: usage: advance SECONDS (or 500ms, 2m, 3h, 7d; at most 366d)"},
      {"advance 1e300d\n", "script:1: usage: advance SECONDS (or 500ms, 2m, 3h, 7d; at most 366d)"},
      {"screen 10x10 menubar=1e30\n", "script:1: bad menubar '1e30'"},
      {"date 99999999999-01-01\n", "script:1: bad date or time"},
      {"date 4052-12-16 09:30\n", "script:1: bad date or time"},
      {"date 2026-01-01 25:00\n", "script:1: bad date or time"},
      {"set mode \xff\xfe\n", "script:1: the line is not valid UTF-8"},
      {"set \xc0\xaf 1\n", "script:1: the line is not valid UTF-8"},
      {"screen 10x10 name=\xed\xa0\x80\n", "script:1: the line is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    // Each case gets a new session, so that a start or a screen from one script does not carry
    // over to the next.
    HeadlessSession s(options());
    EXPECT_FALSE(s.runText(c.script)) << c.script;
    EXPECT_EQ(s.error(), c.error);
  }
}

// Reading a line without a session refuses what the session would refuse before
// running it, in the same words, and leaves the rest to the run.
TEST(ScriptCheck, RefusesWhatCannotBeReadInTheSessionsWords) {
  struct Case {
    const char* line;
    const char* complaint;
  };
  // An empty complaint means the line can be read, not that it will succeed: 'cover #2' passes
  // here, though a session without a second screen refuses it with "no screen '#2'". There is no
  // script:N: prefix, as a lone line has no number.
  const Case cases[] = {
      {"frobnicate", "unknown command 'frobnicate'"},
      {"  # a comment", ""},
      {"", ""},
      {"advance 5m", ""},
      {"advance soon", "usage: advance SECONDS (or 500ms, 2m, 3h, 7d; at most 366d)"},
      {"advance 367d", "usage: advance SECONDS (or 500ms, 2m, 3h, 7d; at most 366d)"},
      {"settle", ""},
      {"settle 601", "usage: settle [SECONDS] (at most 600)"},
      {"seed 12", ""},
      {"seed -1", "usage: seed N (a whole number from 0 to 2^53)"},
      {"language fr", "usage: language ja|en"},
      {"date 2026-01-01 10:00", ""},
      {"date 2026-13-01", "bad date or time"},
      {"date 2026/01/01", "bad date '2026/01/01'"},
      {"sleep now", "usage: sleep"},
      // Decided only by running: a started program, the screens, the menu.
      {"menu harvest", ""},
      {"cover #2", ""},
      {"set mode \xff", "the line is not valid UTF-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(HeadlessSession::check(c.line), c.complaint) << c.line;
}

TEST_F(SessionTest, DumpsMenuStateAndDefaults) {
  HeadlessSession s(options());
  ASSERT_TRUE(
      s.runText("language en\n"
                "screen 320x200 name=main\n"
                "set mode aurora\n"
                "set gardenTimeScale 2.5\n"
                "set groveUnlocked [0, 2]\n"
                "start\n"
                "advance 2\n"
                "dump-menu menu.json\n"
                "dump-state state.json\n"
                "dump-defaults defaults-dump.json\n"))
      << s.error();
  const json menu = readJson(dir / "menu.json");
  ASSERT_TRUE(menu.is_object());
  EXPECT_EQ(menu["tray"]["symbol"], "sparkles.rectangle.stack");
  EXPECT_EQ(menu["tray"]["tooltip"], "Pellory Garden: Aurora");
  const json& items = menu["items"];
  ASSERT_EQ(items.size(), 28u);
  EXPECT_EQ(items[3]["title"], "Aurora");
  EXPECT_EQ(items[3]["checked"], true);
  EXPECT_EQ(items[3]["object"], "aurora");
  EXPECT_EQ(items[4]["separator"], true);
  // One screen: nothing to choose per screen.
  EXPECT_EQ(items[9]["title"], "Each screen");
  EXPECT_EQ(items[9]["hidden"], true);
  EXPECT_EQ(items[10]["tag"], 900);
  EXPECT_EQ(items[10]["hidden"], true);
  EXPECT_EQ(items[21]["title"], "Buy logs");
  ASSERT_EQ(items[21]["submenu"].size(), 7u);
  EXPECT_EQ(items[21]["submenu"][0]["object"], "kind:0");
  EXPECT_EQ(items[27]["title"], "Quit");

  const json state = readJson(dir / "state.json");
  EXPECT_EQ(state["mode"], "aurora");
  EXPECT_EQ(state["displays"][0]["screen"], "main");
  EXPECT_EQ(state["displays"][0]["identity"], "main");
  EXPECT_EQ(state["displays"][0]["mode"], "aurora");
  EXPECT_EQ(state["displays"][0]["active"], true);
  EXPECT_EQ(state["promptsShown"], 1);
  EXPECT_EQ(state["prompt"]["buttons"][1], "Open at Login");

  const json defaults = readJson(dir / "defaults-dump.json");
  EXPECT_EQ(defaults["mode"], "aurora");
  EXPECT_EQ(defaults["gardenTimeScale"], 2.5);
  EXPECT_EQ(defaults["groveUnlocked"], json::array({0, 2}));
  EXPECT_FALSE(defaults.contains("screenModes"));
  EXPECT_EQ(s.written().size(), 3u);
}

TEST_F(SessionTest, SettingsStayInTheChosenFileAndTheTemporaryOneIsRemoved) {
  {
    HeadlessSession s(options());
    ASSERT_TRUE(s.runText("screen 100x100\nstart\nmenu stars\n")) << s.error();
  }
  EXPECT_EQ(readJson(dir / "defaults.json")["mode"], "stars");
  fs::path temp;
  {
    HeadlessOptions o;
    o.outputDir = dir.path();
    HeadlessSession s(o);
    ASSERT_TRUE(s.runText("screen 100x100\nstart\nmenu deepsea\n")) << s.error();
    temp = s.defaults().file();
    EXPECT_NE(temp.parent_path(), Defaults::standardPath(Environment::read()).parent_path());
    EXPECT_TRUE(fs::exists(temp));
  }
  EXPECT_FALSE(fs::exists(temp));
}

// A session's parts are made from its own loop and settings, its seed reseeds its
// source, and the language chosen before it is in force again afterwards.
TEST_F(SessionTest, TheSessionsPartsAreItsOwn) {
  overrideJapanese(false);
  {
    HeadlessSession s(options());
    // Set before the garden is first asked for, since it is expected to come up with these 40
    // points.
    s.defaults().setInteger("gardenPoints", 40);
    EXPECT_EQ(&s.parts().loop(), &s.loop());
    EXPECT_EQ(&s.parts().settings(), &s.defaults());
    EXPECT_EQ(s.parts().garden().points, 40);
    ASSERT_TRUE(s.runText("language ja\nseed 99\n")) << s.error();
    EXPECT_TRUE(isJapanese());
    // This is compared with the first number of a new Random(99), so it also fails if anything
    // draws from the source between seeding and this line.
    EXPECT_EQ(s.parts().random().next(), Random(99).next());
  }
  EXPECT_FALSE(isJapanese());
}

// Real scenes: a covered screen keeps its last frame while the other one moves on;
// on battery both show the plain desktop picture.
TEST_F(SessionTest, ScreenshotsFollowCoveringAndPower) {
  HeadlessSession s(options());
  // The order carries the test: #2 is covered after screenshot a, so its picture in b must equal
  // the one in a although two more seconds pass, while screen 1 goes on. Files are named after the
  // screenshot and the screen's number, as in a-2.png.
  ASSERT_TRUE(
      s.runText("screen 64x40\nscreen 48x30 scale=2\nset mode aurora\nstart\nadvance 3\n"
                "screenshot a\ncover #2\nadvance 2\nscreenshot b\npower battery\nscreenshot c\n"))
      << s.error();
  auto png = [&](const char* name) {
    auto image = readPng(dir / name);
    EXPECT_TRUE(image) << name;
    return image.value_or(Image{});
  };
  const Image a1 = png("a-1.png"), a2 = png("a-2.png"), b1 = png("b-1.png"), b2 = png("b-2.png");
  EXPECT_EQ(a1.width, 64);
  // Screenshots are measured in pixels: 48 x 30 points at scale 2 give 96 x 60.
  EXPECT_EQ(a2.width, 96);
  EXPECT_EQ(a2.height, 60);
  EXPECT_EQ(compareImages(a2, b2).maxDiff, 0);   // frozen while covered
  EXPECT_GT(compareImages(a1, b1).meanDiff, 0);  // still moving
  const Image c1 = png("c-1.png");
  // Screen 2 is still covered here, yet the change to battery replaces its frozen frame.
  const Image plain = png("c-2.png");
  EXPECT_EQ(compareImages(c1, desktopPicture(64, 40)).maxDiff, 0);
  EXPECT_EQ(compareImages(plain, desktopPicture(96, 60)).maxDiff, 0);
}

// A window the program still holds after its desktop is gone answers on its own
// and leaves quietly.
TEST(HeadlessDesktopTest, WindowsOutlivingTheirDesktopAreCutLoose) {
  VirtualRunLoop loop;
  // Held by pointer so that the desktop can be destroyed while the window lives on.
  auto desktop = std::make_unique<HeadlessDesktop>(loop);
  ScreenInfo screen = desktop->addScreen(ScreenInfo{100, 100, 1, 0, ""}, false);
  auto display = std::make_shared<Display>(screen, loop);
  std::unique_ptr<DisplayWindow> window = desktop->makeWindow(display);
  // While the desktop exists, covering the screen shows in the window; after the reset the same
  // window must report that it is not occluded, without asking the desktop.
  desktop->setCovered(screen.name, true);
  EXPECT_TRUE(window->isOccluded());
  desktop.reset();
  EXPECT_FALSE(window->isOccluded());
  window->show();
  EXPECT_TRUE(window->isVisible());
  window.reset();  // must not reach the freed desktop
}

// Half a virtual day of growing costs a few saves, not one every 10 seconds of play;
// what it grew is in the file when the command ends. (No screen: the game timer
// grows the garden, and no scene steps 15 times a second for a day.)
TEST_F(SessionTest, ALongAdvanceSavesAFewTimesAndAtItsEnd) {
  HeadlessSession s(options());
  int writes = 0;
  s.defaults().beforeRenameHook = [&] { ++writes; };
  ASSERT_TRUE(s.runText("set mode mushroom\nstart\n")) << s.error();
  const int atStart = writes;
  ASSERT_TRUE(s.runText("advance 13h\n")) << s.error();  // saved at 6 h, 12 h and the end
  EXPECT_GE(writes - atStart, 3);
  EXPECT_LE(writes - atStart, 4);
  EXPECT_NE(Defaults(dir / "defaults.json").data("garden3"), std::nullopt);
  EXPECT_EQ(Defaults(dir / "defaults.json").all(), s.defaults().all());
}

// Long advances let the calm game scenes rest and the games' clocks skip their idle
// ticks, and the games come out exactly as when every frame and tick is made: the
// same records, points and totals, through
// harvests, mist, buys, digging, felling and fertilising across days, a covered
// screen and two screens. The speed-up makes an hour a few days of growth.
TEST_F(SessionTest, RestingScenesLeaveTheGamesExactlyAsSteppedOnes) {
  const std::string begin = "date 2027-03-01 08:00\nset gardenTimeScale 80\n";
  const char* scripts[] = {
      "screen 320x200\nset mode mushroom\nset gardenPoints 900\nstart\nadvance 20m\n"
      "control mist\nadvance 5m\ncontrol harvest\ncontrol buy 1\nadvance 15m\n"
      "date 2027-03-02 08:00\ncontrol mist\nadvance 10m\ncontrol harvest\ncontrol buy 2\n"
      "advance 12m\nopen-menu\ncontrol harvest\nadvance 90s\n",
      "screen 320x200\nset mode bamboo\nstart\ncontrol fertilize\nadvance 25m\ncontrol dig\n"
      "advance 20m\ndate 2027-03-03 07:00\ncontrol fertilize\ncontrol fell\nadvance 15m\n"
      "control dig\ncontrol fell\nadvance 30s\n",
      // Two months of growth in 40 minutes: the grove fills and grows up, and idles.
      "screen 320x200\nset mode bamboo\nset gardenTimeScale 2000\nstart\nadvance 40m\n"
      "control fertilize\nadvance 20m\ncontrol fell\nadvance 10m\ndate 2027-03-02 08:00\n"
      "control dig\nadvance 15m\nopen-menu\nadvance 3s\nopen-menu\nadvance 20s\n",
      "screen 320x200\nscreen 200x200\nset mode mushroom\nstart\ncontrol mode bamboo "
      "--screen #2\nadvance 15m\ncover #1\nadvance 10m\nuncover #1\ncontrol harvest\n"
      "control dig\nadvance 20m\ndate 2027-03-04 09:30\ncontrol mist\nadvance 10m\n",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    struct Run {
      json defaults, state;
      int64_t steps = 0;
    };
    auto run = [&](bool unseen) {
      fs::remove(dir / "defaults.json");
      HeadlessOptions o = options();
      o.unseenAdvances = unseen;
      HeadlessSession s(o);
      const std::string text = begin + script;
      const size_t started = text.find("start\n") + 6;
      EXPECT_TRUE(s.runText(text.substr(0, started))) << s.error();
      // Stepped as before: the games' clocks make every tick, idle or not.
      if (!unseen) {
        s.parts().garden().clock().setIdle(nullptr, nullptr);
        s.parts().grove().clock().setIdle(nullptr, nullptr);
      }
      EXPECT_TRUE(s.runText(text.substr(started))) << s.error();
      Run r{s.defaultsJson(), s.stateJson()};
      for (const HeadlessWindow* w : s.desktop().windows())
        if (const auto d = w->display())
          if (const auto* scene = dynamic_cast<const ShaderScene*>(d->scene.get()))
            r.steps += scene->steps();
      return r;
    };
    const Run stepped = run(false), resting = run(true);
    EXPECT_EQ(resting.defaults, stepped.defaults);
    EXPECT_EQ(resting.state["garden"], stepped.state["garden"]);
    EXPECT_EQ(resting.state["grove"], stepped.state["grove"]);
    EXPECT_GT(stepped.state["garden"]["harvested"].get<int64_t>() +
                  stepped.state["grove"]["dug"].get<int64_t>(),
              0)
        << "the games were played";
    EXPECT_LT(resting.steps * 2, stepped.steps) << "the scenes rested";
  }
}

// While saving fails the version line says so, in either language, and it goes
// back once saving works again. A folder where the file goes fails the rename
// even for root.
TEST_F(SessionTest, TheVersionLineSaysWhileChangesAreNotSaved) {
  struct Case {
    bool japanese;
    const char* failing;
  };
  for (const Case& c :
       {Case{false, "Changes are not being saved"}, Case{true, "変更を保存できていません"}}) {
    SCOPED_TRACE(c.failing);
    fs::remove_all(dir / "defaults.json");
    HeadlessSession s(options());
    const std::string language = c.japanese ? "language ja\n" : "language en\n";
    ASSERT_TRUE(s.runText(language + "screen 100x100\nstart\nmenu stars\n")) << s.error();
    const auto versionLine = [&] {
      EXPECT_TRUE(s.runText("advance 0\ndump-menu menu.json\n")) << s.error();
      const json menu = readJson(dir / "menu.json");
      for (const json& item : menu["items"])
        if (item["tag"] == 922) return item["title"].get<std::string>();
      return std::string("(no version line)");
    };
    const std::string working = versionLine();
    EXPECT_EQ(working.find(c.failing), std::string::npos) << working;

    fs::remove(dir / "defaults.json");
    fs::create_directory(dir / "defaults.json");
    ASSERT_TRUE(s.runText("menu deepsea\n")) << s.error();
    EXPECT_TRUE(s.defaults().savingFails());
    const std::string failing = versionLine();
    EXPECT_NE(failing.find(c.failing), std::string::npos) << failing;
    EXPECT_EQ(failing.rfind(working, 0), 0u) << failing;  // still names the version

    fs::remove(dir / "defaults.json");
    ASSERT_TRUE(s.runText("menu aurora\n")) << s.error();
    EXPECT_EQ(versionLine(), working);
    EXPECT_EQ(readJson(dir / "defaults.json")["mode"], "aurora");
  }
}

}  // namespace
}  // namespace pg
