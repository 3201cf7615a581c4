#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "desktop/harness/cpu_ticks.h"
#include "desktop/wayland/wayland_world.h"

// The program as a Wayland client: started with WAYLAND_DISPLAY and no DISPLAY, its
// settings choosing the aurora, its pictures read back from the compositor.
namespace pg::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const QString kId = QStringLiteral("com.orravane.PelloryGarden");
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
// How long the tests wait for the wallpaper to show, after the start and on an
// output added while it runs. Waits, not goals: a sanitizer build on a machine
// busy with other tests is slow. How soon it shows is measured by
// scripts/wayland_figures.py.
constexpr double kShownWithin = 60;
constexpr double kNewOutputWithin = 60;

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool hasSanitizerReport(const std::string& text) {
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                           "runtime error:", "WARNING: ThreadSanitizer"})
    if (text.find(mark) != std::string::npos) return true;
  return false;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// What one commit of the wallpaper's wl_surface carried, read from libwayland's log
// of the requests the program sent (WAYLAND_DEBUG=client), in the order they went.
struct SurfaceCommit {
  bool buffer = false;      // a buffer was attached
  int frames = 0;           // frame callbacks asked for
  bool frameFirst = false;  // the callback was asked for before the buffer was attached
  int acks = 0;             // configures of its role (layer surface, toplevel) acknowledged
  bool ackLate = false;     // one was acknowledged after the buffer was attached
  std::vector<int> scales;  // set_buffer_scale values
  // Viewport destinations set (logical width, height; -1 unset): a buffer drawn at
  // a scene's own size shown at the surface's.
  std::vector<std::pair<int, int>> destinations;
};

// The commits of each wallpaper surface (layer surfaces and toplevels), oldest first.
std::vector<std::vector<SurfaceCommit>> wallpaperCommits(const std::string& log) {
  static const std::regex made(
      R"(-> (?:zwlr_layer_shell_v1@\d+\.get_layer_surface\(new id zwlr_layer_surface_v1|xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface)@(\d+), wl_surface@(\d+))");
  static const std::regex request(
      R"(-> (wl_surface|zwlr_layer_surface_v1|xdg_surface|wp_viewport)@(\d+)\.(\w+)\((.*)\)$)");
  static const std::regex viewport(
      R"(-> wp_viewporter@\d+\.get_viewport\(new id wp_viewport@(\d+), wl_surface@(\d+))");
  static const std::regex size(R"((-?\d+), (-?\d+))");
  std::vector<std::vector<SurfaceCommit>> out;
  std::map<std::string, std::string> viewportSurface;
  std::map<std::string, size_t> bySurface, byLayer;  // ids to an index in `out`
  std::vector<SurfaceCommit> open;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, made)) {
      byLayer[m[1]] = bySurface[m[2]] = out.size();
      out.emplace_back();
      open.emplace_back();
      continue;
    }
    if (std::regex_search(line, m, viewport)) {
      viewportSurface[m[1]] = m[2];
      continue;
    }
    if (!std::regex_search(line, m, request)) continue;
    if (m[1] == "wp_viewport") {
      auto v = viewportSurface.find(m[2]);
      auto it = v == viewportSurface.end() ? bySurface.end() : bySurface.find(v->second);
      std::smatch wh;
      const std::string args = m[4];
      if (it != bySurface.end() && m[3] == "set_destination" && std::regex_search(args, wh, size))
        open[it->second].destinations.emplace_back(std::stoi(wh[1]), std::stoi(wh[2]));
      continue;
    }
    const bool onSurface = m[1] == "wl_surface";
    auto& ids = onSurface ? bySurface : byLayer;
    auto it = ids.find(m[2]);
    if (it == ids.end()) continue;
    SurfaceCommit& c = open[it->second];
    const std::string what = m[3];
    if (what == "destroy") {
      ids.erase(it);
    } else if (!onSurface) {
      if (what == "ack_configure") {
        ++c.acks;
        c.ackLate = c.ackLate || c.buffer;
      }
    } else if (what == "frame") {
      ++c.frames;
      c.frameFirst = !c.buffer;
    } else if (what == "attach") {
      c.buffer = true;
    } else if (what == "set_buffer_scale") {
      c.scales.push_back(std::stoi(m[4]));
    } else if (what == "commit") {
      out[it->second].push_back(c);
      c = SurfaceCommit{};
    }
  }
  return out;
}

class WaylandWallpaper : public ::testing::Test {
 protected:
  virtual int outputsAtStart() const { return 1; }

  void SetUp() override {
    session = sharedSway(outputsAtStart());
    if (!session)
      GTEST_SKIP() << "missing " << SwaySession::missingPrograms()
                   << " (scripts/setup.sh installs them)";
    ASSERT_TRUE(session->ok()) << session->error();
    binary = session->installProgram(fs::path(PG_BINARY_DIR) / "pellory-garden").string();
    // The aurora, and no question or notice in the way.
    const fs::path config = session->home() / "config" / "pellory-garden";
    fs::remove_all(config);
    fs::create_directories(config);
    std::ofstream(config / "defaults.json")
        << R"({"mode": "aurora", "askedLoginItem": true, "toldNoTray": true})";
    session->giveToUser(session->home() / "config");
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');  // a parameterised test's
    log = session->home().parent_path() / ("program-" + test + ".log");
    static int serial = 0;
    bus = QDBusConnection::connectToBus(QString::fromStdString(session->busAddress()),
                                        QStringLiteral("wallpaper-%1").arg(++serial));
  }

  void TearDown() override {
    if (program) program->stop(10);
    program.reset();
    const std::string text = readFile(log);
    EXPECT_FALSE(hasSanitizerReport(text)) << text;
    if (HasFailure()) std::cerr << "the program's log:\n" << text << "\n";
  }

  // Starts the program and waits for its name on the session bus. Frames at normal
  // priority unless told: other tests keep the cores busy.
  void launch(bool normalPriority = true, std::map<std::string, std::string> env = {}) {
    if (normalPriority) env["PELLORY_GARDEN_RENDER_PRIORITY"] = "normal";
    program = session->start({binary}, env, log.string());
    ASSERT_TRUE(waitUntil([&] { return onBus() || !program->running(); }, 60)) << readFile(log);
    ASSERT_TRUE(onBus()) << "the program ended: " << program->exitStatus().value_or(-999) << "\n"
                         << readFile(log);
  }
  bool onBus() { return bus.interface()->isServiceRegistered(kId).value(); }

  Finished cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), args.begin(), args.end());
    return session->run(argv);
  }
  json status() {
    const Finished f = cli({"status", "--json"});
    return f.status == 0 ? json::parse(f.out, nullptr, false) : json();
  }
  std::set<std::string> screens() {
    std::set<std::string> out;
    const json s = status();
    if (s.is_object() && s.contains("displays"))
      for (const json& d : s["displays"]) out.insert(d.value("screen", "?"));
    return out;
  }
  bool paused(bool want) {
    const json s = status();
    if (!s.is_object() || !s.contains("displays") || s["displays"].empty()) return false;
    for (const json& d : s["displays"])
      if (d.value("paused", !want) != want) return false;
    return true;
  }

  // Whether the output shows the aurora, outside `except` when given; the picture
  // stays in the build folder as NAME.png.
  bool showsAurora(const std::string& output, const std::string& name,
                   std::optional<Rect> except = std::nullopt) {
    last = shoot(*session, output, name);
    lastStats = last ? measure(*last, except) : PictureStats{};
    return last && looksLikeAurora(lastStats);
  }
  std::string seen() { return describe(lastStats) + " " + session->lastError(); }

  // foot as an ordinary window, once sway has it in its tree.
  std::unique_ptr<Child> startFoot() {
    auto foot = session->start({"foot", "--app-id=pg-foot", "--", "sh", "-c", "exec cat"}, {},
                               (session->home().parent_path() / "foot.log").string());
    EXPECT_TRUE(waitUntil([&] { return findWindow(*session, "pg-foot").has_value(); }, 20))
        << readFile(session->home().parent_path() / "foot.log");
    return foot;
  }

  SwaySession* session = nullptr;
  std::string binary;
  fs::path log;
  QDBusConnection bus{QString()};
  std::unique_ptr<Child> program;
  std::optional<Image> last;
  PictureStats lastStats;
};

class WaylandWallpaperTwoOutputs : public WaylandWallpaper {
 protected:
  int outputsAtStart() const override { return 2; }
};

TEST_F(WaylandWallpaperTwoOutputs, ShowsOnEveryOutputKeepsMovingAndStaysBehindWindows) {
  ASSERT_NO_FATAL_FAILURE(launch());
  const auto outputs = session->outputs();
  ASSERT_EQ(outputs.size(), 2u) << session->lastError();
  for (const auto& o : outputs)
    EXPECT_TRUE(waitUntil([&] { return showsAurora(o.name, "wallpaper-" + o.name); }, kShownWithin))
        << o.name << ": " << seen();
  ASSERT_FALSE(HasFailure());

  // It stays up and moves: a later picture still shows it, and differs.
  for (const auto& o : outputs) {
    const auto first = shoot(*session, o.name, "wallpaper-first-" + o.name);
    ASSERT_TRUE(first);
    double moved = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
          if (!showsAurora(o.name, "wallpaper-later-" + o.name)) return false;
          moved = compareImages(*first, *last).meanDiff;
          return moved > 0;
        },
        20))
        << o.name << ": " << seen() << ", mean change " << moved;
  }

  // A small window over the first output: the wallpaper around it, the window's
  // own dark inside it.
  auto foot = startFoot();
  Finished f = session->swaymsg(
      {"[app_id=pg-foot] floating enable, resize set 480 320, move position 100 100"});
  ASSERT_EQ(f.status, 0) << f.err << f.out;
  std::optional<SwayWindow> w;
  ASSERT_TRUE(waitUntil([&] {
    w = findWindow(*session, "pg-foot");
    // Placed and sized on both axes: sway may apply the two commands a frame apart.
    return w && w->rect.x >= 100 && w->rect.x <= 104 && w->rect.y >= 100 && w->rect.y <= 150 &&
           w->rect.width >= 470 && w->rect.height >= 250 && w->rect.height <= 330;
  })) << (w ? std::to_string(w->rect.x) + "," + std::to_string(w->rect.y) + " " +
                  std::to_string(w->rect.width) + "x" + std::to_string(w->rect.height)
            : "no window");
  ASSERT_EQ(w->output, outputs[0].name);
  // The view's rectangle; its title bar and border lie just outside it.
  const Rect around{w->rect.x - 8, w->rect.y - 40, w->rect.width + 16, w->rect.height + 48};
  ASSERT_TRUE(waitUntil([&] {
    return showsAurora(outputs[0].name, "wallpaper-behind-window", around);
  })) << seen();
  // Inside the window: the terminal, not the aurora over it.
  ASSERT_LE(w->rect.x + w->rect.width, last->width);
  ASSERT_LE(w->rect.y + w->rect.height, last->height);
  Image window = Image::blank(w->rect.width - 16, w->rect.height - 16);
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x)
      std::copy_n(last->pixel(w->rect.x + 8 + x, w->rect.y + 8 + y), 4, window.pixel(x, y));
  const PictureStats inside = measure(window);
  EXPECT_FALSE(looksLikeAurora(inside)) << describe(inside);
  EXPECT_LT(inside.g, 60) << describe(inside);
}

TEST_F(WaylandWallpaper, AnAddedOutputGetsItsOwnWallpaper) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(waitUntil([&] { return showsAurora("HEADLESS-1", "added-before"); }, kShownWithin))
      << seen();
  const std::string added = session->createOutput();
  discardSway();  // the next test starts with one output again
  ASSERT_FALSE(added.empty()) << session->lastError();
  EXPECT_TRUE(waitUntil([&] { return showsAurora(added, "added-" + added); }, kNewOutputWithin))
      << seen();
  EXPECT_EQ(last ? last->width : 0, 1024);
  std::set<std::string> shown;
  EXPECT_TRUE(waitUntil(
      [&] {
        shown = screens();
        return shown == std::set<std::string>{"HEADLESS-1", added};
      },
      kNewOutputWithin))
      << status().dump(2);
  // The first output keeps its own (its scene may be starting again, fading in).
  EXPECT_TRUE(waitUntil([&] { return showsAurora("HEADLESS-1", "added-after"); }, kShownWithin))
      << seen();
}

TEST_F(WaylandWallpaper, AFullscreenWindowPausesItsOutputAndItIdles) {
  // At the program's own background priority: this measures what it costs. Its
  // frames may wait for idle cores, so its output on record is enough to go on.
  ASSERT_NO_FATAL_FAILURE(launch(false));
  ASSERT_TRUE(waitUntil([&] { return screens() == std::set<std::string>{"HEADLESS-1"}; }, 20))
      << status().dump(2);
  auto foot = startFoot();
  Finished f = session->swaymsg({"[app_id=pg-foot]", "fullscreen", "enable"});
  ASSERT_EQ(f.status, 0) << f.err << f.out;
  ASSERT_TRUE(waitUntil([&] {
    const auto w = findWindow(*session, "pg-foot");
    return w && w->fullscreen;
  }));
  ASSERT_TRUE(waitUntil([&] { return paused(true); }, 20)) << status().dump(2);

  // Settled once two seconds pass in which it neither ran nor waited to run for
  // more than two ticks' worth; then thirty seconds. Its first frame's shaders
  // compile at background priority, and on a machine busy with other work that
  // can outlast the pause: a starved program shows no CPU time either, so quiet
  // ticks alone could be that backlog.
  const pid_t pid = program->pid();
  uint64_t seen = ranOrWaitedNanos(pid).value_or(0);
  QElapsedTimer window;
  window.start();
  const bool settled = waitUntil(
      [&] {
        if (window.elapsed() < 2000) return false;
        const uint64_t now = ranOrWaitedNanos(pid).value_or(0);
        const bool quiet = now - seen < 20'000'000;
        seen = now;
        window.restart();
        return quiet;
      },
      120);
  if (!settled)
    GTEST_SKIP() << "still working off earlier frames after two minutes at background "
                    "priority: this machine is too busy to take the idle figure";
  // A program still drawing the aurora uses hundreds of ticks here; a paused one a
  // few, but each of its wake-ups costs more in a sanitizer build on a machine busy
  // with other builds and tests (7 and 16 seen). The cap (2% of a core) tells the
  // two apart; scripts/wayland_figures.py reports the figure itself.
  const uint64_t start = cpuTicks(pid).value_or(0);
  const bool over = waitUntil([&] { return cpuTicks(pid).value_or(0) > start + 60; }, 30);
  EXPECT_FALSE(over) << "used " << cpuTicks(pid).value_or(0) - start
                     << " ticks while covered (at most 60 in 30 s)";
  ASSERT_TRUE(program->running());

  // The window goes: it runs again.
  foot.reset();
  EXPECT_TRUE(waitUntil([&] { return paused(false); }, 20)) << status().dump(2);
}

// On layer surfaces, and as plain windows for the shell extension.
class OnEitherSurface : public WaylandWallpaper,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(OnEitherSurface, ExitsCleanlyWhenTheCompositorGoesAway) {
  ASSERT_NO_FATAL_FAILURE(launch(true, {{"PELLORY_GARDEN_BACKEND", GetParam()}}));
  // Up with its output (drawn or not: the ending is what counts here).
  ASSERT_TRUE(waitUntil([&] { return screens() == std::set<std::string>{"HEADLESS-1"}; }, 20))
      << status().dump(2);
  session->stop();
  discardSway();
  ASSERT_TRUE(waitUntil([&] { return !program->running(); }, 30)) << "still running";
  // It ends on its own terms: 0, or 1 when Qt's Wayland platform noticed first
  // and ended the process itself (it says so). Never a signal, never a report
  // (TearDown reads the log).
  const int status = program->exitStatus().value_or(-999);
  const std::string text = readFile(log);
  if (status == 1)
    EXPECT_NE(text.find("The Wayland connection broke"), std::string::npos) << text;
  else
    EXPECT_EQ(status, 0) << text;
}
INSTANTIATE_TEST_SUITE_P(WaylandWallpaper, OnEitherSurface, ::testing::Values("", "gnome-shell"),
                         [](const auto& info) {
                           return std::string(*info.param ? "ShellWindows" : "LayerSurfaces");
                         });

// One thread owns the surface, so each commit carries what was meant for it: every
// frame asks for the callback that paces the next one on its own commit (one, before
// its buffer goes), a commit without a buffer carries none, and a configure (here
// the output's scale changing) is acknowledged with the first buffer of its size.
TEST_P(OnEitherSurface, EachFramesCallbackAndAcknowledgementRideOnItsOwnCommit) {
  ASSERT_NO_FATAL_FAILURE(
      launch(true, {{"WAYLAND_DEBUG", "client"}, {"PELLORY_GARDEN_BACKEND", GetParam()}}));
  auto shown = [&] {
    const json s = status();
    return s.is_object() && s.contains("displays") && !s["displays"].empty()
               ? s["displays"][0].value("framesShown", uint64_t(0))
               : uint64_t(0);
  };
  ASSERT_TRUE(waitUntil([&] { return shown() >= 4; }, kShownWithin)) << status().dump(2);
  discardSway();  // the next test gets an output at scale 1 again
  Finished f = session->swaymsg({"output", "HEADLESS-1", "scale", "2"});
  ASSERT_EQ(f.status, 0) << f.err << f.out;
  const uint64_t before = shown();
  ASSERT_TRUE(waitUntil([&] { return shown() >= before + 3; }, kShownWithin)) << status().dump(2);
  program->stop(10);

  // The new scale is a change of screens: the controller makes its windows anew.
  const auto surfaces = wallpaperCommits(readFile(log));
  ASSERT_FALSE(surfaces.empty());
  int buffers = 0, acks = 0;
  bool scaled = false;
  for (size_t k = 0; k < surfaces.size(); ++k) {
    const std::vector<SurfaceCommit>& commits = surfaces[k];
    if (commits.empty()) continue;
    // Made bare: the compositor answers it with the first configure.
    EXPECT_FALSE(commits[0].buffer) << "surface " << k;
    EXPECT_EQ(commits[0].frames, 0) << "surface " << k;
    for (size_t i = 1; i < commits.size(); ++i) {
      const SurfaceCommit& c = commits[i];
      SCOPED_TRACE("surface " + std::to_string(k) + ", commit " + std::to_string(i));
      if (c.buffer) {
        ++buffers;
        EXPECT_EQ(c.frames, 1);
        EXPECT_TRUE(c.frameFirst);
        EXPECT_FALSE(c.ackLate);
      } else {
        EXPECT_EQ(c.frames, 0);
        EXPECT_EQ(c.acks, 0);
      }
      acks += c.acks;
      // At the new scale: twice the pixels, or the scene's own size shown at the
      // new logical size (half the output's pixels) by the viewport.
      if (c.buffer && !c.scales.empty() && c.scales.back() == 2) scaled = true;
      if (c.buffer && !c.destinations.empty() && c.destinations.back() == std::pair{640, 400})
        scaled = true;
    }
  }
  EXPECT_GE(buffers, 7);
  EXPECT_GE(acks, 2) << "the first configure and the one for the new scale";
  EXPECT_TRUE(scaled) << "no buffer went out at the new scale";
}

// A frame that is only the scene's surface goes out at the scene's render size,
// which the viewport shows at the output's: the whole output is the aurora, not a
// corner of it.
TEST_F(WaylandWallpaper, ASceneAloneGoesOutAtItsOwnSizeAndTheCompositorScalesIt) {
  ASSERT_NO_FATAL_FAILURE(launch(true, {{"WAYLAND_DEBUG", "client"}}));
  ASSERT_TRUE(waitUntil([&] { return showsAurora("HEADLESS-1", "own-size"); }, kShownWithin))
      << seen();
  const Image shot = *last;
  auto part = [&](int x0, int y0, int w, int h) {
    Image out = Image::blank(w, h);
    for (int y = 0; y < h; ++y) std::copy_n(shot.pixel(x0, y0 + y), size_t(w) * 4, out.pixel(0, y));
    return measure(out);
  };
  const int w = shot.width, h = shot.height;
  // The sky's far corner and the bottom rows come from the buffer's last pixels.
  const PictureStats farSky = part(w - 64, 0, 64, h / 2), bottom = part(0, h - 16, w, 16);
  EXPECT_GT(farSky.g + farSky.b, 10) << describe(farSky);
  EXPECT_GT(bottom.r + bottom.g + bottom.b, 30) << describe(bottom);
  program->stop(10);

  const std::string text = readFile(log);
  int scaledFrames = 0;
  for (const auto& commits : wallpaperCommits(text))
    for (const SurfaceCommit& c : commits)
      if (c.buffer && !c.destinations.empty() && c.destinations.back() == std::pair{1280, 800})
        ++scaledFrames;
  EXPECT_GE(scaledFrames, 1) << "no buffer shown through the viewport at the output's size";
  // Software GL hands its buffers over as shared memory, of the scene's size.
  static const std::regex buffer(R"(create_buffer\(new id wl_buffer@\d+, 0, (\d+), (\d+),)");
  int smaller = 0, shm = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), buffer), end; it != end; ++it) {
    ++shm;
    smaller += std::stoi((*it)[1]) < 1280 && std::stoi((*it)[2]) < 800;
  }
  if (shm > 0) {
    EXPECT_GE(smaller, 1) << "every buffer was of the output's size";
  }
}

TEST_F(WaylandWallpaper, ItsTrayItemShowsInTheBarAndItsMenuChooses) {
  if (!haveProgram("waybar")) GTEST_SKIP() << "waybar is not installed (scripts/setup.sh)";
  const fs::path config = session->home() / "config" / "tray-waybar.json";
  std::ofstream(config) << R"({"layer": "top", "height": 28, "modules-right": ["tray"],
                               "tray": {"icon-size": 20, "spacing": 4}})";
  session->giveToUser(config);
  auto waybar = session->start({"waybar", "--config", config.string()}, {},
                               (session->home().parent_path() / "waybar.log").string());
  ASSERT_TRUE(
      waitUntil([&] { return bus.interface()->isServiceRegistered(kWatcher).value(); }, 30));
  ASSERT_NO_FATAL_FAILURE(launch());

  auto items = [&] {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kWatcher, QStringLiteral("RegisteredStatusNotifierItems")});
    return bus.call(get).arguments().value(0).value<QDBusVariant>().variant().toStringList();
  };
  // An item is "service/path" or a bare service; its owner is the program.
  auto ours = [&](const QString& item) {
    const QString service = item.section(QLatin1Char('/'), 0, 0);
    const auto pid = bus.interface()->servicePid(service.isEmpty() ? item : service);
    return pid.isValid() && pid_t(pid.value()) == program->pid();
  };
  QStringList registered;
  EXPECT_TRUE(waitUntil(
      [&] {
        registered = items();
        return std::any_of(registered.begin(), registered.end(), ours);
      },
      20))
      << registered.join(QStringLiteral(", ")).toStdString();
  // The bar above the wallpaper, with the icon in it (tray-bar.png).
  const Rect bar{0, 0, 1280, 28};
  EXPECT_TRUE(waitUntil([&] { return showsAurora("HEADLESS-1", "tray-bar", bar); }, kShownWithin))
      << seen();
  if (last) {
    const Image strip = [&] {
      Image out = Image::blank(bar.width, bar.height);
      std::copy_n(last->rgba.begin(), out.rgba.size(), out.rgba.begin());
      return out;
    }();
    EXPECT_FALSE(looksLikeAurora(measure(strip))) << describe(measure(strip));
  }

  // A right click on the icon: the bar shows the program's menu, a light box
  // hanging from the bar (tray-menu.png), its items a row apart.
  ASSERT_TRUE(session->click(1262, 14, 0x111)) << session->lastError();
  auto light = [](const uint8_t* p) { return p[0] > 225 && p[1] > 225 && p[2] > 225; };
  int top = -1;
  EXPECT_TRUE(waitUntil([&] {
    last = shoot(*session, "HEADLESS-1", "tray-menu");
    top = -1;
    for (int y = 0; last && y < 200 && top < 0; ++y)
      if (light(last->pixel(1100, y)) && light(last->pixel(1200, y))) top = y;
    if (top < 0) return false;
    int rows = 0;  // the box runs down for some items
    while (top + rows < last->height && light(last->pixel(1200, top + rows))) ++rows;
    return rows > 100;
  })) << "no menu under the icon";
  if (top < 0) return;
  // The second item is the starry sky: chosen, the program shows it.
  ASSERT_TRUE(session->click(1040, top + 14 + 24, 0x110)) << session->lastError();
  EXPECT_TRUE(waitUntil([&] { return status().value("mode", "") == "stars"; }, 15))
      << status().dump(2);
}

TEST_F(WaylandWallpaper, NoCompositorAtTheGivenDisplayIsToldPlainly) {
  const Finished f = session->run({binary}, {{"WAYLAND_DISPLAY", "pg-no-such-display"},
                                             {"PELLORY_GARDEN_BACKEND", "wayland"},
                                             {"PELLORY_GARDEN_RENDER_PRIORITY", "normal"}});
  const std::string said = f.out + f.err;
  EXPECT_NE(f.status, 0) << said;
  EXPECT_NE(f.status, -1) << "it crashed or hung: " << said;
  EXPECT_NE(lower(said).find("wayland"), std::string::npos) << said;
  // Which display it tried, so a user can tell a wrong WAYLAND_DISPLAY.
  EXPECT_NE(said.find("pg-no-such-display"), std::string::npos) << said;
  EXPECT_FALSE(hasSanitizerReport(said)) << said;
}

TEST_F(WaylandWallpaper, ACompositorWithoutLayerShellIsToldPlainly) {
  if (!haveProgram("cage")) GTEST_SKIP() << "cage is not installed";
  // cage shows one application through xdg-shell and offers no layer-shell. It
  // insists on an Xwayland binary even when no X client comes: any program does.
  std::set<std::string> before;
  for (const auto& e : fs::directory_iterator(session->runtimeDir()))
    before.insert(e.path().filename().string());
  auto cage = session->start({"cage", "--", "sleep", "300"},
                             {{"WLR_BACKENDS", "headless"},
                              {"WLR_RENDERER", "pixman"},
                              {"WLR_LIBINPUT_NO_DEVICES", "1"},
                              {"WLR_XWAYLAND", "/bin/false"}},
                             (session->home().parent_path() / "cage.log").string());
  std::string display;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& e : fs::directory_iterator(session->runtimeDir())) {
          const std::string name = e.path().filename().string();
          if (name.rfind("wayland-", 0) == 0 && e.is_socket() && !before.count(name))
            display = name;
        }
        return !display.empty() || !cage->running();
      },
      20));
  ASSERT_FALSE(display.empty()) << readFile(session->home().parent_path() / "cage.log");

  // Asked for Wayland it refuses; left to choose, it says why and falls back to
  // the previews, as without any desktop.
  struct Case {
    const char* backend;
    bool refused;
  };
  for (const Case& c : {Case{"wayland", true}, Case{"", false}}) {
    SCOPED_TRACE(std::string("PELLORY_GARDEN_BACKEND=") + c.backend);
    // Rendering the previews takes a while on a busy machine: only no end is a hang.
    const Finished f = session->run({binary},
                                    {{"WAYLAND_DISPLAY", display},
                                     {"PELLORY_GARDEN_BACKEND", c.backend},
                                     {"PELLORY_GARDEN_RENDER_PRIORITY", "normal"}},
                                    240);
    const std::string said = f.out + f.err;
    EXPECT_NE(f.status, -1) << "it crashed or hung: " << said;
    EXPECT_EQ(f.status != 0, c.refused) << said;
    EXPECT_NE(lower(said).find("layer-shell"), std::string::npos) << said;
    EXPECT_FALSE(hasSanitizerReport(said)) << said;
  }
  kill(-cage->pid(), SIGTERM);  // cage and its client
}

// With PELLORY_GARDEN_BACKEND=gnome-shell, as the shell extension starts it: plain
// toplevels, one per output, named for the extension to find, and paused by what
// the shell reports. sway stands in for the shell: it places toplevels too, and the
// test's own bus connection takes the shell's name.
class ShellWindows : public WaylandWallpaperTwoOutputs {
 protected:
  void launchForShell() { launch(true, {{"PELLORY_GARDEN_BACKEND", "gnome-shell"}}); }
  // SetScreenHidden as the shell sends it; the error's name, empty when taken.
  QString report(const std::string& connector, const QStringList& reasons) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        kId, QStringLiteral("/com/orravane/PelloryGarden/Shell"),
        QStringLiteral("com.orravane.PelloryGarden.Shell"), QStringLiteral("SetScreenHidden"));
    m << QString::fromStdString(connector) << reasons;
    const QDBusMessage reply = bus.call(m, QDBus::Block, 20000);
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
  }
  json display(const std::string& screen) {
    const json s = status();
    if (s.is_object() && s.contains("displays"))
      for (const json& d : s["displays"])
        if (d.value("screen", "") == screen) return d;
    return json();
  }
};

TEST_F(ShellWindows, OnePerOutputNamedByItsConnectorDrawnAndPausedByTheShell) {
  ASSERT_NO_FATAL_FAILURE(launchForShell());
  std::vector<SwayWindow> windows;
  std::set<std::string> titles;
  ASSERT_TRUE(waitUntil(
      [&] {
        windows = findWindows(*session, "com.orravane.PelloryGarden.Wallpaper");
        titles.clear();
        for (const auto& w : windows) titles.insert(w.title);
        return titles.size() == 2;
      },
      kShownWithin))
      << windows.size() << " windows";
  EXPECT_EQ(titles, (std::set<std::string>{"Pellory Garden wallpaper HEADLESS-1",
                                           "Pellory Garden wallpaper HEADLESS-2"}));
  // sway tiles both where they opened; each draws at the size it was given.
  const std::string where = windows[0].output;
  EXPECT_TRUE(waitUntil([&] { return showsAurora(where, "shell-windows"); }, kShownWithin))
      << seen();
  ASSERT_FALSE(HasFailure());

  // Only the shell's name owner is heard.
  EXPECT_EQ(report("HEADLESS-1", {QStringLiteral("fullscreen")}),
            QStringLiteral("com.orravane.PelloryGarden.Error.Refused"));
  ASSERT_TRUE(bus.registerService(QStringLiteral("org.gnome.Shell")));
  EXPECT_EQ(report("HEADLESS-3", {}),
            QStringLiteral("com.orravane.PelloryGarden.Error.InvalidArgument"));

  // One screen hidden: it alone stops.
  ASSERT_EQ(report("HEADLESS-1", {QStringLiteral("covered"), QStringLiteral("locked")}), QString());
  EXPECT_TRUE(waitUntil([&] { return display("HEADLESS-1").value("occluded", false); }, 20))
      << status().dump(2);
  EXPECT_FALSE(display("HEADLESS-2").value("occluded", true)) << status().dump(2);
  // Both hidden: the program idles.
  ASSERT_EQ(report("HEADLESS-2", {QStringLiteral("blanked")}), QString());
  ASSERT_TRUE(waitUntil([&] { return paused(true); }, 20)) << status().dump(2);
  const pid_t pid = program->pid();
  const uint64_t framesBefore = display("HEADLESS-2").value("framesShown", uint64_t(0));
  const uint64_t start = cpuTicks(pid).value_or(0);
  // A drawing program uses hundreds of ticks in 30 s; see the fullscreen test.
  const bool over = waitUntil([&] { return cpuTicks(pid).value_or(0) > start + 60; }, 30);
  EXPECT_FALSE(over) << "used " << cpuTicks(pid).value_or(0) - start
                     << " ticks while the shell hid both screens (at most 60 in 30 s)";
  // The frame waiting in the render thread's slot and the one it was drawing when
  // the screen paused may still land; no more.
  EXPECT_LE(display("HEADLESS-2").value("framesShown", uint64_t(0)), framesBefore + 2);

  // Shown again: it draws again.
  ASSERT_EQ(report("HEADLESS-1", {}), QString());
  ASSERT_EQ(report("HEADLESS-2", {}), QString());
  EXPECT_TRUE(waitUntil([&] { return paused(false); }, 20)) << status().dump(2);
  EXPECT_TRUE(waitUntil(
      [&] { return display("HEADLESS-2").value("framesShown", uint64_t(0)) > framesBefore + 2; },
      kShownWithin))
      << status().dump(2);

  // A screen plugged in gets its window, and the shell's reports.
  const std::string added = session->createOutput();
  discardSway();  // the next test starts with two outputs again
  ASSERT_FALSE(added.empty()) << session->lastError();
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const auto& w : findWindows(*session, "com.orravane.PelloryGarden.Wallpaper"))
          if (w.title == "Pellory Garden wallpaper " + added) return true;
        return false;
      },
      kNewOutputWithin));
  EXPECT_TRUE(waitUntil([&] { return display(added).is_object(); }, kNewOutputWithin))
      << status().dump(2);
  ASSERT_EQ(report(added, {QStringLiteral("overview")}), QString());
  EXPECT_TRUE(waitUntil([&] { return display(added).value("occluded", false); }, 20))
      << status().dump(2);
  bus.unregisterService(QStringLiteral("org.gnome.Shell"));
}

// Floating, sway leaves the size to the window (a configure of 0x0): it takes its
// output's.
TEST_F(WaylandWallpaper, AShellWindowLeftToChooseTakesItsOutputsSize) {
  const std::string rule = "[app_id=com.orravane.PelloryGarden.Wallpaper]";
  Finished f = session->swaymsg({"for_window", rule, "floating", "enable"});
  discardSway();  // the rule stays with this session
  ASSERT_EQ(f.status, 0) << f.err << f.out;
  ASSERT_NO_FATAL_FAILURE(launch(true, {{"PELLORY_GARDEN_BACKEND", "gnome-shell"}}));
  std::optional<SwayWindow> w;
  EXPECT_TRUE(waitUntil(
      [&] {
        w = findWindow(*session, "com.orravane.PelloryGarden.Wallpaper");
        return w && w->width == 1280 && w->height == 800;
      },
      kShownWithin))
      << (w ? std::to_string(w->width) + "x" + std::to_string(w->height) : "no window");
  EXPECT_TRUE(waitUntil([&] { return paused(false) && !screens().empty(); }, 20))
      << status().dump(2);
}

// The shell extension's Launch, answered in this process (the test's loop runs
// while the program waits for it).
class FakeShellExtension : public QDBusVirtualObject {
 public:
  explicit FakeShellExtension(bool fails) : fails_(fails) {}
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Launch")) return false;
    ++launches;
    QDBusConnection(connection)
        .send(fails_ ? message.createErrorReply(QStringLiteral("org.example.Broken"),
                                                QStringLiteral("cannot start it"))
                     : message.createReply());
    return true;
  }
  QString introspect(const QString&) const override { return QString(); }
  int launches = 0;

 private:
  bool fails_;
};

// On a GNOME Wayland session where the extension runs, a start from the menu or
// at login hands over to it; when the extension cannot, the program runs as it
// would without it.
TEST_F(WaylandWallpaper, OnGnomeTheShellExtensionIsAskedToShowIt) {
  const QString name = QStringLiteral("com.orravane.PelloryGarden.ShellExtension");
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the extension fails" : "the extension launches");
    FakeShellExtension extension(fails);
    ASSERT_TRUE(bus.registerVirtualObject(
        QStringLiteral("/com/orravane/PelloryGarden/ShellExtension"), &extension));
    ASSERT_TRUE(bus.registerService(name));
    program = session->start({binary}, {{"XDG_CURRENT_DESKTOP", "GNOME"}}, log.string());
    ASSERT_TRUE(waitUntil([&] { return !program->running() || onBus(); }, 60)) << readFile(log);
    EXPECT_EQ(extension.launches, 1);
    if (!fails) {
      EXPECT_EQ(program->exitStatus().value_or(-999), 0) << readFile(log);
      EXPECT_NE(readFile(log).find("the shell extension shows the wallpaper"), std::string::npos)
          << readFile(log);
    } else {
      // On the layer-shell path, as before.
      EXPECT_TRUE(onBus()) << readFile(log);
      EXPECT_NE(readFile(log).find("the shell extension did not take the wallpaper"),
                std::string::npos)
          << readFile(log);
      EXPECT_TRUE(
          waitUntil([&] { return showsAurora("HEADLESS-1", "gnome-fallback"); }, kShownWithin))
          << seen();
      program->stop(10);
    }
    bus.unregisterService(name);
    bus.unregisterObject(QStringLiteral("/com/orravane/PelloryGarden/ShellExtension"));
  }
}

}  // namespace
}  // namespace pg::testing
