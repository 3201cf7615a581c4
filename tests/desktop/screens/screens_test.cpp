#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "desktop/harness/session_harness.h"
#include "desktop/harness/x_desktop_session.h"
#include "testing/temp_dir.h"

namespace pg::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The name running() looks up on the private session bus to tell that the program is up.
const QString kId = QStringLiteral("com.orravane.PelloryGarden");
// The root window is exactly as large as the two monitors together: 640 + 640 wide, 400 high.
constexpr int kWidth = 1280, kHeight = 400;
const XSession::Monitor kLeft{"LEFT", 0, 0, 640, 400};
const XSession::Monitor kRight{"RIGHT", 640, 0, 640, 400};

// Two monitors side by side with a window manager, buses with nothing on them.
struct World {
  std::unique_ptr<XDesktopSession> desktop;
  XSession* x = nullptr;
  // QDBusConnection has no default constructor, so an unconnected one holds the place until
  // world() connects it to the private session bus.
  QDBusConnection bus{QString()};
  // Empty when the setup succeeded; otherwise the reason, which SetUp reports for each test.
  std::string error;
};

World& world() {
  static World* w = [] {
    auto* w = new World;
    auto fail = [w](const std::string& why) {
      w->error = why;
      return w;
    };
    static int argc = 1;
    static char name[] = "test_desktop_screens";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    w->desktop =
        std::make_unique<XDesktopSession>(XDesktopSession::Options{.width = kWidth,
                                                                   .height = kHeight,
                                                                   .monitors = {kLeft, kRight},
                                                                   .windowManager = "openbox",
                                                                   .systemBus = true,
                                                                   .inProcess = "",
                                                                   .extraEnvironment = {}});
    if (!w->desktop->ok()) return fail(w->desktop->error());
    w->x = &w->desktop->x();
    w->bus = w->desktop->sessionBus().connect("screens-test");
    return w;
  }();
  return *w;
}

// The mean colour of a part of the root window, 0..255 per channel.
struct Mean {
  double r = 0, g = 0, b = 0;
};
// Reads the monitor's rectangle from the root window over a connection of its own. Without a
// usable image the mean stays (0, 0, 0), which passes neither the aurora nor the starry check of
// the tests, so a failed read is not taken for a scene.
Mean mean(const std::string& display, const XSession::Monitor& m) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  auto* r =
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(m.x),
                                        int16_t(m.y), uint16_t(m.width), uint16_t(m.height), ~0u),
                          nullptr);
  Mean out;
  // The loop below reads four bytes per pixel, here 640 * 400 * 4 = 1,024,000; a shorter image
  // must not enter it.
  if (r && xcb_get_image_data_length(r) >= m.width * m.height * 4) {
    const uint8_t* d = xcb_get_image_data(r);
    const size_t n = size_t(m.width) * size_t(m.height);
    for (size_t i = 0; i < n; ++i) {
      // A pixel lies in memory as blue, green, red and a fourth byte that is left out.
      out.b += d[i * 4];
      out.g += d[i * 4 + 1];
      out.r += d[i * 4 + 2];
    }
    out.r /= double(n);
    out.g /= double(n);
    out.b /= double(n);
  }
  // The reply is allocated by xcb and owned by the caller; freeing null is fine when there was
  // none.
  std::free(r);
  xcb_disconnect(c);
  return out;
}

double distance(const Mean& a, const Mean& b) {  // 0..765
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

std::string describe(const Mean& m) {
  return "(" + std::to_string(int(m.r)) + ", " + std::to_string(int(m.g)) + ", " +
         std::to_string(int(m.b)) + ")";
}

// A 128-byte EDID 1.4 as hex: maker PGX, product 0x1234, the monitor name and
// serial as text descriptors, and the checksum.
std::string edid(const std::string& name, const std::string& serial) {
  std::vector<uint8_t> e(128, 0);
  const uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), e.begin());
  // Three letters of five bits each, A being 1: P = 16, G = 7, X = 24 give 16384 + 224 + 24 =
  // 0x40F8. It is stored high byte first, unlike the product number after it, which goes low byte
  // first.
  const int id = ('P' - '@') << 10 | ('G' - '@') << 5 | ('X' - '@');
  e[8] = uint8_t(id >> 8);
  e[9] = uint8_t(id & 0xFF);
  e[10] = 0x34;
  e[11] = 0x12;
  e[16] = 1;   // week
  e[17] = 30;  // 2020
  e[18] = 1;
  e[19] = 4;
  e[20] = 0x80;  // digital
  e[21] = 60;    // cm
  e[22] = 34;
  e[23] = 0x78;
  for (size_t i = 38; i < 54; ++i) e[i] = 0x01;  // no standard timings
  // Fills one 18-byte descriptor: the tag at offset 3, then 13 characters from offset 5. A shorter
  // text ends with a newline and is padded with spaces, so "PG0001" is followed by 0x0A and six
  // times 0x20; a longer one is cut at 13. The bytes left at zero mark it as a descriptor and not
  // a timing.
  auto text = [&](size_t at, uint8_t tag, const std::string& value) {
    e[at + 3] = tag;
    for (size_t i = 0; i < 13; ++i)
      e[at + 5 + i] = i < value.size() ? uint8_t(value[i]) : i == value.size() ? 0x0A : 0x20;
  };
  text(54, 0xFC, name);
  text(72, 0xFF, serial);
  e[90 + 3] = 0x10;  // dummy descriptors
  e[108 + 3] = 0x10;
  int sum = 0;
  for (size_t i = 0; i < 127; ++i) sum += e[i];
  // All 128 bytes must add up to a multiple of 256. A remainder of 10 gives 246; the outer modulo
  // turns the 256 of a zero remainder into 0.
  e[127] = uint8_t((256 - sum % 256) % 256);
  static const char* const digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : e) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// A file that is missing or cannot be opened reads as an empty string.
std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    World& w = world();
    ASSERT_TRUE(w.error.empty()) << w.error;
    // A home of each test's own: the settings start afresh.
    XDesktopSession::makeHome(home.path());
    env = w.desktop->environment(home.path());
    log = home / "program.log";
  }

  void TearDown() override {
    // Stopped before the monitors change and the log is read. The pointer is null when the test
    // never launched it or ended in quit().
    if (program) program->stop();
    program.reset();
    // Monitors as the next test expects them: LEFT with the output, no EDID.
    XSession& x = *world().x;
    // Both monitors are deleted first because the order of setting them matters: LEFT has to come
    // before RIGHT, as in world().
    if (rearranged) {
      x.setEdid("");
      x.deleteMonitor(kLeft.name);
      x.deleteMonitor(kRight.name);
      x.setMonitor(kLeft, true);
    }
    // Done after every test, since one that deletes RIGHT may end on a failed assertion before
    // setting it again.
    x.setMonitor(kRight);
    const std::string text = readFile(log);
    // A sanitizer report in the program's log fails the test even when the behaviour it checked
    // was right.
    EXPECT_EQ(text.find("ERROR: AddressSanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error:"), std::string::npos) << text;
  }

  fs::path settingsFile() { return home / "config" / "pellory-garden" / "defaults.json"; }
  // Parsing without exceptions: a missing or half-written file gives a discarded value instead of
  // ending the test with a throw.
  json settings() { return json::parse(readFile(settingsFile()), nullptr, false); }

  // Replaces the whole file, so it belongs before launch().
  void write(json initial) {
    initial["askedLoginItem"] = true;  // no question in the way of the menu
    std::ofstream(settingsFile()) << initial.dump();
  }
  // Starts the program on the settings as they are and waits for its name on the bus.
  void launch() {
    program = std::make_unique<Child>(
        Child::Options{{PG_BINARY_DIR "/pellory-garden"}, env, false, false, log.string()});
    // Also stops waiting when the process has died, so a crash at start is reported at once and
    // not after 60 seconds; the next assertion tells the two cases apart.
    ASSERT_TRUE(waitUntil([&] { return running() || !program->running(); }, 60)) << readFile(log);
    ASSERT_TRUE(running()) << readFile(log);
  }
  void quit() {
    ASSERT_EQ(cli({"quit"}).status, 0);
    // Waits for the process itself to end, so that a following launch() does not take the old
    // copy's bus name for the new one's.
    ASSERT_TRUE(waitUntil([&] { return !program->running(); }, 30));
    program.reset();
  }
  bool running() { return world().bus.interface()->isServiceRegistered(kId).value(); }

  Finished cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv{PG_BINARY_DIR "/pellory-garden"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runToEnd(argv, env);
  }
  // A failing call is recorded as a test failure even while shows() is polling; it is not just
  // another round of waiting.
  json status() {
    const Finished f = cli({"status", "--json"});
    EXPECT_EQ(f.status, 0) << f.err;
    return json::parse(f.out, nullptr, false);
  }
  // "SCREEN=mode" for every display, in order; "SCREEN=mode*" for a screen's own choice.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    const json s = status();
    // An unreadable status gives an empty list, which matches none of the expected ones.
    if (!s.is_object() || !s.contains("displays")) return out;
    for (const json& d : s["displays"])
      out.push_back(d.value("screen", "?") + "=" + d.value("mode", "?") +
                    (d.contains("chosen") && d["chosen"].is_string() ? "*" : ""));
    return out;
  }
  // Compares the complete list, order included, so a screen too many or too few also counts as not
  // yet shown. Each round runs the command line once.
  bool shows(const std::vector<std::string>& want, double seconds = 20) {
    return waitUntil([&] { return shown() == want; }, seconds);
  }
  // The pictures are for people to look at; no test reads them, so a missing `import` is no
  // failure.
  void screenshot(const std::string& name) {
    if (!haveProgram("import")) return;
    const fs::path shot = fs::path(PG_BINARY_DIR) / "tests" / "desktop" / "screens" / name;
    const Finished f =
        runToEnd({"import", "-window", "root", shot.string()}, {{"DISPLAY", world().x->display()}});
    EXPECT_EQ(f.status, 0) << f.err;
  }

  TempDir home;
  fs::path log;
  std::map<std::string, std::string> env;
  std::unique_ptr<Child> program;
  // Set before a test changes the EDID or swaps the monitors, so TearDown restores them even if
  // the test stops half-way.
  bool rearranged = false;
  using V = std::vector<std::string>;
};

TEST_F(Screens, CommandLineGivesTheSecondScreenItsOwnSceneAndItStays) {
  const std::string display = world().x->display();
  write({{"mode", "aurora"}});
  launch();
  ASSERT_TRUE(shows({"LEFT=aurora", "RIGHT=aurora"})) << ::testing::PrintToString(shown());
  // The aurora is green over the lake, the starry sky a dark blue; both move, so
  // each screen is told by its colours, not by a picture.
  auto aurora = [](const Mean& m) { return m.g - m.r > 20; };
  auto starry = [](const Mean& m) { return m.g < 25 && m.b > m.r + 4; };
  ASSERT_TRUE(waitUntil([&] {
    return aurora(mean(display, kLeft)) && aurora(mean(display, kRight));
  })) << describe(mean(display, kLeft))
      << describe(mean(display, kRight));

  Finished f = cli({"mode", "stars", "--screen", "RIGHT"});
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_TRUE(f.err.empty()) << f.err;
  // Asked once, without waiting: the change must already be in force when the command returns.
  EXPECT_EQ(shown(), (V{"LEFT=aurora", "RIGHT=stars*"}));
  // The common mode is untouched; the screen's own choice is stored beside it, under the
  // connector's name as this monitor has no EDID.
  EXPECT_EQ(settings()["mode"], "aurora");
  EXPECT_EQ(settings()["screenModes"], (json{{"RIGHT", "stars"}}));
  // The night sky on the right, the aurora still on the left.
  EXPECT_TRUE(waitUntil([&] { return starry(mean(display, kRight)); }))
      << describe(mean(display, kRight));
  EXPECT_TRUE(aurora(mean(display, kLeft))) << describe(mean(display, kLeft));
  screenshot("two-scenes.png");
  f = cli({"status"});
  EXPECT_NE(f.out.find("screen RIGHT: shown, running, stars (its own choice)"), std::string::npos)
      << f.out;
  EXPECT_NE(f.out.find("screen LEFT: shown, running, aurora\n"), std::string::npos) << f.out;

  // What the command line refuses, and why.
  f = cli({"mode", "stars", "--screen", "MIDDLE"});
  // Status 2 stands for a command that makes no sense, such as an unknown screen or mode; status 1
  // for a known one that is refused at the moment.
  EXPECT_EQ(f.status, 2);
  EXPECT_EQ(f.err, "pellory-garden: no screen 'MIDDLE'; screens: LEFT, RIGHT\n");
  f = cli({"mode", "zoo", "--screen", "RIGHT"});
  EXPECT_EQ(f.status, 1) << "not offered: refused";
  f = cli({"mode", "meadow", "--screen", "RIGHT"});
  EXPECT_EQ(f.status, 2) << "no such mode: bad usage";
  // "same" means following the other screens, so it needs a --screen; with one it succeeds at the
  // end of this test.
  f = cli({"mode", "same"});
  EXPECT_EQ(f.status, 2);

  // A restart keeps it.
  quit();
  // No write() in between: the choice can only come from what the first run stored.
  launch();
  EXPECT_TRUE(shows({"LEFT=aurora", "RIGHT=stars*"})) << ::testing::PrintToString(shown());

  // The monitor leaves: its choice stays stored, and is back with it.
  ASSERT_TRUE(world().x->deleteMonitor(kRight.name));
  ASSERT_TRUE(shows({"LEFT=aurora"})) << ::testing::PrintToString(shown());
  EXPECT_EQ(settings()["screenModes"], (json{{"RIGHT", "stars"}}));
  f = cli({"mode", "stars", "--screen", "LEFT"});
  EXPECT_EQ(f.status, 1);  // one screen: the submenu is hidden
  EXPECT_NE(f.err.find("(it shows with two or more screens)"), std::string::npos) << f.err;
  ASSERT_TRUE(world().x->setMonitor(kRight));
  EXPECT_TRUE(shows({"LEFT=aurora", "RIGHT=stars*"})) << ::testing::PrintToString(shown());

  // Following the others again.
  f = cli({"mode", "same", "--screen", "RIGHT"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(shown(), (V{"LEFT=aurora", "RIGHT=aurora"}));
  // Removing the last choice removes the whole key and leaves no empty object behind.
  EXPECT_FALSE(settings().contains("screenModes"));
}

TEST_F(Screens, TheMenuChoosesWithTheKeyboard) {
  const std::string display = world().x->display();
  write({{"mode", "stars"}});
  launch();
  ASSERT_TRUE(shows({"LEFT=stars", "RIGHT=stars"})) << ::testing::PrintToString(shown());
  // The key presses below go by position, so the entry and the order of its screens are checked
  // first.
  const json menu = json::parse(cli({"menu", "--json"}).out, nullptr, false);
  ASSERT_TRUE(menu.is_array());
  const auto each = std::find_if(menu.begin(), menu.end(), [](const json& i) {
    return i.value("title", "") == "Each screen";
  });
  ASSERT_NE(each, menu.end());
  EXPECT_EQ((*each)["hidden"], false);
  EXPECT_EQ((*each)["submenu"][0]["title"], "LEFT");
  EXPECT_EQ((*each)["submenu"][1]["title"], "RIGHT");

  // The menu at the pointer; "Each screen" is the eighth entry (seven above it,
  // separators skipped), RIGHT the second screen, "Deep sea" the third mode.
  ASSERT_EQ(cli({"popup"}).status, 0);
  // Eight Downs reach "Each screen". Right opens its submenu on LEFT and one Down moves to RIGHT;
  // Right opens the modes on the first and two Downs reach the third. The delay gives each submenu
  // time to open before the next key.
  const Finished keys =
      runToEnd({"xdotool", "key", "--delay", "150", "Down", "Down", "Down", "Down", "Down", "Down",
                "Down", "Down", "Right", "Down", "Right", "Down", "Down"},
               {{"DISPLAY", display}});
  ASSERT_EQ(keys.status, 0) << keys.err;
  // Nothing chosen while the menus are open; a picture of them to look at.
  EXPECT_FALSE(shows({"LEFT=stars", "RIGHT=deepsea*"}, 0.5));
  screenshot("menu-open.png");
  // Return is sent on its own so that the check above sees the entry highlighted but not yet
  // chosen.
  ASSERT_EQ(runToEnd({"xdotool", "key", "Return"}, {{"DISPLAY", display}}).status, 0);
  EXPECT_TRUE(shows({"LEFT=stars", "RIGHT=deepsea*"})) << ::testing::PrintToString(shown());
  EXPECT_EQ(settings()["screenModes"], (json{{"RIGHT", "deepsea"}}));
  EXPECT_EQ(settings()["mode"], "stars");
  // Both scenes move, so only a clear difference in mean colour is asked for: more than 10 out of
  // 765.
  EXPECT_TRUE(waitUntil([&] { return distance(mean(display, kLeft), mean(display, kRight)) > 10; }))
      << describe(mean(display, kLeft)) << describe(mean(display, kRight));
  screenshot("menu-choice.png");
}

TEST_F(Screens, AMonitorMovedToAnotherPortKeepsItsChoice) {
  XSession& x = *world().x;
  rearranged = true;
  // The monitor on LEFT's output tells its make, model and serial.
  ASSERT_TRUE(x.setEdid(edid("PG Test 27", "PG0001")));
  write({{"mode", "aurora"}});
  launch();
  json s = status();
  ASSERT_EQ(s["displays"].size(), 2u);
  const std::string identity = s["displays"][0].value("identity", "");
  // Only the model and serial at the end are compared; the whole string is kept to recognise the
  // monitor later.
  EXPECT_NE(identity.find("/PG Test 27/PG0001"), std::string::npos) << s.dump(2);
  EXPECT_EQ(s["displays"][0]["title"], "PG Test 27 (LEFT)");
  EXPECT_EQ(s["displays"][1]["identity"], "RIGHT");  // no EDID: its connector

  // A screen can be named by its title as well as by its connector.
  Finished f = cli({"mode", "stars", "--screen", "PG Test 27 (LEFT)"});
  ASSERT_EQ(f.status, 0) << f.err;
  // Stored under the identity and not under "LEFT", which is what lets the choice follow the
  // monitor to another port.
  EXPECT_EQ(settings()["screenModes"], (json{{identity, "stars"}}));
  quit();

  // The same monitor now on the right-hand port; the plain one on the left.
  ASSERT_TRUE(x.deleteMonitor(kLeft.name));
  ASSERT_TRUE(x.deleteMonitor(kRight.name));
  // The order makes the swap. In world() LEFT is set first and has the output with the EDID; here
  // RIGHT comes first, and the checks below expect the EDID there.
  ASSERT_TRUE(x.setMonitor(kRight));
  ASSERT_TRUE(x.setMonitor(kLeft, true));
  launch();
  EXPECT_TRUE(shows({"LEFT=aurora", "RIGHT=stars*"})) << ::testing::PrintToString(shown());
  s = status();
  // Position 1 is now the monitor that was at position 0: the identity is unchanged, while the
  // title takes the new connector.
  EXPECT_EQ(s["displays"][1]["identity"], identity);
  EXPECT_EQ(s["displays"][1]["title"], "PG Test 27 (RIGHT)");
}

}  // namespace
}  // namespace pg::testing
