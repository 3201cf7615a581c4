/*
 * Runs the program's desktop side inside the test process, on a private X server with two
 * monitors, a window manager and mocked D-Bus services, and checks what reaches the screen. The
 * surroundings are built once by world() and shared, while the DesktopSmoke fixture builds a fresh
 * desktop, application and X probe on them for each test. A test causes a change from outside, for
 * example through a mock or a covering window, and then polls with waitUntil, because the program
 * learns of it by events. Results are read from the controller and its windows, and many are also
 * read back from the X server over a connection the program does not use. Whatever a test changes
 * in the shared surroundings, such as monitors, power state or window manager, it has to put back.
 */
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QDBusMessage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>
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

// The two monitors differ in size, so a window built for the wrong screen fails the size checks.
// Side by side they span 1600 + 1024 = 2624 by 900, the size world() gives the X server; the strip
// below y = 768 on the right belongs to no monitor.
const XSession::Monitor kLeft{"LEFT", 0, 0, 1600, 900};
const XSession::Monitor kRight{"RIGHT", 1600, 0, 1024, 768};
// The control interface python-dbusmock puts on its mocked objects; AddSession, UpdateProperties
// and EmitSignal are called through it.
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// Everything outside the process, made once: tests share it and leave it as they
// found it.
struct World {
  std::unique_ptr<XDesktopSession> desktop;
  std::unique_ptr<DBusMock> upower, logind, gnome;
  std::unique_ptr<QtRunLoop> loop;
  // One store for the process: the games keep the one they were made with.
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<ProgramParts> parts;
  XSession* x = nullptr;
  QDBusConnection systemBus{QString()};
  QDBusConnection sessionBus{QString()};
  // Empty when everything came up. Otherwise it holds the reason, and members that are set later
  // than the failing step are still null or unconnected.
  std::string error;
};

World& world() {
  // The lambda runs on the first call only, and a failed World is kept like a good one, so later
  // tests report the same error at once instead of starting the servers again. The object is not
  // deleted, so its members' destructors do not run at exit.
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
                                 .windowManager = "openbox",
                                 .systemBus = true,
                                 .inProcess = "test_desktop_smoke",
                                 .extraEnvironment = {{"XDG_SESSION_ID", "c1"}}});
    if (!w->desktop->ok()) return fail(w->desktop->error());
    w->x = &w->desktop->x();

    // The parts are built from references to the loop and the store, so both must exist first and
    // outlive them; the order of the members in World follows the same rule.
    w->loop = std::make_unique<QtRunLoop>();
    w->defaults = std::make_unique<Defaults>(w->desktop->home() / "config" / "defaults.json");
    w->parts = std::make_unique<ProgramParts>(*w->loop, *w->defaults);

    PrivateBus& system = *w->desktop->systemBus();
    PrivateBus& session = w->desktop->sessionBus();
    w->upower = DBusMock::fromTemplate(system, "org.freedesktop.UPower", "upower", true);
    w->logind = DBusMock::fromTemplate(system, "org.freedesktop.login1", "logind", true);
    w->gnome = DBusMock::fromTemplate(session, "org.gnome.ScreenSaver", "gnome_screensaver", false);
    if (!w->upower->ok() || !w->logind->ok() || !w->gnome->ok())
      return fail("python3-dbusmock did not start its mocks");
    w->systemBus = system.connect("smoke-system");
    w->sessionBus = session.connect("smoke-session");
    // Adds session c1 to the mocked logind: the id matches XDG_SESSION_ID, and sessionActive()
    // later addresses the object by that id. This has to happen before a test builds its desktop,
    // which is told to look for c1. The uint matters, since Qt picks the D-Bus type from the C++
    // type and a plain 1000 would go out as a signed integer.
    QDBusMessage add = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                      QStringLiteral("/org/freedesktop/login1"),
                                                      kMock, QStringLiteral("AddSession"));
    add.setArguments({QStringLiteral("c1"), QStringLiteral("seat0"), uint(1000),
                      QStringLiteral("someone"), true});
    if (w->systemBus.call(add).type() != QDBusMessage::ReplyMessage)
      return fail("logind mock refused the session");
    return w;
  }();
  return *w;
}

// A scene that fills its display with one colour per screen.
class SolidScene : public Scene {
 public:
  // Sizes the layer once, from the bounds the display has now. Nothing in the scene changes
  // afterwards, so refresh() has nothing to do, and stop() only takes the layer out of the
  // display's tree again.
  SolidScene(Display& display, Color color) : layer_(Layer::make()) {
    layer_->setFrame(display.bounds());
    layer_->setBackgroundColor(color);
    display.content()->addSublayer(layer_);
  }
  void refresh(bool) override {}
  void stop() override { layer_->removeFromSuperlayer(); }

 private:
  std::shared_ptr<Layer> layer_;
};

// Chooses by screen name and not by index, so the expected colour follows the monitor even if the
// order of the displays changes.
Color colorFor(const Display& d) {
  return d.screen().name == kLeft.name ? Color{1, 0.5, 0, 1} : Color{0, 0.6, 1, 1};
}

// Reads the X server on a connection of its own.
class XProbe {
 public:
  // Takes the root of the first screen, which both monitors share, so all coordinates below are
  // those of the whole 2624 by 900 area. Requests here have no fixed order with those of the
  // program's connection, which is one reason why the tests wait.
  explicit XProbe(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  // On disconnecting, the X server destroys the windows this connection still owns. A test that
  // stopped at a failed ASSERT therefore leaves no covering window to the next one.
  ~XProbe() { xcb_disconnect(c_); }

  // The root's pixel, 0xRRGGBB.
  uint32_t pixel(int x, int y) {
    // Reading from the root includes the windows on top of it, so this is what a user would see at
    // that point. The bytes arrive as blue, green, red, padding, hence d[2] goes to the top. A
    // failed read gives 0, the same as a black pixel.
    auto* r = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(x), int16_t(y), 1, 1, ~0u),
        nullptr);
    uint32_t v = 0;
    if (r && xcb_get_image_data_length(r) >= 4) {
      const uint8_t* d = xcb_get_image_data(r);
      v = uint32_t(d[2]) << 16 | uint32_t(d[1]) << 8 | d[0];
    }
    std::free(r);
    return v & 0xFFFFFF;
  }

  // A plain client window; with `fullscreen` it asks the window manager for that.
  // An override-redirect one is not managed and in no client list: only X's
  // visibility events can tell that it hides something.
  xcb_window_t openWindow(const XSession::Monitor& m, bool fullscreen,
                          bool overrideRedirect = false) {
    const xcb_window_t w = xcb_generate_id(c_);
    // X reads the values in the order of their mask bits, lowest first: the background pixel, then
    // override-redirect. Swapping them would give each attribute the other's value.
    const uint32_t values[] = {0x303030, overrideRedirect ? 1u : 0u};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, int16_t(m.x), int16_t(m.y),
                      uint16_t(m.width), uint16_t(m.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // The state is set as a property before the window is mapped, which is when a window manager
    // reads it. For a window already mapped, a client message to the root would be needed instead.
    if (fullscreen) {
      const xcb_atom_t state = atom("_NET_WM_STATE"), full = atom("_NET_WM_STATE_FULLSCREEN");
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, 1, &full);
    }
    // Where the program put it, so the window manager keeps it on that screen.
    uint32_t hints[18] = {};
    // The flags add up to 15, marking position and size as given by both the user and the program.
    // The other fields stay 0 and count for nothing, because their flags are not set.
    hints[0] = 1 | 2 | 4 | 8;  // USPosition, USSize, PPosition, PSize
    hints[1] = uint32_t(m.x);
    hints[2] = uint32_t(m.y);
    hints[3] = uint32_t(m.width);
    hints[4] = uint32_t(m.height);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_map_window(c_, w);
    // xcb only queues requests. Without the flush the window might not appear until some later
    // call waits for a reply, and a test could time out before that.
    xcb_flush(c_);
    return w;
  }
  // Asks the window manager to close `w`, as a title bar's close button would.
  void requestClose(xcb_window_t w) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = atom("_NET_CLOSE_WINDOW");
    e.data.data32[1] = 2;  // from a pager or taskbar: the user
    // The message goes to the root with these masks because the window manager listens there; the
    // window to close is named only in e.window. The window manager then decides how to close it,
    // unlike closeWindow(), which destroys the window without asking.
    xcb_send_event(c_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
  }
  void closeWindow(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    xcb_flush(c_);
  }
  void warpPointer(int x, int y) {
    // With the root as destination and no source window, x and y are absolute positions and the
    // move is unconditional.
    xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, int16_t(x), int16_t(y));
    xcb_flush(c_);
  }
  // The deepest window under the pointer that would take a click (input shapes
  // count): a window manager's frame may hold the pointer, but not what is inside
  // it when that is input-transparent.
  xcb_window_t windowUnderPointer() {
    // Goes down one level per turn: the reply names the child of w that holds the pointer, or 0
    // when there is none. With nothing above it the root itself is returned, and a failed query
    // ends the walk at the window reached so far.
    xcb_window_t w = root_;
    for (;;) {
      auto* r = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, w), nullptr);
      const xcb_window_t child = r ? r->child : 0;
      std::free(r);
      if (child == 0) return w;
      w = child;
    }
  }
  // The top-level (child of the root) that holds `w`.
  xcb_window_t topLevelOf(xcb_window_t w) {
    // Climbs until the parent is the root. A window without a frame is its own top-level, so
    // getting back the id that was passed in means no window manager has wrapped it. A window that
    // no longer exists gives 0.
    for (;;) {
      auto* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
      if (!r) return 0;
      const xcb_window_t parent = r->parent;
      std::free(r);
      if (parent == root_ || parent == 0) return w;
      w = parent;
    }
  }
  xcb_atom_t atom(const char* name) {
    // The 0 after the connection asks the server to create the atom if no client has used the name
    // yet, so 0 comes back only when the request itself fails.
    auto* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  }
  std::string atomsOnRoot(const char* property) {
    return runAndRead({"xprop", "-root", property}, {{"DISPLAY", display()}});
  }
  std::string display() const { return std::getenv("DISPLAY"); }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_;
};

// What xprop and xwininfo say about a window.
struct XInfo {
  std::string props;
  std::string info;
  // Reads the first number after the label in xwininfo's text: "Width: 1600" gives 1600. A missing
  // label gives -99999, which lies outside X's 16-bit coordinates and so cannot pass for a real
  // position or size. The label becomes part of a regular expression, so special characters in it
  // would need escaping.
  int value(const std::string& label) const {
    std::smatch m;
    if (std::regex_search(info, m, std::regex(label + ":\\s*(-?\\d+)"))) return std::stoi(m[1]);
    return -99999;
  }
  bool has(const std::string& text) const {
    return props.find(text) != std::string::npos || info.find(text) != std::string::npos;
  }
};

// Starts two programs one after the other, so the properties and the geometry may come from
// slightly different moments. Call it again inside waitUntil to see a change; an XInfo that is
// kept does not update.
XInfo describe(xcb_window_t w) {
  const std::string id = std::to_string(w);
  const std::map<std::string, std::string> env{{"DISPLAY", std::getenv("DISPLAY")}};
  return {runAndRead({"xprop", "-id", id}, env), runAndRead({"xwininfo", "-id", id}, env)};
}

// Compares channel by channel with a tolerance of 3, enough for rounding on the way through the
// renderer. For instance 0xFF8000 and 0xFF7D00 are near (0x80 - 0x7D = 3), while 0xFF7C00 is not.
bool near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
  return true;
}

// Expects channels in 0..1; a larger value would spill into the neighbouring one. The left
// screen's {1, 0.5, 0} gives 255, 128 (127.5 rounded up) and 0, so 0xFF8000, and the right one's
// {0, 0.6, 1} gives 0x0099FF. Alpha is dropped.
uint32_t rgb(Color c) {
  return uint32_t(std::lround(c.r * 255)) << 16 | uint32_t(std::lround(c.g * 255)) << 8 |
         uint32_t(std::lround(c.b * 255));
}

class DesktopSmoke : public ::testing::Test {
 protected:
  // The check for Xvfb comes before world(), which would otherwise try to start it. A failed
  // ASSERT here skips the test body but not TearDown, which copes because resetting an empty
  // pointer does nothing.
  void SetUp() override {
    if (!haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    World& w = world();
    ASSERT_TRUE(w.error.empty()) << w.error;
    defaults = w.defaults.get();
    // The store is shared by all tests, and some of them change the mode or answer the login
    // question. Both keys are reset before the Application is built, so it starts from the same
    // settings whatever ran earlier.
    defaults->setString("mode", "aurora");
    defaults->remove("askedLoginItem");
    QtDesktop::Options options;
    // Frames at normal priority: other tests keep the cores busy.
    options.environment = Environment(Environment::Variables{
        {"XDG_SESSION_ID", "c1"}, {"PELLORY_GARDEN_RENDER_PRIORITY", "normal"}});
    options.systemBus = w.systemBus;
    options.sessionBus = w.sessionBus;
    auto backend = std::make_unique<X11Desktop>();
    x11 = backend.get();
    desktop = std::make_unique<QtDesktop>(*w.loop, std::move(backend), options);
    ApplicationOptions appOptions;
    // Points the login entry into this test's temporary folder, so saying yes to the login
    // question leaves the user's real autostart folder alone.
    appOptions.loginEntry = state.path() / "autostart" / "pellory-garden.desktop";
    // SetUp can call this virtual method and get the derived fixture's answer; a call from the
    // constructor would get the base's. The factory ignores the mode, so a screen keeps its colour
    // when the mode changes.
    if (useTestScenes())
      appOptions.sceneFactory = [](Mode, Display& d, std::function<bool()>) {
        return std::make_unique<SolidScene>(d, colorFor(d));
      };
    // Only constructs the application. didFinishLaunching() is left to the tests that want what it
    // starts, such as the login question.
    application = std::make_unique<Application>(*desktop, *w.parts, appOptions);
    probe = std::make_unique<XProbe>(w.x->display());
  }

  void TearDown() override {
    // The application was built on a reference to the desktop, so it has to go first.
    application.reset();
    desktop.reset();
  }

  // The real scenes instead of one colour per screen.
  virtual bool useTestScenes() const { return true; }

  Controller& controller() { return application->controller(); }
  // What Qt and the controller see, for failure messages.
  std::string screensNow() {
    std::string out = "Qt:";
    for (QScreen* s : QGuiApplication::screens()) {
      const QRect g = s->geometry();
      out += " " + s->name().toStdString() + " " + std::to_string(g.x()) + "," +
             std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
             std::to_string(g.height());
    }
    out += "; displays:";
    for (size_t i = 0; i < count(); ++i)
      out += " " + display(i).screen().name + " " + std::to_string(int(display(i).bounds().width)) +
             "x" + std::to_string(int(display(i).bounds().height));
    return out;
  }
  DesktopWindow& window(size_t i) {
    // Indexes follow the controller's current list and shift when a screen goes, so look a window
    // up again after such a change. An index past the end, or a window of another type, throws and
    // fails the test instead of giving a bad reference.
    return dynamic_cast<DesktopWindow&>(*controller().displays().at(i).window);
  }
  Display& display(size_t i) { return *controller().displays().at(i).display; }
  size_t count() { return controller().displays().size(); }

  // Every window shown and drawn at least once.
  bool allDrawn() {
    for (size_t i = 0; i < count(); ++i)
      if (!window(i).isVisible() || window(i).framesDrawn() == 0) return false;
    // Without this, an empty list would count as drawn while the screens are being rebuilt.
    return count() > 0;
  }
  bool allPaused(bool paused) {
    // An empty list passes for either value, so the tests first wait for allDrawn(), which needs
    // at least one display.
    for (size_t i = 0; i < count(); ++i)
      if (display(i).paused() != paused) return false;
    return true;
  }

  // The call blocks until the mock has answered, but the program hears of the change by a signal
  // later, so callers must wait for the effect. A failed ASSERT in here returns only from this
  // helper; the test goes on with the failure recorded.
  void mock(const QString& service, const QString& path, const QString& method,
            const QVariantList& args, bool system = true) {
    World& w = world();
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, kMock, method);
    m.setArguments(args);
    QDBusMessage reply = (system ? w.systemBus : w.sessionBus).call(m);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  void setOnBattery(bool v) {
    // UpdateProperties sets the value and also emits PropertiesChanged, the signal a real service
    // would send.
    mock(QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower"),
         QStringLiteral("UpdateProperties"),
         {QStringLiteral("org.freedesktop.UPower"), QVariantMap{{QStringLiteral("OnBattery"), v}}});
  }
  void prepareForSleep(bool v) {
    // Sleep is announced by a signal and not a property, so it is emitted directly; "b" is its
    // D-Bus signature, one boolean.
    mock(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
         QStringLiteral("EmitSignal"),
         {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
          QStringLiteral("b"), QVariantList{v}});
  }
  void sessionActive(bool v) {
    mock(QStringLiteral("org.freedesktop.login1"),
         QStringLiteral("/org/freedesktop/login1/session/c1"), QStringLiteral("UpdateProperties"),
         {QStringLiteral("org.freedesktop.login1.Session"),
          QVariantMap{{QStringLiteral("Active"), v}}});
  }

  TempDir state;
  Defaults* defaults = nullptr;
  std::unique_ptr<QtDesktop> desktop;
  X11Desktop* x11 = nullptr;  // the desktop's
  std::unique_ptr<Application> application;
  std::unique_ptr<XProbe> probe;
};

TEST_F(DesktopSmoke, OneDesktopWindowPerScreen) {
  ASSERT_EQ(count(), 2u);
  ASSERT_TRUE(waitUntil([&] { return allDrawn(); }));
  const XSession::Monitor monitors[] = {kLeft, kRight};
  for (size_t i = 0; i < 2; ++i) {
    const XSession::Monitor& m = monitors[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(display(i).screen().name, m.name);  // the primary first
    EXPECT_EQ(display(i).bounds().width, m.width);
    EXPECT_EQ(display(i).bounds().height, m.height);
    EXPECT_GE(display(i).menuBarHeight(), 22);
    ASSERT_TRUE(window(i).hasSurface());

    // Unmanaged, so no frame of the window manager's takes the desktop's clicks.
    const XInfo x = describe(window(i).xid());
    EXPECT_TRUE(x.has("Override Redirect State: yes")) << x.info;
    // Equal ids mean the window sits directly under the root, without a frame.
    EXPECT_EQ(probe->topLevelOf(window(i).xid()), window(i).xid());
    EXPECT_TRUE(x.has("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DESKTOP")) << x.props;
    EXPECT_TRUE(x.has("Client accepts input or input focus: False")) << x.props;
    EXPECT_TRUE(x.has("Map State: IsViewable")) << x.info;
    EXPECT_EQ(x.value("Absolute upper-left X"), m.x) << x.info;
    EXPECT_EQ(x.value("Absolute upper-left Y"), m.y) << x.info;
    EXPECT_EQ(x.value("Width"), m.width) << x.info;
    EXPECT_EQ(x.value("Height"), m.height) << x.info;

    // What the screen shows there is this display's scene, drawn through EGL.
    const uint32_t want = rgb(colorFor(display(i)));
    // Samples the middle of the monitor, for RIGHT at (1600 + 512, 384). It polls because a frame
    // counted by the window may reach the screen a little later.
    EXPECT_TRUE(waitUntil([&] {
      return near(probe->pixel(m.x + m.width / 2, m.y + m.height / 2), want);
    })) << std::hex
        << probe->pixel(m.x + m.width / 2, m.y + m.height / 2) << " wanted " << want;

    // Clicks go through: under the pointer is not our window.
    probe->warpPointer(m.x + m.width / 2, m.y + m.height / 2);
    EXPECT_TRUE(waitUntil([&] { return probe->windowUnderPointer() != window(i).xid(); }, 2));
    EXPECT_NE(probe->windowUnderPointer(), 0u);
  }
  EXPECT_EQ(probe->atomsOnRoot("_NET_ACTIVE_WINDOW").find(std::to_string(window(0).xid())),
            std::string::npos);
}

TEST_F(DesktopSmoke, HiddenOnBatteryShownOnAC) {
  ASSERT_TRUE(waitUntil([&] { return allDrawn(); }));
  setOnBattery(true);
  // Asks both Qt and the X server, since a window can be hidden for one while the other has not
  // caught up.
  ASSERT_TRUE(waitUntil([&] {
    return !window(0).isVisible() && !window(1).isVisible() &&
           describe(window(0).xid()).has("IsUnMapped") &&
           describe(window(1).xid()).has("IsUnMapped");
  }));
  EXPECT_FALSE(controller().onAC());
  setOnBattery(false);
  // Only a frame beyond this count shows that the window draws again and has not merely been
  // mapped with its old picture.
  const uint64_t before = window(0).framesDrawn();
  ASSERT_TRUE(waitUntil([&] {
    return window(0).isVisible() && window(1).isVisible() &&
           describe(window(0).xid()).has("IsViewable") &&
           describe(window(1).xid()).has("IsViewable") && window(0).framesDrawn() > before;
  }));
  EXPECT_TRUE(controller().onAC());
}

TEST_F(DesktopSmoke, FullscreenWindowPausesOnlyItsScreen) {
  ASSERT_TRUE(waitUntil([&] { return allDrawn() && allPaused(false); }));
  const xcb_window_t cover = probe->openWindow(kRight, /*fullscreen=*/true);
  EXPECT_TRUE(waitUntil([&] { return display(1).paused() && window(1).isOccluded(); }))
      << describe(cover).info;
  EXPECT_FALSE(display(0).paused());
  EXPECT_FALSE(window(0).isOccluded());
  probe->closeWindow(cover);
  EXPECT_TRUE(waitUntil([&] { return !display(1).paused() && !window(1).isOccluded(); }));
  EXPECT_FALSE(display(0).paused());
}

TEST_F(DesktopSmoke, UnmanagedWindowOverAScreenIsSeenByX) {
  ASSERT_TRUE(waitUntil([&] { return allDrawn() && allPaused(false); }));
  const xcb_window_t cover = probe->openWindow(kLeft, false, /*overrideRedirect=*/true);
  EXPECT_TRUE(waitUntil([&] { return display(0).paused() && window(0).isOccluded(); }));
  EXPECT_FALSE(display(1).paused());
  probe->closeWindow(cover);
  EXPECT_TRUE(waitUntil([&] { return !display(0).paused(); }));
}

TEST_F(DesktopSmoke, WindowsSideBySideCoverTheirScreen) {
  ASSERT_TRUE(waitUntil([&] { return allDrawn() && allPaused(false); }));
  // The halves meet at x = 800 and together fill LEFT's 1600 by 900, so neither covers the screen
  // alone and only their union does.
  const XSession::Monitor leftHalf{"", 0, 0, 800, 900};
  const XSession::Monitor rightHalf{"", 800, 0, 800, 900};
  const xcb_window_t a = probe->openWindow(leftHalf, false);
  // One half alone leaves the screen visible.
  ASSERT_TRUE(waitUntil([&] { return describe(a).has("IsViewable"); }));
  // This wait is meant to run out: half a second without a pause. It counts only because the
  // window is known to be viewable by now; before that, nothing would be covered anyway.
  EXPECT_FALSE(waitUntil([&] { return display(0).paused(); }, 0.5));
  const xcb_window_t b = probe->openWindow(rightHalf, false);
  EXPECT_TRUE(waitUntil([&] { return display(0).paused(); }))
      << describe(a).info << describe(b).info;
  EXPECT_FALSE(display(1).paused());
  probe->closeWindow(a);
  EXPECT_TRUE(waitUntil([&] { return !display(0).paused(); }));
  probe->closeWindow(b);
}

TEST_F(DesktopSmoke, SleepAndSessionPauseEveryScreen) {
  ASSERT_TRUE(waitUntil([&] { return allDrawn() && allPaused(false); }));
  prepareForSleep(true);
  ASSERT_TRUE(waitUntil([&] { return allPaused(true); }));
  EXPECT_TRUE(window(0).isVisible() && window(1).isVisible());  // asleep, not hidden
  // Each cause is lifted, and the lift awaited, before the next one starts. Otherwise the pause
  // from sleep could be taken for one from the inactive session.
  prepareForSleep(false);
  ASSERT_TRUE(waitUntil([&] { return allPaused(false); }));

  sessionActive(false);
  ASSERT_TRUE(waitUntil([&] { return allPaused(true); }));
  sessionActive(true);
  ASSERT_TRUE(waitUntil([&] { return allPaused(false); }));
}

TEST_F(DesktopSmoke, FollowsScreensComingAndGoing) {
  ASSERT_TRUE(waitUntil([&] { return allDrawn(); }));
  World& w = world();
  ASSERT_TRUE(w.x->deleteMonitor(kRight.name));
  ASSERT_TRUE(waitUntil([&] { return count() == 1 && allDrawn(); })) << screensNow();
  EXPECT_EQ(display(0).screen().name, kLeft.name);

  // It comes back taller: a new window of the new size.
  const XSession::Monitor taller{kRight.name, 1600, 0, 1024, 900};
  ASSERT_TRUE(w.x->setMonitor(taller));
  ASSERT_TRUE(waitUntil([&] { return count() == 2 && allDrawn(); })) << screensNow();
  EXPECT_EQ(display(1).bounds().height, 900);
  const XInfo x = describe(window(1).xid());
  EXPECT_EQ(x.value("Height"), 900) << x.info;

  // Puts RIGHT back to its usual 768 for the tests that follow. Waiting for one display in between
  // makes sure the program has seen the monitor leave before it returns.
  ASSERT_TRUE(w.x->deleteMonitor(kRight.name));
  ASSERT_TRUE(waitUntil([&] { return count() == 1; })) << screensNow();
  ASSERT_TRUE(w.x->setMonitor(kRight));
  // The count is tested first, because display(1) throws while there is only one.
  ASSERT_TRUE(waitUntil([&] { return count() == 2 && display(1).bounds().height == 768; }))
      << screensNow();
}

TEST_F(DesktopSmoke, SurvivesTheWindowManagerLeavingAndComingBack) {
  ASSERT_TRUE(waitUntil([&] { return allDrawn(); }));
  World& w = world();
  // Unchanged ids at the end prove that the windows were kept, not closed and made anew.
  const xcb_window_t before[] = {window(0).xid(), window(1).xid()};
  w.x->stopWindowManager();
  // No window manager: the same windows at the bottom, still drawn.
  ASSERT_TRUE(waitUntil([&] { return allDrawn(); }));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(window(i).xid(), before[i]);
    const XInfo x = describe(window(i).xid());
    EXPECT_TRUE(x.has("Override Redirect State: yes")) << x.info;
    EXPECT_TRUE(x.has("IsViewable")) << x.info;
    EXPECT_EQ(probe->topLevelOf(window(i).xid()), window(i).xid());  // no frame now
    // Both points lie well inside their monitor: (800, 400) on LEFT, and (2000, 400) on RIGHT,
    // which spans x from 1600 to 2624.
    probe->warpPointer(i == 0 ? 800 : 2000, 400);
    EXPECT_TRUE(waitUntil([&] { return probe->windowUnderPointer() != window(i).xid(); }, 2));
  }
  ASSERT_TRUE(w.x->startWindowManager());
  ASSERT_TRUE(waitUntil([&] { return allDrawn(); }));
  // The new window manager leaves them alone: no frame, the pointer still through.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(window(i).xid(), before[i]);
    EXPECT_EQ(probe->topLevelOf(window(i).xid()), window(i).xid());
    probe->warpPointer(i == 0 ? 800 : 2000, 400);
    EXPECT_TRUE(waitUntil([&] { return probe->windowUnderPointer() != window(i).xid(); }, 2));
  }
}

TEST_F(DesktopSmoke, TrayMenuChoosesTheMode) {
  ASSERT_TRUE(waitUntil([&] { return allDrawn(); }));
  EXPECT_EQ(desktop->tray().symbol(), "sparkles.rectangle.stack");
  const MenuItem* stars = controller().menu().findByPayload("stars");
  ASSERT_NE(stars, nullptr);
  QAction* action = desktop->tray().action(stars->id);
  ASSERT_NE(action, nullptr);
  // trigger() runs the connected slots before it returns, so the checks below need no waiting.
  // They use the same QAction again, and so rely on the tray keeping it when the mode changes.
  action->trigger();
  EXPECT_EQ(controller().mode(), Mode::stars);
  EXPECT_EQ(defaults->string("mode").value_or(""), "stars");
  EXPECT_EQ(desktop->tray().symbol(), "moon.stars.fill");
  EXPECT_TRUE(action->isChecked());
  EXPECT_FALSE(
      desktop->tray().action(controller().menu().findByPayload("aurora")->id)->isChecked());
}

// Compares the whole text, so a mnemonic "&" in a button's text would have to be in the title too.
// Gives null when nothing matches.
QAbstractButton* buttonTitled(QMessageBox* box, const QString& title) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == title) return b;
  return nullptr;
}

TEST_F(DesktopSmoke, LoginQuestionDoesNotBlock) {
  application->didFinishLaunching();
  ASSERT_TRUE(waitUntil([&] { return desktop->prompts().size() == 1; }));
  QMessageBox* box = desktop->prompts().front();
  EXPECT_FALSE(box->isModal());
  // The wallpaper keeps drawing while the question is open.
  const uint64_t frames = window(0).framesDrawn();
  // The solid scene does not change by itself, so the test changes a colour to give the window a
  // reason to draw. A question that blocked the loop would hold that frame back.
  display(0).content()->setBackgroundColor({0.2, 0.2, 0.2, 1});
  EXPECT_TRUE(waitUntil([&] { return window(0).framesDrawn() > frames; }));
  ASSERT_EQ(box->buttons().size(), 2);
  QAbstractButton* yes = buttonTitled(box, QStringLiteral("Open at Login"));
  ASSERT_NE(yes, nullptr);
  yes->click();
  EXPECT_TRUE(waitUntil([&] { return application->loginItem().isOn(); }));
  EXPECT_TRUE(desktop->prompts().empty() || !desktop->prompts().front()->isVisible());
}

TEST_F(DesktopSmoke, LoginQuestionIsAskedPlainlyAndStaysOnTop) {
  application->didFinishLaunching();
  ASSERT_TRUE(waitUntil([&] { return desktop->prompts().size() == 1; }));
  QMessageBox* box = desktop->prompts().front();
  EXPECT_EQ(box->text().toStdString(), "Open Pellory Garden automatically when you log in?");
  EXPECT_NE(box->informativeText().indexOf(QStringLiteral("only grow while the app is open")), -1)
      << box->informativeText().toStdString();
  EXPECT_EQ(box->defaultButton(), buttonTitled(box, QStringLiteral("Not Now")));
  EXPECT_EQ(box->escapeButton(), buttonTitled(box, QStringLiteral("Not Now")));
  // Visibility is tested first because winId() creates the native window if there is none yet;
  // this way the id belongs to a window already shown.
  ASSERT_TRUE(waitUntil([&] { return box->isVisible() && box->winId() != 0; }));
  const xcb_window_t prompt = xcb_window_t(box->winId());
  EXPECT_TRUE(waitUntil([&] { return describe(prompt).has("_NET_WM_STATE_ABOVE"); }))
      << describe(prompt).props;

  // A normal window opened afterwards, over the same place, stays below it.
  const xcb_window_t other = probe->openWindow({"", 0, 0, 1600, 900}, false);
  ASSERT_TRUE(waitUntil([&] { return describe(other).has("IsViewable"); }));
  // The property lists managed windows from bottom to top, so a higher index means nearer the
  // user. xprop prints the ids in hexadecimal: for "0x1400003, 0x1600007" the second has index 1.
  // A window not in the list gives -1.
  auto stackIndex = [&](xcb_window_t w) {
    const std::string s = probe->atomsOnRoot("_NET_CLIENT_LIST_STACKING");
    std::smatch m;
    std::regex hex("0x[0-9a-f]+");
    int i = 0;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), hex); it != std::sregex_iterator();
         ++it, ++i)
      if (std::stoul(it->str(), nullptr, 16) == w) return i;
    return -1;
  };
  EXPECT_TRUE(waitUntil([&] {
    // Both must be found, since with the other window missing, b = -1 would make a > b true on its
    // own.
    const int a = stackIndex(prompt), b = stackIndex(other);
    return a >= 0 && b >= 0 && a > b;
  })) << probe->atomsOnRoot("_NET_CLIENT_LIST_STACKING");
  probe->closeWindow(other);
  box->done(0);
}

// Return, Escape and closing the window all answer "Not Now", through the X server
// as a user's keys would come.
TEST_F(DesktopSmoke, LoginQuestionDefaultsToNotNow) {
  if (!haveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const std::map<std::string, std::string> env{{"DISPLAY", std::getenv("DISPLAY")}};
  const std::vector<std::vector<std::string>> ways = {
      {"key", "Return"}, {"key", "Escape"}, {"close"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.back());
    // Clears the stored answer and the login entry, so each round starts as if the question had
    // not been asked and login start were off.
    defaults->remove("askedLoginItem");
    std::filesystem::remove(application->loginItem().entry());
    // Counted relative to what is there, because boxes from earlier rounds may still be in the
    // list.
    const size_t before = desktop->prompts().size();
    application->loginItem().askOnce(*desktop, *defaults, [] {});
    ASSERT_TRUE(waitUntil([&] { return desktop->prompts().size() == before + 1; }));
    QMessageBox* box = desktop->prompts().back();
    // xdotool's keys go to whichever window has the focus, so a key sent before the box is active
    // would be lost.
    ASSERT_TRUE(waitUntil([&] { return box->isVisible() && box->isActiveWindow(); }))
        << "the question never got the keyboard";
    if (way.front() == "key")
      runAndRead({"xdotool", "key", "--clearmodifiers", way.back()}, env);
    else
      probe->requestClose(xcb_window_t(box->winId()));
    // Declining is stored as an answer too: the key becomes true although the login item stays
    // off.
    EXPECT_TRUE(waitUntil([&] { return defaults->boolean("askedLoginItem").value_or(false); }));
    EXPECT_FALSE(application->loginItem().isOn());
    EXPECT_FALSE(application->loginItem().prompting());
    if (way.front() == "close") {
      // Gone for good: the box was destroyed, not merely hidden.
      EXPECT_TRUE(waitUntil([&] { return desktop->prompts().size() == before; }));
    }
  }
}

// Leaves the scene factory unset, so the application makes its own scenes.
class DesktopSmokeRealScene : public DesktopSmoke {
 protected:
  bool useTestScenes() const override { return false; }
};

TEST_F(DesktopSmokeRealScene, AuroraDrawsOnBothScreens) {
  ASSERT_TRUE(waitUntil([&] { return allDrawn(); }));
  ASSERT_EQ(controller().mode(), Mode::aurora);
  // The content's own dark blue shows until a scene has drawn; the aurora's sky
  // differs from it and from the black window background.
  const uint32_t background = rgb({0.01, 0.015, 0.04, 1});
  const XSession::Monitor monitors[] = {kLeft, kRight};
  for (const XSession::Monitor& m : monitors) {
    SCOPED_TRACE(m.name);
    EXPECT_TRUE(waitUntil(
        [&] {
          // Looks a third of the way down, at y = 300 on LEFT and 256 on RIGHT. The background is
          // 0x03040A, and black differs from it by more than 3 in green and blue, so near() alone
          // would accept black as a drawn scene; p != 0 rules that out, along with a failed read.
          const uint32_t p = probe->pixel(m.x + m.width / 2, m.y + m.height / 3);
          return p != 0 && !near(p, background);
        },
        20));
  }
  // It moves: frames keep coming while nothing covers the screens.
  const uint64_t frames = window(0).framesDrawn();
  EXPECT_TRUE(waitUntil([&] { return window(0).framesDrawn() >= frames + 3; }, 20));
}

}  // namespace
}  // namespace pg::testing
