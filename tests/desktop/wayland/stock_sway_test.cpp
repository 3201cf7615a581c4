#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "desktop/wayland/wayland_world.h"

// Sway as Debian configures it: its own /etc/sway/config, whose `output * bg` line
// starts swaybg, and its bar, with waybar beside it. Both the picture and the bars
// are layer surfaces, so where the wallpaper lands among them is the compositor's
// order, not ours: these tests start them in either order.
namespace pg::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kStockConfig = "/etc/sway/config";
constexpr const char* kPicture = "/usr/share/backgrounds/sway/Sway_Wallpaper_Blue_1920x1080.png";
// A wait, not a goal: a sanitizer build on a busy machine is slow.
constexpr double kShownWithin = 60;

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sway's own picture: blue, with no green to speak of.
bool looksLikeSwayPicture(const PictureStats& s) {
  return s.pixels > 0 && s.b - s.g > 20 && s.b - s.r > 20;
}

class StockSway : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureQtApp();
    if (!SwaySession::missingPrograms().empty())
      GTEST_SKIP() << "missing " << SwaySession::missingPrograms();
    for (const char* needed : {kStockConfig, kPicture})
      if (!fs::exists(needed))
        GTEST_SKIP() << needed << " is missing (packages sway, sway-backgrounds)";
    if (!haveProgram("swaybg") || !haveProgram("waybar"))
      GTEST_SKIP() << "swaybg or waybar is missing";
    SwaySession::Options options;
    // Debian's configuration as it stands, then waybar as a user adds it.
    options.extraConfig = std::string("include ") + kStockConfig + "\nexec waybar\n";
    session = std::make_unique<SwaySession>(options);
    ASSERT_TRUE(session->ok()) << session->error();
    binary = session->installProgram(fs::path(PG_BINARY_DIR) / "pellory-garden").string();
    const fs::path config = session->home() / "config" / "pellory-garden";
    fs::create_directories(config);
    std::ofstream(config / "defaults.json")
        << R"({"mode": "aurora", "askedLoginItem": true, "toldNoTray": true})";
    session->giveToUser(session->home() / "config");
    log = session->home().parent_path() / "program.log";
    bus = QDBusConnection::connectToBus(QString::fromStdString(session->busAddress()),
                                        QStringLiteral("stock-sway"));
  }

  void TearDown() override {
    if (program) program->stop(10);
    if (HasFailure()) std::cerr << "the program's log:\n" << readFile(log) << "\n";
  }

  void launch() {
    program =
        session->start({binary}, {{"PELLORY_GARDEN_RENDER_PRIORITY", "normal"}}, log.string());
    const QString id = QStringLiteral("com.orravane.PelloryGarden");
    ASSERT_TRUE(waitUntil(
        [&] { return bus.interface()->isServiceRegistered(id).value() || !program->running(); },
        60))
        << readFile(log);
    ASSERT_TRUE(program->running()) << readFile(log);
  }

  // The output below the bars (the top `band` pixels left out).
  PictureStats below(const std::string& name, int band) {
    last = shoot(*session, "HEADLESS-1", name);
    if (!last) return {};
    return measure(*last, Rect{0, 0, last->width, band});
  }
  // The mean colour of the band at the top (the bars) in `image`.
  static PictureStats band(const Image& image, int rows) {
    return measure(image, Rect{0, rows, image.width, image.height - rows});
  }
  // How far the band's mean colour moved from `before`'s: the bars' texts change
  // (a clock, a load figure), their look does not.
  double bandChange(const Image& before, int rows) {
    if (!last || last->width != before.width) return 1e9;
    const PictureStats a = band(before, rows), b = band(*last, rows);
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
  }
  // The aurora's night, not sway's light blue picture (which has more green than red
  // too).
  bool showsAurora(const std::string& name) {
    seen = below(name, kBars);
    return looksLikeAurora(seen) && !looksLikeSwayPicture(seen) && seen.g >= seen.b &&
           (seen.r + seen.g + seen.b) / 3 < 110;
  }

  // Sway's bar and waybar, both at the top: well inside this band.
  static constexpr int kBars = 80;
  // The rows they take: waybar's 30 and sway's bar below it.
  static constexpr int kBands = 50;
  std::unique_ptr<SwaySession> session;
  std::string binary;
  fs::path log;
  QDBusConnection bus{QString()};
  std::unique_ptr<Child> program;
  std::optional<Image> last;
  PictureStats seen;
};

// Started after swaybg, as at every login: above sway's picture, below the bars.
TEST_F(StockSway, AfterItsBackgroundTheSceneShowsAndTheBarsStay) {
  ASSERT_TRUE(waitUntil([&] { return looksLikeSwayPicture(below("stock-before", kBars)); }, 30))
      << "sway's picture never showed: " << describe(seen) << " " << session->lastError();
  // The bars have drawn once waybar runs and their band stops changing (but for the
  // clock's seconds).
  std::optional<Image> bars;
  ASSERT_TRUE(waitUntil(
      [&] {
        if (session->run({"pgrep", "-x", "waybar"}).status != 0) return false;
        const std::optional<Image> before = bars;
        below("stock-bars", kBars);
        bars = last;
        return before && bars && bandChange(*before, kBands) < 3;
      },
      30))
      << "the bars never settled";
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(waitUntil([&] { return showsAurora("stock-after"); }, kShownWithin))
      << describe(seen);
  EXPECT_LT(bandChange(*bars, kBands), 3) << "the bars' band changed: the scene covers them";
  // A click on the desktop changes nothing.
  ASSERT_TRUE(session->click(640, 500, 0x110));
  ASSERT_TRUE(session->click(640, 500, 0x111));
  EXPECT_TRUE(waitUntil([&] { return showsAurora("stock-after-click"); }, 20)) << describe(seen);
  const json state = json::parse(session->run({binary, "status", "--json"}).out, nullptr, false);
  ASSERT_TRUE(state.is_object() && state.contains("displays") && state["displays"].size() == 1u)
      << state.dump(2);
  EXPECT_EQ(state["displays"][0].value("occluded", true), false) << state.dump(2);
}

// A background client started after the program (sway starts a new swaybg when its
// configuration is reloaded or the picture changes) stays under the scene.
TEST_F(StockSway, ABackgroundStartedLaterStaysUnderTheScene) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(waitUntil([&] { return showsAurora("later-before"); }, kShownWithin))
      << describe(seen);
  const Finished bg = session->swaymsg({"output", "*", "bg", kPicture, "fill"});
  ASSERT_EQ(bg.status, 0) << bg.err << bg.out;
  // The new swaybg has mapped once `pgrep` finds one newer than the program.
  ASSERT_TRUE(waitUntil([&] { return session->run({"pgrep", "-n", "-x", "swaybg"}).status == 0; }));
  int shownInARow = 0;
  EXPECT_TRUE(waitUntil(
      [&] {
        shownInARow = showsAurora("later-after") ? shownInARow + 1 : 0;
        return shownInARow >= 3;
      },
      kShownWithin))
      << describe(seen);
}

}  // namespace
}  // namespace pg::testing
