#include <gtest/gtest.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "desktop/harness/session_harness.h"
#include "desktop/harness/x_desktop_session.h"
#include "desktop/qt_app.h"
#include "platform/image/image.h"
#include "platform/thread/usable_cpus.h"
#include "testing/temp_dir.h"

namespace pg::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080, kPanel = 32;
// The panel's colour: anything else in it is the tray icon.
constexpr int kPanelGrey = 0x20;

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int count = 0;
  void add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
    count++;
  }
};

class Responsive : public ::testing::Test {
 protected:
  OffscreenApp app;
  TempDir dir;

  // Stored, not compressed: compressing a dithered 1080p scene takes the tool
  // 1.5-3 s, which the latencies below would count as the program's.
  std::optional<Image> screenshot() {
    const fs::path out = dir / "root.png";
    runAndRead(
        {"import", "-display", x->display(), "-window", "root", "-quality", "1", out.string()});
    return readPng(out);
  }
  // Pixels of the panel that are not the panel.
  Box trayIcon(const Image& img) {
    Box b;
    for (int y = kHeight - kPanel; y < kHeight; y++)
      for (int xx = 0; xx < kWidth; xx++) {
        const uint8_t* p = &img.rgba[(size_t(y) * kWidth + size_t(xx)) * 4];
        if (std::abs(p[0] - kPanelGrey) + std::abs(p[1] - kPanelGrey) +
                std::abs(p[2] - kPanelGrey) >
            60)
          b.add(xx, y);
      }
    return b;
  }
  // A painted menu over the area above the icon: mostly the light menu face,
  // with dark text on it. An unpainted one is black or shows the scene through.
  bool menuPainted(const Image& img, const Box& icon) {
    int face = 0, ink = 0;
    const int x0 = std::max(0, icon.x0 - 320), x1 = std::min(kWidth, icon.x1 + 320);
    const int y0 = std::max(0, icon.y0 - 420), y1 = icon.y0;
    for (int y = y0; y < y1; y++)
      for (int xx = x0; xx < x1; xx++) {
        const uint8_t* p = &img.rgba[(size_t(y) * kWidth + size_t(xx)) * 4];
        const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
        if (lo > 200 && hi - lo < 12) face++;
        if (hi < 90) ink++;
      }
    return face > 20000 && ink > 300;
  }
  bool storedFlag(const char* key) {
    std::ifstream in(dir / "config" / "pellory-garden" / "defaults.json");
    std::stringstream s;
    s << in.rdbuf();
    auto j = nlohmann::json::parse(s.str(), nullptr, false);
    return j.is_object() && j.contains(key) && j[key].is_boolean() && j[key].get<bool>();
  }
  std::string storedMode() {
    std::ifstream in(dir / "config" / "pellory-garden" / "defaults.json");
    std::stringstream s;
    s << in.rdbuf();
    auto j = nlohmann::json::parse(s.str(), nullptr, false);
    return j.is_object() && j.contains("mode") && j["mode"].is_string()
               ? j["mode"].get<std::string>()
               : "";
  }

  // A painted message box somewhere above the panel: a large light face with
  // dark text on it. Unpainted it is a black (or see-through) rectangle.
  bool promptPainted(const Image& img) {
    Box face;
    for (int y = 0; y < kHeight - kPanel; y += 2)
      for (int xx = 0; xx < kWidth; xx += 2) {
        const uint8_t* p = &img.rgba[(size_t(y) * kWidth + size_t(xx)) * 4];
        const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
        if (lo > 200 && hi - lo < 12) face.add(xx, y);
      }
    if (face.count < 8000) return false;
    int ink = 0;
    for (int y = face.y0; y <= face.y1; y++)
      for (int xx = face.x0; xx <= face.x1; xx++) {
        const uint8_t* p = &img.rgba[(size_t(y) * kWidth + size_t(xx)) * 4];
        if (std::max({p[0], p[1], p[2]}) < 90) ink++;
      }
    return ink > 300;
  }

  // The program as a user meets it on first start in the aurora: the tray icon,
  // the open-at-login question, then the menu, each painted; `busy` keeps every
  // core working on something else all along.
  void useTheProgram(bool busy) {
    // No StatusNotifier watcher on the session bus: the tray is the panel's XEmbed one.
    desktop = std::make_unique<XDesktopSession>(
        XDesktopSession::Options{.width = kWidth,
                                 .height = kHeight,
                                 .monitors = {{"ONE", 0, 0, kWidth, kHeight}},
                                 .windowManager = "openbox",
                                 .systemBus = true,
                                 .inProcess = "",
                                 .extraEnvironment = {}});
    ASSERT_TRUE(desktop->ok()) << desktop->error();
    x = &desktop->x();

    XDesktopSession::makeHome(dir.path());
    std::ofstream(dir / "config" / "pellory-garden" / "defaults.json") << R"({"mode": "aurora"})";
    std::ofstream(dir / "tint2rc") << "rounded = 0\nborder_width = 0\n"
                                      "background_color = #202020 100\n"
                                      "border_color = #202020 100\n"
                                      "panel_items = S\npanel_size = 100% "
                                   << kPanel
                                   << "\npanel_position = bottom center horizontal\n"
                                      "panel_background_id = 1\npanel_layer = top\n"
                                      "systray_padding = 4 4 4\nsystray_icon_size = 22\n"
                                      "systray_background_id = 1\n";
    const std::map<std::string, std::string> env = desktop->environment(dir.path());
    Child panel({{"tint2", "-c", (dir / "tint2rc").string()},
                 env,
                 false,
                 false,
                 (dir / "tint2.log").string()});
    ASSERT_TRUE(panel.started());
    // The panel is up when its colour covers the bottom edge.
    ASSERT_TRUE(waitUntil(
        [&] {
          auto img = screenshot();
          if (!img) return false;
          const uint8_t* p = &img->rgba[(size_t(kHeight - 2) * kWidth + 10) * 4];
          return p[0] == kPanelGrey && p[1] == kPanelGrey;
        },
        30));

    // The user's own work: a CPU-bound process per CPU the test may use.
    std::vector<std::unique_ptr<Child>> work;
    if (busy)
      for (int i = 0; i < usableCpus(); i++)
        work.push_back(std::make_unique<Child>(
            Child::Options{{"sh", "-c", "while :; do :; done"}, {}, false, false, ""}));

    const auto started = Clock::now();
    // Another build of the program (a release one) when named.
    const char* other = std::getenv("PG_RESPONSIVE_PROGRAM");
    Child program({{other && *other ? other : PG_PROGRAM},
                   env,
                   false,
                   false,
                   (dir / "program.log").string()});
    ASSERT_TRUE(program.started());

    // 1. The tray icon is painted while the first aurora frames are being drawn.
    Box icon;
    ASSERT_TRUE(waitUntil(
        [&] {
          auto img = screenshot();
          if (!img) return false;
          icon = trayIcon(*img);
          return icon.count > 30;
        },
        60))
        << "no tray icon in the panel";
    const double iconSeconds = since(started);
    RecordProperty("tray_icon_seconds", std::to_string(iconSeconds));

    // 2. The open-at-login question, shown 1.5 s after the start, is painted:
    // timed from the moment its window is on screen.
    std::optional<Image> shown;
    std::optional<Clock::time_point> mapped;
    ASSERT_TRUE(waitUntil(
        [&] {
          if (!mapped &&
              !runAndRead({"xdotool", "search", "--onlyvisible", "--name", "^Pellory Garden$"},
                          {{"DISPLAY", x->display()}})
                   .empty())
            mapped = Clock::now();
          shown = screenshot();
          return mapped && shown && promptPainted(*shown);
        },
        60))
        << "the open-at-login question did not paint";
    const double promptSeconds = since(*mapped);
    RecordProperty("prompt_painted_seconds", std::to_string(promptSeconds));
    writePng(*shown, dir.path().parent_path() / (busy ? "pellory-responsive-busy-prompt.png"
                                                      : "pellory-responsive-prompt.png"));
    // Escape answers "Not Now".
    runAndRead({"xdotool", "key", "Escape"}, {{"DISPLAY", x->display()}});
    ASSERT_TRUE(waitUntil([&] { return storedFlag("askedLoginItem"); }, 30));

    // 3. A right-click opens the whole menu, painted, while the scene draws.
    const int cx = (icon.x0 + icon.x1) / 2, cy = (icon.y0 + icon.y1) / 2;
    runAndRead({"xdotool", "mousemove", std::to_string(cx), std::to_string(cy), "click", "3"},
               {{"DISPLAY", x->display()}});
    const auto clicked = Clock::now();
    ASSERT_TRUE(waitUntil(
        [&] {
          shown = screenshot();
          return shown && menuPainted(*shown, icon);
        },
        30))
        << "the menu did not paint";
    const double menuSeconds = since(clicked);
    RecordProperty("menu_painted_seconds", std::to_string(menuSeconds));
    writePng(*shown, dir.path().parent_path() / (busy ? "pellory-responsive-busy-menu.png"
                                                      : "pellory-responsive-menu.png"));

    // 4. "Stop (normal wallpaper)" is the seventh item: six scenes above it.
    runAndRead({"xdotool", "key", "--delay", "20", "Down", "Down", "Down", "Down", "Down", "Down",
                "Down", "Return"},
               {{"DISPLAY", x->display()}});
    const auto chosen = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return storedMode() == "off"; }, 30));
    RecordProperty("stop_seconds", std::to_string(since(chosen)));
    std::printf(
        "%s: tray icon %.2f s after start, question painted %.2f s after it showed, menu "
        "painted %.2f s after the click, stop %.2f s\n",
        busy ? "every core busy" : "quiet", iconSeconds, promptSeconds, menuSeconds, since(chosen));
    EXPECT_TRUE(program.running());
    program.stop();
  }

  std::unique_ptr<XDesktopSession> desktop;
  XSession* x = nullptr;
};

TEST_F(Responsive, TrayQuestionAndMenuStayLiveWhileTheAuroraDrawsOnTheCpu) {
  useTheProgram(false);
}

TEST_F(Responsive, TrayQuestionAndMenuStayLiveWithEveryCoreBusy) {
  useTheProgram(true);
}

}  // namespace
}  // namespace pg::testing
