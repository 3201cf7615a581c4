#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include <unistd.h>

#include "desktop/harness/cpu_ticks.h"
#include "desktop/harness/session_harness.h"
#include "platform/image/image.h"

// The program on each desktop as its Debian packages install it, stock settings, a
// folder "Garden" on the desktop: what the user sees 10 s after the start and after
// a click on the desktop (the scene, or the screen reported covered and idle), a
// double-click on the folder's icon opening it, the desktop's own right-click menu,
// and the same after the desktop's own program starts again.
namespace pg::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kWidth = 1280, kHeight = 800;

struct DesktopCase {
  const char* name;
  std::vector<std::string> windowManager;
  // The desktop's programs; the first one draws the desktop (started again later).
  std::vector<std::vector<std::string>> programs;
  std::optional<std::pair<int, int>> folderIcon;  // where the Garden folder's icon is
  std::string menuOwner;                          // whose window the right-click opens
  // A session bus that starts the installed services, as the desktop's own session
  // has (MATE's panel keeps remaking its panels without dconf and its applets).
  bool sessionServices = false;
  // Settings the desktop needs from the test before it starts, as root only (CI runs
  // the suite as root, and some desktops refuse root unless told).
  std::vector<std::vector<std::string>> asRoot = {};
};

std::ostream& operator<<(std::ostream& out, const DesktopCase& c) {
  return out << c.name;
}

const DesktopCase kDesktops[] = {
    {"openbox", {"openbox", "--sm-disable"}, {}, std::nullopt, "openbox"},
    {"xfce",
     {"xfwm4", "--sm-client-disable"},
     {{"xfdesktop"}, {"/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"}, {"xfce4-panel"}},
     std::pair{70, 290},
     "xfdesktop"},
    {"lxqt",
     {"openbox", "--sm-disable"},
     {{"pcmanfm-qt", "--desktop"}, {"lxqt-panel"}},
     std::pair{62, 50},
     "pcmanfm-qt"},
    {"mate",
     {"marco", "--sm-disable"},
     {{"caja", "--force-desktop", "--no-default-window"}, {"mate-panel"}},
     std::pair{88, 235},
     "caja",
     true},
    // nemo's desktop draws in a window with an alpha channel; nothing composites here.
    {"nemo",
     {"openbox", "--sm-disable"},
     {{"nemo-desktop"}},
     std::pair{121, 35},
     "nemo-desktop",
     true,
     {{"gsettings", "set", "org.nemo.preferences", "treat-root-as-normal", "true"}}},
};

bool allInstalled(const DesktopCase& c) {
  if (!haveProgram(c.windowManager[0])) return false;
  for (const auto& p : c.programs)
    if (p[0].find('/') == std::string::npos ? !haveProgram(p[0]) : !fs::exists(p[0])) return false;
  return true;
}

struct Mean {
  double r = 0, g = 0, b = 0;
};
// The middle of the screen, away from panels and icons.
Mean middle(const Image& image) {
  Mean m;
  int n = 0;
  for (int y = image.height / 4; y < image.height * 3 / 4; y += 2)
    for (int x = image.width / 4; x < image.width * 3 / 4; x += 2) {
      const uint8_t* p = image.pixel(x, y);
      m.r += p[0];
      m.g += p[1];
      m.b += p[2];
      ++n;
    }
  if (n) m = {m.r / n, m.g / n, m.b / n};
  return m;
}
std::string describe(const Mean& m) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.0f, %.0f, %.0f)", m.r, m.g, m.b);
  return text;
}

class Desktops : public ::testing::TestWithParam<DesktopCase> {
 protected:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "test_desktop_desktops";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    const DesktopCase& c = GetParam();
    if (!haveProgram("Xvfb") || !haveProgram("import") || !haveProgram("xdotool"))
      GTEST_SKIP() << "Xvfb, imagemagick or xdotool is missing";
    if (!allInstalled(c)) GTEST_SKIP() << c.name << " is not installed (scripts/setup.sh long)";
    x = std::make_unique<XSession>(kWidth, kHeight);
    ASSERT_TRUE(x->ok()) << "Xvfb did not start";
    ASSERT_TRUE(x->setMonitor({"SCREEN", 0, 0, kWidth, kHeight}, true));
    bus = c.sessionServices ? std::make_unique<PrivateBus>(x->environment())
                            : std::make_unique<PrivateBus>();
    ASSERT_TRUE(bus->ok());
    x->setSessionBus(bus->address());
    env = x->environment();
    home = env["HOME"];
    fs::create_directories(home / "Desktop" / "Garden");
    shots = fs::path(PG_BINARY_DIR) / "tests" / "desktop" / "desktops";
    fs::create_directories(shots);
    ASSERT_TRUE(x->startWindowManager(c.windowManager[0], c.windowManager)) << c.name;
    for (const auto& argv : c.asRoot) {
      if (geteuid() != 0) break;
      ASSERT_EQ(runToEnd(argv, env, 30).status, 0) << argv[0];
    }
    for (const auto& p : c.programs) programs.push_back(startProgram(p));
    // The desktop settles (its picture, its icons, its panel).
    waitUntil([] { return false; }, c.programs.empty() ? 1 : 8);
    desktopAlone = shoot("alone");
    ASSERT_TRUE(desktopAlone);
  }

  void TearDown() override {
    if (program) program->stop(10);
    if (HasFailure() && !log.empty()) {
      std::ifstream in(log);
      std::cerr << "the program's log:\n" << std::string(std::istreambuf_iterator<char>(in), {});
    }
  }

  std::unique_ptr<Child> startProgram(const std::vector<std::string>& argv) {
    const std::string logFile =
        (home.parent_path() / (fs::path(argv[0]).filename().string() + ".log")).string();
    return std::make_unique<Child>(Child::Options{argv, env, false, false, logFile});
  }

  void launch() {
    const fs::path config = home / "config" / "pellory-garden";
    fs::create_directories(config);
    std::ofstream(config / "defaults.json")
        << R"({"mode": "aurora", "askedLoginItem": true, "toldNoTray": true})";
    log = home.parent_path() / "program.log";
    std::map<std::string, std::string> e = env;
    e["PELLORY_GARDEN_RENDER_PRIORITY"] = "normal";
    program = std::make_unique<Child>(Child::Options{
        {std::string(PG_BINARY_DIR) + "/pellory-garden"}, e, false, false, log.string()});
    ASSERT_TRUE(waitUntil([&] { return status().is_object() || !program->running(); }, 60));
    ASSERT_TRUE(program->running());
  }

  json status() {
    const Finished f =
        runToEnd({std::string(PG_BINARY_DIR) + "/pellory-garden", "status", "--json"}, env, 20);
    return f.status == 0 ? json::parse(f.out, nullptr, false) : json();
  }

  std::optional<Image> shoot(const std::string& what) {
    const fs::path file = shots / (std::string(GetParam().name) + "-" + what + ".png");
    const Finished f = runToEnd({"import", "-window", "root", file.string()}, env, 30);
    if (f.status != 0) return std::nullopt;
    return readPng(file.string());
  }

  // The aurora where the desktop alone showed something else.
  bool sceneShows(const Image& shot) {
    const Mean now = middle(shot), alone = middle(*desktopAlone);
    const double moved =
        std::abs(now.r - alone.r) + std::abs(now.g - alone.g) + std::abs(now.b - alone.b);
    // Dim while it fades in, and under a compositing manager's fade.
    return now.g > now.r + 3 && (now.r + now.g + now.b) / 3 < 110 && moved > 20;
  }

  // 10 s on: the scene on the screen, or the screen said to be covered and the
  // program idle. Never said to be shown while it is hidden.
  void expectSeenOrCoveredAndIdle(const std::string& when) {
    SCOPED_TRACE(when);
    waitUntil([] { return false; }, 10);
    const auto shot = shoot(when);
    ASSERT_TRUE(shot);
    const json s = status();
    ASSERT_TRUE(s.is_object() && s.contains("displays") && s["displays"].size() == 1u) << s;
    const json& d = s["displays"][0];
    // One window all along: a window made again would count from 0 (a desktop that
    // keeps remaking its panels must not make ours again each time).
    const uint64_t frames = d.value("framesShown", uint64_t(0));
    EXPECT_GE(frames, framesShown) << "the wallpaper window was made again\n" << d.dump(2);
    framesShown = frames;
    const bool covered = d.value("occluded", false);
    const bool shows = sceneShows(*shot);
    EXPECT_NE(covered, shows) << "covered " << covered << ", the screen " << describe(middle(*shot))
                              << " (alone " << describe(middle(*desktopAlone)) << ")\n"
                              << d.dump(2);
    if (!covered) return;
    EXPECT_TRUE(d.value("paused", false)) << d.dump(2);
    const auto before = cpuTicks(program->pid());
    waitUntil([] { return false; }, 30);
    const auto after = cpuTicks(program->pid());
    ASSERT_TRUE(before && after);
    EXPECT_LE(*after - *before, 6u) << "CPU ticks in 30 s while covered";
  }

  // A window of the desktop's appeared that was not there: its menu, or the folder.
  std::set<std::string> visibleWindows(const std::string& byName) {
    const Finished f = runToEnd({"xdotool", "search", "--onlyvisible", "--name", byName}, env, 20);
    std::set<std::string> out;
    std::istringstream in(f.out);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.insert(line);
    return out;
  }
  std::set<std::string> mappedTopLevels() {
    const Finished f = runToEnd({"xwininfo", "-root", "-children"}, env, 20);
    std::set<std::string> out;
    std::istringstream in(f.out);
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find("0x");
      if (at == std::string::npos) continue;
      const std::string id = line.substr(at, line.find(' ', at) - at);
      const Finished a = runToEnd({"xwininfo", "-id", id}, env, 10);
      if (a.out.find("IsViewable") != std::string::npos) out.insert(id);
    }
    return out;
  }
  void click(int px, int py, int button, int times = 1) {
    runToEnd({"xdotool", "mousemove", std::to_string(px), std::to_string(py), "click", "--repeat",
              std::to_string(times), "--delay", "80", std::to_string(button)},
             env, 20);
  }

  std::unique_ptr<XSession> x;
  std::unique_ptr<PrivateBus> bus;
  std::map<std::string, std::string> env;
  fs::path home, shots, log;
  std::vector<std::unique_ptr<Child>> programs;
  std::unique_ptr<Child> program;
  std::optional<Image> desktopAlone;
  uint64_t framesShown = 0;  // at the last look
};

TEST_P(Desktops, SceneOrCoveredClicksAndIconsBelongToTheDesktop) {
  const DesktopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(launch());
  expectSeenOrCoveredAndIdle("after-start");
  // A click on an empty part of the desktop (some desktops raise their window).
  click(kWidth / 2, kHeight / 2, 1);
  expectSeenOrCoveredAndIdle("after-click");

  if (c.folderIcon) {
    const auto before = visibleWindows("Garden");
    click(c.folderIcon->first, c.folderIcon->second, 1, 2);
    EXPECT_TRUE(waitUntil([&] { return visibleWindows("Garden").size() > before.size(); }, 20))
        << "a double-click on the Garden icon opened nothing";
    waitUntil([] { return false; }, 2);  // its window paints itself
    shoot("folder");
    for (const std::string& w : visibleWindows("Garden"))
      if (!before.count(w)) runToEnd({"xdotool", "windowclose", w}, env, 10);
  }
  // The desktop's own right-click menu (openbox's root menu where nothing else owns
  // the desktop): a window of theirs appears under the pointer.
  const auto before = mappedTopLevels();
  click(kWidth * 3 / 4, kHeight * 2 / 3, 3);
  std::set<std::string> after;
  EXPECT_TRUE(waitUntil(
      [&] {
        after = mappedTopLevels();
        return after.size() > before.size();
      },
      10))
      << "a right-click on the desktop opened no menu";
  shoot("menu");
  runToEnd({"xdotool", "key", "Escape"}, env, 10);

  if (!c.programs.empty()) {
    // The desktop's own program starts again (after an update, a crash).
    programs.front()->stop();
    programs.front() = startProgram(c.programs.front());
    expectSeenOrCoveredAndIdle("after-restart");
  }
}

INSTANTIATE_TEST_SUITE_P(Each, Desktops, ::testing::ValuesIn(kDesktops),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pg::testing
