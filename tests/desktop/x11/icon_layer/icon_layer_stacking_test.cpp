#include "desktop/x11/icon_layer_stacking.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>

#include "app/application.h"
#include "app/program_parts.h"
#include "desktop/harness/session_harness.h"
#include "desktop/harness/x_desktop_session.h"
#include "desktop/qt_desktop.h"
#include "desktop/qt_run_loop.h"
#include "desktop/x11/desktop_window.h"
#include "desktop/x11/x11_desktop.h"
#include "platform/defaults/defaults.h"
#include "platform/environment/environment.h"
#include "platform/layers/layer.h"
#include "testing/temp_dir.h"

namespace pg::testing {
namespace {

const XSession::Monitor kLeft{"LEFT", 0, 0, 1600, 900};
const XSession::Monitor kRight{"RIGHT", 1600, 0, 1024, 768};

struct World {
  // Each test starts the window manager it is about.
  std::unique_ptr<XDesktopSession> desktop;
  std::unique_ptr<QtRunLoop> loop;
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<ProgramParts> parts;
  XSession* x = nullptr;
  QDBusConnection systemBus{QString()};
  QDBusConnection sessionBus{QString()};
  std::string error;
};

World& world() {
  static World* w = [] {
    auto* w = new World;
    auto fail = [w](const std::string& why) {
      w->error = why;
      return w;
    };
    w->desktop = std::make_unique<XDesktopSession>(
        XDesktopSession::Options{.width = 2624,
                                 .height = 900,
                                 .monitors = {kLeft, kRight},
                                 .windowManager = "",
                                 .systemBus = true,
                                 .inProcess = "test_desktop_icon_layer",
                                 .extraEnvironment = {}});
    if (!w->desktop->ok()) return fail(w->desktop->error());
    w->x = &w->desktop->x();
    w->loop = std::make_unique<QtRunLoop>();
    w->defaults = std::make_unique<Defaults>(w->desktop->home() / "config" / "defaults.json");
    w->defaults->setBoolean("askedLoginItem", true);
    w->parts = std::make_unique<ProgramParts>(*w->loop, *w->defaults);
    w->systemBus = w->desktop->systemBus()->connect("icons-system");
    w->sessionBus = w->desktop->sessionBus().connect("icons-session");
    return w;
  }();
  return *w;
}

// A scene of one colour, so the screen shows whether the wallpaper is on top.
class SolidScene : public Scene {
 public:
  explicit SolidScene(Display& display) : layer_(Layer::make()) {
    layer_->setFrame(display.bounds());
    layer_->setBackgroundColor({0.1, 0.7, 0.3, 1});
    display.content()->addSublayer(layer_);
  }
  void refresh(bool) override {}
  void stop() override { layer_->removeFromSuperlayer(); }

 private:
  std::shared_ptr<Layer> layer_;
};

template <class T>
std::unique_ptr<T, decltype(&std::free)> own(T* p) {
  return {p, &std::free};
}

// The X server seen from a connection of the test's own: it plays the icon manager.
class IconManager {
 public:
  explicit IconManager(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  }
  ~IconManager() { xcb_disconnect(c_); }

  xcb_atom_t atom(const char* name) {
    auto r = own(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr));
    return r ? r->atom : 0;
  }

  // A desktop-type window over `m` with an alpha channel (a 32-bit visual), as a
  // file manager showing icons over the wallpaper makes it; `unmanaged` keeps the
  // window manager out of its stacking.
  xcb_window_t openTransparentLayer(const XSession::Monitor& m, bool unmanaged = false) {
    xcb_visualid_t visual = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem && !visual;
         xcb_depth_next(&d)) {
      if (d.data->depth != 32) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
          visual = v.data->visual_id;
          break;
        }
    }
    if (!visual) return 0;
    const xcb_colormap_t colormap = xcb_generate_id(c_);
    xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual);
    const xcb_window_t w = xcb_generate_id(c_);
    const uint32_t values[] = {0x00000000, 0, unmanaged ? 1u : 0u, colormap};
    xcb_create_window(
        c_, 32, w, screen_->root, int16_t(m.x), int16_t(m.y), uint16_t(m.width), uint16_t(m.height),
        0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
        values);
    const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE"),
                     desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &desktop);
    const char cls[] = "clear-icons\0ClearIcons";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof cls, cls);
    uint32_t hints[18] = {};
    hints[0] = 1 | 2 | 4 | 8;
    hints[1] = uint32_t(m.x);
    hints[2] = uint32_t(m.y);
    hints[3] = uint32_t(m.width);
    hints[4] = uint32_t(m.height);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    map(w);
    return w;
  }
  // An unmanaged opaque window over `m`: of the desktop type (`desktop`), as a
  // desktop's own icon window, or a plain one, standing for a window the window
  // manager put somewhere.
  xcb_window_t openUnmanaged(const XSession::Monitor& m, bool desktop, uint32_t color) {
    const xcb_window_t w = xcb_generate_id(c_);
    const uint32_t values[] = {color, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, int16_t(m.x), int16_t(m.y),
                      uint16_t(m.width), uint16_t(m.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (desktop) {
      const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE"),
                       kind = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &kind);
      const char cls[] = "raising-icons\0RaisingIcons";
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          sizeof cls, cls);
    }
    map(w);
    return w;
  }
  // Puts `w` right above (or below) `sibling`.
  void stack(xcb_window_t w, xcb_window_t sibling, bool above) {
    const uint32_t values[] = {sibling,
                               uint32_t(above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW)};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(c_);
  }
  void map(xcb_window_t w) {
    xcb_map_window(c_, w);
    xcb_flush(c_);
  }
  void unmap(xcb_window_t w) {
    xcb_unmap_window(c_, w);
    xcb_flush(c_);
  }
  void close(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    xcb_flush(c_);
  }

  std::vector<xcb_window_t> rootChildren() {
    auto r = own(xcb_query_tree_reply(c_, xcb_query_tree(c_, screen_->root), nullptr));
    if (!r) return {};
    const xcb_window_t* kids = xcb_query_tree_children(r.get());
    return {kids, kids + xcb_query_tree_children_length(r.get())};
  }
  xcb_window_t topLevelOf(xcb_window_t w) {
    for (;;) {
      auto r = own(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
      if (!r) return 0;
      if (r->parent == screen_->root || r->parent == 0) return w;
      w = r->parent;
    }
  }
  // Whether a compositing manager owns the screen.
  bool compositing() {
    auto a = own(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 13, "_NET_WM_CM_S0"), nullptr));
    if (!a) return false;
    auto r = own(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, a->atom), nullptr));
    return r && r->owner != XCB_WINDOW_NONE;
  }
  bool viewable(xcb_window_t w) {
    auto r = own(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  // -1 below, +1 above, 0 when either is not a mapped window.
  int order(xcb_window_t a, xcb_window_t b) {
    if (!viewable(a) || !viewable(b)) return 0;
    const auto children = rootChildren();
    const auto ia = std::find(children.begin(), children.end(), topLevelOf(a));
    const auto ib = std::find(children.begin(), children.end(), topLevelOf(b));
    if (ia == children.end() || ib == children.end() || ia == ib) return 0;
    return ia < ib ? -1 : 1;
  }
  // Whether the top-level holding `w` overlaps the monitor `m`.
  bool overlaps(xcb_window_t w, const XSession::Monitor& m) {
    auto g = own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, topLevelOf(w)), nullptr));
    if (!g) return false;
    return std::max<int>(g->x, m.x) < std::min<int>(g->x + g->width, m.x + m.width) &&
           std::max<int>(g->y, m.y) < std::min<int>(g->y + g->height, m.y + m.height);
  }
  // The first desktop window of class `name`, when mapped.
  xcb_window_t findByClass(const std::string& name) {
    for (xcb_window_t top : rootChildren())
      for (xcb_window_t w : withChildren(top, 2)) {
        auto r = own(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr));
        if (!r) continue;
        const std::string v(static_cast<const char*>(xcb_get_property_value(r.get())),
                            size_t(xcb_get_property_value_length(r.get())));
        if (v.rfind(name + std::string(1, '\0'), 0) == 0 && viewable(w)) return w;
      }
    return 0;
  }

 private:
  std::vector<xcb_window_t> withChildren(xcb_window_t w, int depth) {
    std::vector<xcb_window_t> out{w};
    if (depth == 0) return out;
    auto r = own(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
    if (!r) return out;
    const xcb_window_t* kids = xcb_query_tree_children(r.get());
    for (int i = 0; i < xcb_query_tree_children_length(r.get()); ++i)
      for (xcb_window_t k : withChildren(kids[i], depth - 1)) out.push_back(k);
    return out;
  }
  xcb_connection_t* c_;
  xcb_screen_t* screen_;
};

std::string describe(xcb_window_t w) {
  const std::map<std::string, std::string> env{{"DISPLAY", std::getenv("DISPLAY")}};
  return runAndRead({"xprop", "-id", std::to_string(w)}, env) +
         runAndRead({"xwininfo", "-id", std::to_string(w)}, env);
}

// The root's children, top first, for failure messages.
std::string stacking() {
  return runAndRead({"xwininfo", "-root", "-children"}, {{"DISPLAY", std::getenv("DISPLAY")}});
}

int value(const std::string& info, const std::string& label) {
  std::smatch m;
  if (std::regex_search(info, m, std::regex(label + ":\\s*(-?\\d+)"))) return std::stoi(m[1]);
  return -99999;
}

class IconLayerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    const std::string wm = GetParam();
    const char* program = wm == "i3" ? "i3" : wm.c_str();
    if (!haveProgram(program)) GTEST_SKIP() << wm << " is not installed";
    World& w = world();
    ASSERT_TRUE(w.error.empty()) << w.error;
    // One connection for the whole run, made before any window manager starts: a
    // later one could get the ids of a client just gone (the window manager's
    // start-up probe), which the window manager may still take for that client's.
    static IconManager* manager = new IconManager(w.x->display());
    icons = manager;
    if (w.x->windowManager() != wm || !w.x->windowManagerRunning()) {
      w.x->stopWindowManager();
      ASSERT_TRUE(w.x->startWindowManager(wm)) << wm << " did not start";
    }
  }

  void TearDown() override {
    application.reset();
    desktop.reset();
  }
  void expectLeftUnderARaisingDesktop(xcb_window_t layer, const std::string& name);

  void startWallpaper() {
    World& w = world();
    QtDesktop::Options options;
    options.environment =
        Environment(Environment::Variables{{"PELLORY_GARDEN_RENDER_PRIORITY", "normal"}});
    options.systemBus = w.systemBus;
    options.sessionBus = w.sessionBus;
    auto backend = std::make_unique<X11Desktop>();
    x11 = backend.get();
    desktop = std::make_unique<QtDesktop>(*w.loop, std::move(backend), options);
    ApplicationOptions appOptions;
    appOptions.loginEntry = state.path() / "autostart" / "pellory-garden.desktop";
    appOptions.sceneFactory = [](Mode, Display& d, std::function<bool()>) {
      return std::make_unique<SolidScene>(d);
    };
    w.defaults->setString("mode", "aurora");
    application = std::make_unique<Application>(*desktop, *w.parts, appOptions);
  }

  Controller& controller() { return application->controller(); }
  DesktopWindow& window(size_t i) {
    return dynamic_cast<DesktopWindow&>(*controller().displays().at(i).window);
  }
  bool allShown() {
    const auto& d = controller().displays();
    if (d.size() != 2) return false;
    for (size_t i = 0; i < d.size(); ++i)
      if (!window(i).isVisible() || window(i).framesDrawn() == 0) return false;
    return true;
  }

  // Type, place and size of each wallpaper window under this window manager.
  void expectWindowsOnTheirScreens() {
    const XSession::Monitor monitors[] = {kLeft, kRight};
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(monitors[i].name);
      const std::string info = describe(window(i).xid());
      EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
      EXPECT_NE(info.find("_NET_WM_WINDOW_TYPE_DESKTOP"), std::string::npos) << info;
      EXPECT_EQ(value(info, "Absolute upper-left X"), monitors[i].x) << info;
      EXPECT_EQ(value(info, "Absolute upper-left Y"), monitors[i].y) << info;
      EXPECT_EQ(value(info, "Width"), monitors[i].width) << info;
      EXPECT_EQ(value(info, "Height"), monitors[i].height) << info;
    }
  }

  // Each wallpaper window whose screen `layer` reaches is above it (and at least one is).
  bool aboveWhereItCovers(xcb_window_t layer) {
    const XSession::Monitor monitors[] = {kLeft, kRight};
    int covered = 0;
    for (size_t i = 0; i < 2; ++i) {
      if (!icons->overlaps(layer, monitors[i])) continue;
      ++covered;
      if (icons->order(window(i).xid(), layer) != 1) return false;
    }
    return covered > 0;
  }

  void screenshot(const std::string& name) {
    if (!haveProgram("import")) return;
    const std::string file = std::string(PG_BINARY_DIR) + "/icon-layer-" + name + ".png";
    runAndRead({"import", "-window", "root", file}, {{"DISPLAY", std::getenv("DISPLAY")}});
  }

  TempDir state;
  IconManager* icons = nullptr;
  std::unique_ptr<QtDesktop> desktop;
  X11Desktop* x11 = nullptr;  // the desktop's
  std::unique_ptr<Application> application;
};

// With a compositing manager the icons drawn in a transparent window show over the
// wallpaper: ours stays right below that window.
TEST_P(IconLayerTest, WallpaperStaysRightBelowATransparentIconLayer) {
  if (!haveProgram("picom")) GTEST_SKIP() << "picom is not installed";
  World& w = world();
  auto compositor = std::make_unique<Child>(
      Child::Options{{"picom", "--backend", "xrender"}, w.x->environment(), false, false, ""});
  ASSERT_TRUE(waitUntil([&] { return icons->compositing(); }, 20)) << "picom did not start";
  LogCapture logs;
  const xcb_window_t layer = icons->openTransparentLayer(kLeft);
  ASSERT_NE(layer, 0u) << "no 32-bit visual";
  ASSERT_TRUE(waitUntil([&] { return icons->viewable(layer); }));
  startWallpaper();
  ASSERT_TRUE(waitUntil([&] { return allShown(); }));
  expectWindowsOnTheirScreens();
  const xcb_window_t left = window(0).xid();
  EXPECT_TRUE(waitUntil([&] { return icons->order(left, layer) == -1; }))
      << "the wallpaper is not below the icons: ours " << left << ", theirs " << layer << "\n"
      << stacking();

  // The icon manager maps its window again (a restart does that): still below.
  icons->unmap(layer);
  ASSERT_TRUE(waitUntil([&] { return !icons->viewable(layer); }));
  icons->map(layer);
  EXPECT_TRUE(waitUntil([&] { return icons->order(left, layer) == -1; }, 5));
  // Ours mapped again (hidden on battery, shown on mains): still below.
  window(0).hide();
  ASSERT_TRUE(waitUntil([&] { return !icons->viewable(left); }));
  window(0).show();
  EXPECT_TRUE(waitUntil([&] { return icons->order(window(0).xid(), layer) == -1; }, 5));
  // It holds, rather than being put right once and then lost.
  EXPECT_FALSE(waitUntil([&] { return icons->order(window(0).xid(), layer) == 1; }, 1));
  // Under a see-through window it is seen: not covered, not paused.
  EXPECT_FALSE(window(0).isOccluded());
  ASSERT_FALSE(x11->iconLayers()->found().empty());
  EXPECT_EQ(x11->iconLayers()->found().front().name, "clear-icons");
  EXPECT_TRUE(x11->iconLayers()->found().front().alpha);
  screenshot(GetParam() + "-transparent");
  // Nothing of ours was taken for an icon layer.
  EXPECT_FALSE(logs.contains("opaque window")) << logs.lines().front();
  icons->close(layer);
  compositor.reset();
  ASSERT_TRUE(waitUntil([&] { return !icons->compositing(); }));
}

// Without one, what a transparent window leaves clear is black: ours stays above it
// (its icons hidden, their clicks going through ours) and the log says why.
TEST_P(IconLayerTest, WithoutACompositingManagerItStaysAboveATransparentIconLayer) {
  ASSERT_FALSE(icons->compositing());
  LogCapture logs;
  const xcb_window_t layer = icons->openTransparentLayer(kLeft);
  ASSERT_NE(layer, 0u) << "no 32-bit visual";
  ASSERT_TRUE(waitUntil([&] { return icons->viewable(layer); }));
  startWallpaper();
  ASSERT_TRUE(waitUntil([&] { return allShown(); }));
  EXPECT_TRUE(waitUntil([&] { return icons->order(window(0).xid(), layer) == 1; }))
      << "the wallpaper is under a transparent window with nothing compositing\n"
      << stacking();
  EXPECT_FALSE(waitUntil([&] { return icons->order(window(0).xid(), layer) == -1; }, 1));
  EXPECT_TRUE(logs.contains("no compositing manager"));
  EXPECT_FALSE(window(0).isOccluded());
  screenshot(GetParam() + "-transparent-uncomposited");
  icons->close(layer);
}

TEST_P(IconLayerTest, WallpaperStaysAboveAnOpaqueIconLayerAndSaysSo) {
  if (!haveProgram("xfdesktop")) GTEST_SKIP() << "xfdesktop is not installed (xfdesktop4)";
  World& w = world();
  LogCapture logs;
  startWallpaper();
  ASSERT_TRUE(waitUntil([&] { return allShown(); }));
  // xfdesktop keeps its settings in xfconfd; the private bus starts nothing itself.
  const std::map<std::string, std::string> env = w.desktop->environment();
  auto xfconf = std::make_unique<Child>(
      Child::Options{{"/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"}, env, false, false, ""});
  auto xfdesktop = std::make_unique<Child>(
      Child::Options{{"xfdesktop", "--disable-wm-check"}, env, false, false, ""});
  xcb_window_t layer = 0;
  ASSERT_TRUE(waitUntil([&] { return (layer = icons->findByClass("xfdesktop")) != 0; }, 30));
  EXPECT_TRUE(waitUntil([&] { return aboveWhereItCovers(layer); }))
      << "the wallpaper is hidden under xfdesktop: ours " << window(0).xid() << ", "
      << window(1).xid() << ", theirs " << layer << "\n"
      << stacking();
  expectWindowsOnTheirScreens();
  EXPECT_TRUE(waitUntil([&] { return logs.contains("\"xfdesktop\""); }, 2));
  screenshot(GetParam() + "-opaque");

  // xfdesktop restarted: its new window is above again until we restack.
  xfdesktop.reset();
  ASSERT_TRUE(waitUntil([&] { return icons->findByClass("xfdesktop") == 0; }));
  xfdesktop = std::make_unique<Child>(
      Child::Options{{"xfdesktop", "--disable-wm-check"}, env, false, false, ""});
  ASSERT_TRUE(waitUntil([&] { return (layer = icons->findByClass("xfdesktop")) != 0; }, 30));
  EXPECT_TRUE(waitUntil([&] { return aboveWhereItCovers(layer); }));
  EXPECT_FALSE(waitUntil([&] { return !aboveWhereItCovers(layer); }, 1));
  // Named once, not at every restack.
  int named = 0;
  for (const std::string& line : logs.lines())
    if (line.find("\"xfdesktop\"") != std::string::npos) ++named;
  EXPECT_EQ(named, 1);
}

// A window put right above the desktop's own (as window managers place a new one)
// is not left under the wallpaper: ours goes back right above the desktop's.
TEST_P(IconLayerTest, AWindowPutRightAboveTheDesktopsStaysAboveTheWallpaper) {
  const xcb_window_t layer = icons->openUnmanaged(kLeft, true, 0x202060);
  ASSERT_TRUE(waitUntil([&] { return icons->viewable(layer); }));
  startWallpaper();
  ASSERT_TRUE(waitUntil([&] { return allShown(); }));
  ASSERT_TRUE(waitUntil([&] { return icons->order(window(0).xid(), layer) == 1; })) << stacking();
  const XSession::Monitor small{"small", 200, 200, 400, 300};
  const xcb_window_t other = icons->openUnmanaged(small, false, 0xc03030);
  ASSERT_TRUE(waitUntil([&] { return icons->viewable(other); }));
  icons->stack(other, layer, true);
  EXPECT_TRUE(waitUntil([&] {
    return icons->order(other, window(0).xid()) == 1 && icons->order(window(0).xid(), layer) == 1;
  })) << "the window is hidden under the wallpaper\n"
      << stacking();
  EXPECT_FALSE(window(0).isOccluded());
  icons->close(other);
  icons->close(layer);
}

// A desktop raising its window over ours each time ours is put back: a few times,
// then ours is left under it, its screen counted as covered, and the log says so once.
void IconLayerTest::expectLeftUnderARaisingDesktop(xcb_window_t layer, const std::string& name) {
  LogCapture logs;
  ASSERT_NE(layer, 0u);
  ASSERT_TRUE(waitUntil([&] { return icons->viewable(layer); }));
  startWallpaper();
  ASSERT_TRUE(waitUntil([&] { return allShown(); }));
  const xcb_window_t ours = window(0).xid();
  ASSERT_TRUE(waitUntil([&] { return icons->order(ours, layer) == 1; })) << stacking();
  int raises = 0;
  for (; raises < 20; ++raises) {
    icons->stack(layer, ours, true);
    // Put back within a moment, or left there.
    if (!waitUntil([&] { return icons->order(ours, layer) == 1; }, 1)) break;
  }
  EXPECT_GE(raises, 3) << "ours was not put back at all";
  EXPECT_LE(raises, 8) << "still fighting after " << raises << " raises";
  EXPECT_TRUE(waitUntil([&] { return window(0).isOccluded(); })) << stacking();
  EXPECT_FALSE(waitUntil([&] { return icons->order(ours, layer) == 1; }, 1));
  EXPECT_FALSE(window(1).isOccluded());
  int said = 0;
  for (const std::string& line : logs.lines())
    if (line.find("\"" + name + "\" keeps putting its window") != std::string::npos) ++said;
  EXPECT_EQ(said, 1);
  icons->close(layer);
}

TEST_P(IconLayerTest, ADesktopThatKeepsRaisingItsWindowWinsAndTheScreenCountsAsCovered) {
  expectLeftUnderARaisingDesktop(icons->openUnmanaged(kLeft, true, 0x202060), "raising-icons");
}

// With nothing compositing, a see-through window shows black where it is clear: left
// over ours, it hides the wallpaper as an opaque one does.
TEST_P(IconLayerTest, ATransparentDesktopWindowLeftOverOursHidesItWithNothingCompositing) {
  ASSERT_FALSE(icons->compositing());
  expectLeftUnderARaisingDesktop(icons->openTransparentLayer(kLeft, true), "clear-icons");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, IconLayerTest, ::testing::Values("openbox", "xfwm4", "i3"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace pg::testing
