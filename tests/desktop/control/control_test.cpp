#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QXmlStreamReader>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "desktop/harness/session_harness.h"
#include "desktop/harness/x_desktop_session.h"
#include "testing/temp_dir.h"

namespace pg::testing {

// Keeps every StateChanged the program sends.
class SignalRecorder : public QObject {
  Q_OBJECT

 public:
  // Each entry is the JSON text of one signal, in order of arrival.
  QStringList states;

 public Q_SLOTS:
  void stateChanged(const QString& state) { states.push_back(state); }
};

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The same string is used as the bus name and as the interface name.
const QString kId = QStringLiteral("com.orravane.PelloryGarden");
const QString kPath = QStringLiteral("/com/orravane/PelloryGarden");
// The size of the virtual screen; the coordinates used by the tests have to lie inside it.
constexpr int kWidth = 800, kHeight = 500;

// Three ripe shiitake on the second log.
const char* const kRipeGarden =
    R"({"slots":[-1,0,0,0,-1],"moisture":0.4,"shrooms":[)"
    R"({"slot":1,"kind":0,"u":0.2,"v":0.1,"age":1,"size":0.05,"seed":0.1,"pace":1},)"
    R"({"slot":1,"kind":0,"u":0.5,"v":0.1,"age":1,"size":0.05,"seed":0.2,"pace":1},)"
    R"({"slot":2,"kind":0,"u":0.4,"v":0.2,"age":1,"size":0.05,"seed":0.3,"pace":1}]})";

// An X server with a window manager and no tray of any kind, a session bus with a
// notification service and nothing else: a desktop like stock GNOME without its
// tray extension.
struct World {
  std::unique_ptr<XDesktopSession> desktop;
  XSession* x = nullptr;
  std::unique_ptr<DBusMock> notifications;
  TempDir dir;
  fs::path notifyLog;
  QDBusConnection bus{QString()};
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
    static char name[] = "test_desktop_control";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    w->desktop =
        std::make_unique<XDesktopSession>(XDesktopSession::Options{.width = kWidth,
                                                                   .height = kHeight,
                                                                   .monitors = {},
                                                                   .windowManager = "openbox",
                                                                   .systemBus = true,
                                                                   .inProcess = "",
                                                                   .extraEnvironment = {}});
    if (!w->desktop->ok()) return fail(w->desktop->error());
    w->x = &w->desktop->x();
    w->notifyLog = w->dir / "notifications.log";
    w->notifications = std::make_unique<DBusMock>(
        w->desktop->sessionBus(), "org.freedesktop.Notifications",
        std::vector<std::string>{"--template", "notification_daemon", "-l", w->notifyLog.string()},
        false);
    if (!w->notifications->ok()) return fail("python3-dbusmock did not start its mock");
    w->bus = w->desktop->sessionBus().connect("control-test");
    return w;
  }();
  return *w;
}

// The window owning the system tray selection of screen 0, 0 for none.
xcb_window_t trayOwner(const std::string& display) {
  // A missing reply at either step counts as no owner. The 0 passed to xcb_intern_atom means that
  // the atom is created if nobody has used it yet, so a screen that never had a tray still gives a
  // valid atom to ask about.
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const char* name = "_NET_SYSTEM_TRAY_S0";
  auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  auto* o =
      a ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr) : nullptr;
  const xcb_window_t owner = o ? o->owner : 0;
  std::free(a);
  std::free(o);
  xcb_disconnect(c);
  return owner;
}

// The root's pixel, 0xRRGGBB.
uint32_t pixel(const std::string& display, int x, int y) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // A single pixel is fetched, with all bits of the plane mask set so that no colour bits are left
  // out.
  auto* r = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u),
      nullptr);
  uint32_t v = 0;
  // A failed or short reply leaves v at 0, which reads as black.
  if (r && xcb_get_image_data_length(r) >= 4) {
    const uint8_t* d = xcb_get_image_data(r);
    // The bytes come as blue, green, red: 0x30, 0x20, 0x10 become 0x102030.
    v = uint32_t(d[2]) << 16 | uint32_t(d[1]) << 8 | d[0];
  }
  std::free(r);
  xcb_disconnect(c);
  return v;
}

// A pixmap-valued root property (_XROOTPMAP_ID, ...), 0 when unset.
uint32_t rootPixmap(const std::string& display, const char* name) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  auto* r = a ? xcb_get_property_reply(
                    c, xcb_get_property(c, 0, root, a->atom, XCB_ATOM_PIXMAP, 0, 1), nullptr)
              : nullptr;
  uint32_t id = 0;
  if (r && xcb_get_property_value_length(r) >= 4) memcpy(&id, xcb_get_property_value(r), 4);
  std::free(a);
  std::free(r);
  xcb_disconnect(c);
  return id;
}

// What a desktop or a tool like it does: a picture of one colour as the root's
// background, named by _XROOTPMAP_ID, alive while this connection is.
class UsersRootPicture {
 public:
  UsersRootPicture(const std::string& display, uint32_t rgb)
      : c_(xcb_connect(display.c_str(), nullptr)) {
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    pixmap_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, s->root_depth, pixmap_, s->root, s->width_in_pixels, s->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap_, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t all{0, 0, s->width_in_pixels, s->height_in_pixels};
    xcb_poly_fill_rectangle(c_, pixmap_, gc, 1, &all);
    xcb_change_window_attributes(c_, s->root, XCB_CW_BACK_PIXMAP, &pixmap_);
    xcb_clear_area(c_, 0, s->root, 0, 0, 0, 0);
    const char* name = "_XROOTPMAP_ID";
    auto* a =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, s->root, a->atom, XCB_ATOM_PIXMAP, 32, 1,
                        &pixmap_);
    std::free(a);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // round trip
  }
  ~UsersRootPicture() { xcb_disconnect(c_); }
  uint32_t pixmap() const { return pixmap_; }

 private:
  xcb_connection_t* c_;
  xcb_pixmap_t pixmap_ = 0;
};

void warpPointer(const std::string& display, int x, int y) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // With no source window the move is unconditional, and x and y count from the root's top left
  // corner.
  xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, int16_t(x), int16_t(y));
  xcb_flush(c);
  // The server handles one connection's requests in order, so an answer to this one shows that the
  // pointer has already moved.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip
  xcb_disconnect(c);
}

// A file that is missing or cannot be opened gives an empty string, not an error.
std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Methods and signals with their arguments, "method Activate(in s action, in s argument)".
std::set<std::string> members(const QString& xml) {
  // A set, so that the order of members in the two descriptions does not matter when they are
  // compared.
  std::set<std::string> out;
  QXmlStreamReader r(xml);
  bool inside = false;
  std::string current;
  // The reader also counts as at its end after a parse error, so broken XML ends the loop with
  // what was found so far.
  while (!r.atEnd()) {
    r.readNext();
    const auto name = r.name();
    // An object also exports standard interfaces such as Introspectable; their members are passed
    // over.
    if (r.isStartElement() && name == QLatin1String("interface"))
      inside = r.attributes().value("name") == kId;
    if (!inside) continue;
    if (r.isStartElement() && (name == QLatin1String("method") || name == QLatin1String("signal")))
      current = name.toString().toStdString() + " " +
                r.attributes().value("name").toString().toStdString() + "(";
    if (r.isStartElement() && name == QLatin1String("arg")) {
      const bool signal = current.rfind("signal", 0) == 0;
      QString dir = r.attributes().value("direction").toString();
      // D-Bus lets the direction be left out, meaning in for a method and out for a signal.
      // Filling it in makes the short and the long form compare equal.
      if (dir.isEmpty()) dir = signal ? QStringLiteral("out") : QStringLiteral("in");
      // Only the first argument directly follows the bracket: "method Activate(" grows to "method
      // Activate(in s action" and then takes ", in s argument".
      if (current.back() != '(') current += ", ";
      current += dir.toStdString() + " " + r.attributes().value("type").toString().toStdString();
      // Return values of methods go in by type alone, so a difference in their names is not
      // reported.
      if (dir == QLatin1String("in") || signal)
        current += " " + r.attributes().value("name").toString().toStdString();
    }
    if (r.isEndElement() && (name == QLatin1String("method") || name == QLatin1String("signal")))
      out.insert(current + ")");
    if (r.isEndElement() && name == QLatin1String("interface")) inside = false;
  }
  return out;
}

class Control : public ::testing::Test {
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
    // Stopping comes before reading, so that whatever is reported during shutdown is in the log
    // too. There is no program if the test was skipped or failed before launching.
    if (program) {
      program->stop();
      program.reset();
    }
    const std::string text = readFile(log);
    EXPECT_EQ(text.find("ERROR: AddressSanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error:"), std::string::npos) << text;
  }

  fs::path settingsFile() { return home / "config" / "pellory-garden" / "defaults.json"; }
  // With exceptions off, a missing or unreadable file gives a discarded value, which then fails
  // the comparison instead of ending the test by a throw.
  json settings() { return json::parse(readFile(settingsFile()), nullptr, false); }
  // The games save their growth every few seconds whatever the commands do, and the
  // note that no tray showed up comes a few seconds after the start.
  static json withoutGrowth(json s) {
    // Erasing a key that is not there does nothing, so this also works before the first save.
    s.erase("garden3");
    s.erase("grove2");
    s.erase("toldNoTray");
    return s;
  }

  // Starts the program with these settings and waits for its name on the bus.
  void launch(json initial) {
    initial["askedLoginItem"] = true;  // no question in the way of the menu
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program starts and reads it.
    std::ofstream(settingsFile()) << initial.dump();
    program = std::make_unique<Child>(
        Child::Options{{PG_BINARY_DIR "/pellory-garden"}, env, false, false, log.string()});
    // Waiting also ends when the process dies, so a crash at startup shows at once and not after a
    // minute. The next assertion tells the two outcomes apart.
    ASSERT_TRUE(waitUntil([&] { return running() || !program->running(); }, 60)) << readFile(log);
    ASSERT_TRUE(running()) << readFile(log);
  }
  // Asks the bus whether the name is taken, which is not the same as the process being alive:
  // program->running() answers that.
  bool running() { return world().bus.interface()->isServiceRegistered(kId).value(); }

  // Runs the same binary once more with arguments and waits for it to end. The result holds its
  // exit status and both outputs.
  Finished cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv{PG_BINARY_DIR "/pellory-garden"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runToEnd(argv, env);
  }
  json status() {
    const Finished f = cli({"status", "--json"});
    EXPECT_EQ(f.status, 0) << f.err;
    return json::parse(f.out, nullptr, false);
  }

  TempDir home;
  fs::path log;
  std::map<std::string, std::string> env;
  std::unique_ptr<Child> program;
};

TEST_F(Control, NoTrayHostButEveryCommandWorks) {
  World& w = world();
  // Nothing here could show a tray icon.
  EXPECT_EQ(trayOwner(w.x->display()), 0u);
  EXPECT_FALSE(w.bus.interface()
                   ->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))
                   .value());

  launch({{"mode", "off"}, {"garden3", kRipeGarden}, {"gardenPoints", 20}});
  json s = status();
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["mode"], "off");
  EXPECT_EQ(s["power"], "ac");
  ASSERT_EQ(s["displays"].size(), 1u);
  EXPECT_EQ(s["displays"][0]["visible"], false);
  EXPECT_EQ(s["garden"]["ripe"], 3);

  // The aurora, on screen and in the settings.
  QElapsedTimer clock;
  clock.start();
  Finished f = cli({"mode", "aurora"});
  RecordProperty("modeAuroraMs", int(clock.elapsed()));
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_TRUE(f.err.empty()) << f.err;
  EXPECT_EQ(settings()["mode"], "aurora");
  s = status();
  EXPECT_EQ(s["mode"], "aurora");
  // Visible once its first frame is on the screen, and not before.
  EXPECT_TRUE(waitUntil(
      [&] {
        s = status();
        EXPECT_TRUE(s["displays"][0]["visible"] == false || s["displays"][0]["framesShown"] > 0)
            << s["displays"][0];
        return s["displays"][0]["visible"] == true;
      },
      60));

  // Harvesting is not on the aurora's menu: refused, nothing harvested.
  f = cli({"harvest"});
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err,
            "pellory-garden: refused: \"Harvest (3 · +3 pts)\" is hidden right now (it shows in "
            "mode mushroom)\n");
  EXPECT_EQ(status()["garden"]["harvested"], 0);

  ASSERT_EQ(cli({"mode", "mushroom"}).status, 0);
  f = cli({"harvest"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(settings()["gardenHarvested"], 3);
  EXPECT_EQ(settings()["gardenPoints"], 23);
  s = status();
  EXPECT_EQ(s["garden"]["ripe"], 0);
  EXPECT_EQ(s["garden"]["harvested"], 3);
  // Nothing ripe now: the item is disabled.
  f = cli({"harvest"});
  EXPECT_EQ(f.status, 1);
  EXPECT_NE(f.err.find("is disabled right now"), std::string::npos) << f.err;

  struct Step {
    std::vector<std::string> args;
    int status;
    const char* err;  // a part of stderr, "" for none at all
  };
  const Step steps[] = {
      {{"mist"}, 0, ""},
      {{"mist"}, 1, "\"Misted today (2× growth today)\" is disabled right now"},
      {{"buy", "0"}, 0, ""},
      {{"buy", "6"}, 1, "is disabled right now"},
      {{"buy", "9"}, 2, "no mushroom kind '9'; kinds: 0 (Shiitake)"},
      {{"dig"}, 1, "(it shows in mode bamboo)"},
      {{"bamboo", "0"}, 1, "is hidden right now"},
      {{"mode", "zoo"},
       1,
       "refused: mode 'zoo' is not offered; offered modes: lightning, stars, deepsea, aurora, "
       "mushroom, bamboo, off"},
      {{"mode", "meadow"},
       2,
       "unknown mode 'meadow'; valid modes: lightning, stars, deepsea, aurora, mushroom, bamboo, "
       "off"},
      {{"mode"}, 2, "usage: pellory-garden mode NAME"},
      {{"harvest", "now"}, 2, "harvest takes no argument"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"login"}, 0, ""},
      {{"mode", "bamboo"}, 0, ""},
      {{"fertilize"}, 0, ""},
      {{"fertilize"}, 1, "is disabled right now"},
      {{"bamboo", "0"}, 0, ""},
      {{"bamboo", "3"}, 1, "is disabled right now"},
      {{"budget", "40"}, 0, ""},
      {{"budget", "4"}, 2, "budget: '4' is not a whole per cent from 5 to "},
      {{"budget", "half"}, 2, "is not a whole per cent"},
      {{"budget", "40", "50"}, 2, "usage: pellory-garden budget [PERCENT|unlimited]"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args[0] + (step.args.size() > 1 ? " " + step.args[1] : ""));
    const json before = withoutGrowth(settings());
    f = cli(step.args);
    EXPECT_EQ(f.status, step.status) << f.err;
    if (*step.err == '\0') {
      EXPECT_TRUE(f.err.empty()) << f.err;
    } else {
      // Nothing changed; a refusal says why in one line.
      EXPECT_NE(f.err.find(step.err), std::string::npos) << f.err;
      if (f.status == 1) {
        EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
      }
      EXPECT_EQ(withoutGrowth(settings()), before);
    }
  }
  s = settings();
  EXPECT_EQ(s["mode"], "bamboo");
  EXPECT_EQ(s["gardenPoints"], 13);  // 23 less a shiitake log
  EXPECT_EQ(s["frameBudget"], 40);
  EXPECT_EQ(status()["frameBudget"], 40);
  f = cli({"budget"});
  EXPECT_EQ(f.out, "40\n") << f.status << f.err;
  // The word for no limit is stored as the number it always was.
  EXPECT_EQ(cli({"budget", "unlimited"}).status, 0);
  EXPECT_EQ(settings()["frameBudget"], 100);
  EXPECT_EQ(cli({"budget"}).out, "unlimited\n");
  ASSERT_EQ(cli({"budget", "40"}).status, 0);
  EXPECT_TRUE(status()["displays"][0].contains("frameRate"));
  EXPECT_TRUE(s.contains("gardenMistDay"));
  EXPECT_TRUE(s.contains("groveFertDay"));
  EXPECT_TRUE(fs::exists(home / "config" / "autostart" / "pellory-garden.desktop"));
  EXPECT_EQ(status()["openAtLogin"], true);

  // The menu as text and as JSON.
  f = cli({"menu"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.out.find("[x] Bamboo grove"), std::string::npos) << f.out;
  EXPECT_NE(f.out.find("pellory-garden mode aurora"), std::string::npos) << f.out;
  EXPECT_NE(f.out.find("[x] Open at Login"), std::string::npos) << f.out;
  EXPECT_EQ(f.out.find("Mist"), std::string::npos) << f.out;  // hidden in the grove
  f = cli({"menu", "--json"});
  const json menu = json::parse(f.out, nullptr, false);
  ASSERT_TRUE(menu.is_array()) << f.out;
  EXPECT_EQ(menu[0]["title"], "Thunderstorm");
  f = cli({"status"});
  EXPECT_NE(f.out.find("mode: bamboo (Bamboo grove)"), std::string::npos) << f.out;

  f = cli({"quit"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_TRUE(waitUntil([&] { return !program->running(); }, 30));
  EXPECT_FALSE(running());
  f = cli({"status"});
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err,
            "pellory-garden: Pellory Garden is not running (start it with 'pellory-garden')\n");

  // Without a tray it said how to reach the menu: in the log and as a notification.
  const std::string hint = "No system tray found. Start Pellory Garden again";
  EXPECT_NE(readFile(log).find(hint), std::string::npos) << readFile(log);
  const std::string notified = readFile(w.notifyLog);
  EXPECT_NE(notified.find("Notify"), std::string::npos) << notified;
  EXPECT_NE(notified.find(hint), std::string::npos) << notified;
  EXPECT_EQ(settings()["toldNoTray"], true);
}

// While saving fails the user hears of it without a tray too: a notification and
// the menu's version line, both taken back once saving works again. A folder in the
// settings file's place fails the rename whoever runs the program.
TEST_F(Control, WithoutATrayANoticeSaysWhileChangesAreNotSaved) {
  launch({{"mode", "off"}});
  World& w = world();
  const auto logHas = [&](const std::string& text) {
    return readFile(log).find(text) != std::string::npos;
  };
  ASSERT_TRUE(waitUntil([&] { return logHas("No system tray found"); }, 30)) << readFile(log);
  const std::string failing = "Changes are not being saved";
  EXPECT_EQ(cli({"menu"}).out.find(failing), std::string::npos);

  fs::remove(settingsFile());
  fs::create_directory(settingsFile());
  ASSERT_EQ(cli({"mode", "stars"}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return logHas("tray: " + failing); }, 30)) << readFile(log);
  EXPECT_TRUE(waitUntil([&] { return readFile(w.notifyLog).find(failing) != std::string::npos; }))
      << readFile(w.notifyLog);
  Finished f = cli({"menu"});
  EXPECT_NE(f.out.find("Version "), std::string::npos) << f.out;
  EXPECT_NE(f.out.find(failing), std::string::npos) << f.out;

  fs::remove(settingsFile());
  ASSERT_EQ(cli({"mode", "aurora"}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return logHas("changes are being saved again"); }, 30))
      << readFile(log);
  EXPECT_TRUE(waitUntil([&] {
    return readFile(w.notifyLog).find("CloseNotification") != std::string::npos;
  })) << readFile(w.notifyLog);
  f = cli({"menu"});
  EXPECT_EQ(f.out.find(failing), std::string::npos) << f.out;
  EXPECT_EQ(settings()["mode"], "aurora");
}

// Follows the program over D-Bus directly: the signal for a change, the errors for refused and
// malformed calls, and the exported interface against the XML file in the source tree.
TEST_F(Control, StateChangedSignalAndInterface) {
  launch({{"mode", "off"}});
  SignalRecorder recorder;
  World& w = world();
  ASSERT_TRUE(w.bus.connect(kId, kPath, kId, QStringLiteral("StateChanged"), &recorder,
                            SLOT(stateChanged(QString))));
  ASSERT_EQ(cli({"mode", "stars"}).status, 0);
  // Searches all recorded states and not just the last, since other signals may come before or
  // after the one looked for.
  ASSERT_TRUE(waitUntil([&] {
    for (const QString& s : recorder.states)
      if (json::parse(s.toStdString(), nullptr, false).value("mode", "") == "stars") return true;
    return false;
  }));
  // A refused call changes nothing and says so on the bus too.
  const size_t seen = size_t(recorder.states.size());
  QDBusMessage call = QDBusMessage::createMethodCall(kId, kPath, kId, QStringLiteral("Activate"));
  call.setArguments({QStringLiteral("harvest"), QString()});
  QDBusMessage reply = w.bus.call(call);
  // The mode is stars, so harvesting is a valid action that is not on offer at the moment.
  EXPECT_EQ(reply.errorName().toStdString(), "com.orravane.PelloryGarden.Error.Refused");
  EXPECT_NE(reply.errorMessage().toStdString().find("is hidden right now"), std::string::npos);
  // Harvest is still hidden, yet the error is now a different one: the argument is judged before
  // the state.
  call.setArguments({QStringLiteral("harvest"), QStringLiteral("many")});
  reply = w.bus.call(call);
  EXPECT_EQ(reply.errorName().toStdString(), "com.orravane.PelloryGarden.Error.InvalidArgument");
  call = QDBusMessage::createMethodCall(kId, kPath, kId, QStringLiteral("ChooseMode"));
  call.setArguments({42});  // the wrong type: D-Bus itself refuses
  EXPECT_EQ(w.bus.call(call).type(), QDBusMessage::ErrorMessage);
  // This passes only by waiting out the full half second without a new signal.
  EXPECT_FALSE(waitUntil([&] { return size_t(recorder.states.size()) > seen; }, 0.5));
  // The menu at the pointer, asked for by name.
  const Finished popup = cli({"popup"});
  EXPECT_EQ(popup.status, 0) << popup.err;

  // What the program exports is what the checked-in description says.
  QDBusMessage introspect = QDBusMessage::createMethodCall(
      kId, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
      QStringLiteral("Introspect"));
  reply = w.bus.call(introspect);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  QFile file(QString::fromStdString(sourcePath("src/desktop/com.orravane.PelloryGarden.xml")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto exported = members(reply.arguments().value(0).toString());
  const auto described = members(QString::fromUtf8(file.readAll()));
  // Two empty sets would be equal too, so the number makes sure that members were really found.
  EXPECT_EQ(exported.size(), 8u);
  EXPECT_EQ(exported, described);
  EXPECT_TRUE(described.count("method Activate(in s action, in s argument)"));
  EXPECT_TRUE(described.count("signal StateChanged(out s state)"));
  EXPECT_TRUE(described.count("method SetFrameBudget(in i percent)"));
  EXPECT_TRUE(described.count("method ChooseScreenMode(in s screen, in s mode)"));
}

// Two copies started at once with a runtime folder that cannot be used: one runs,
// the other finds it, every time. They run in a network namespace of their own, so
// the per-user socket they fall back to is theirs alone on a shared machine.
TEST_F(Control, TwoLaunchesWithoutAUsableRuntimeFolderLeaveOneCopy) {
  if (!haveProgram("unshare")) GTEST_SKIP() << "unshare is not installed (util-linux)";
  std::ofstream(settingsFile()) << R"({"mode": "off", "askedLoginItem": true})";
  std::map<std::string, std::string> broken = env;
  // Under a file, so that not even root (as Qt does for a missing one) can make it.
  std::ofstream(home / "file") << "";
  broken["XDG_RUNTIME_DIR"] = (home / "file" / "runtime").string();
  const std::string both =
      R"("$0" >>"$1" 2>&1 & a=$!; "$0" >>"$1" 2>&1 & b=$!; echo "$a $b"; wait -n; echo ended; wait)";
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Child pair(Child::Options{
        {"unshare", "-n", "bash", "-c", both, PG_BINARY_DIR "/pellory-garden", log.string()},
        broken,
        false,
        true,
        ""});
    if (round == 0 && !pair.running()) GTEST_SKIP() << "cannot make a network namespace";
    const auto pids = pair.readLine(30);
    ASSERT_TRUE(pids);
    pid_t a = 0, b = 0;
    ASSERT_EQ(std::sscanf(pids->c_str(), "%d %d", &a, &b), 2) << *pids;
    const auto ended = pair.readLine(90);
    ASSERT_EQ(ended, std::optional<std::string>("ended")) << "both copies run\n" << readFile(log);
    ASSERT_TRUE(waitUntil([&] { return running(); }, 60)) << readFile(log);
    const bool aRuns = ::kill(a, 0) == 0, bRuns = ::kill(b, 0) == 0;
    EXPECT_NE(aRuns, bRuns) << readFile(log);
    ::kill(aRuns ? a : b, SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !running(); }, 30));
    pair.stop();
  }
  EXPECT_NE(readFile(log).find("; using @pellory-garden-"), std::string::npos) << readFile(log);
}

TEST_F(Control, SecondLaunchOpensTheMenuAtThePointer) {
  launch({{"mode", "off"}});
  const std::string display = world().x->display();
  const int x = 300, y = 200;
  warpPointer(display, x, y);
  // Mode off: the bare root, nothing painted where the menu will be.
  const uint32_t before = pixel(display, x + 40, y + 12);
  const Finished second = runToEnd({PG_BINARY_DIR "/pellory-garden"}, env);
  EXPECT_EQ(second.status, 0) << second.err << second.out;
  // One line saying what happened, since nothing else shows on the terminal.
  EXPECT_EQ(second.out, "Pellory Garden is already running; its menu is open now.\n");
  // The menu's light background under and right of the pointer.
  auto light = [&](int px, int py) {
    const uint32_t p = pixel(display, px, py);
    return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
  };
  EXPECT_TRUE(waitUntil([&] { return light(x + 40, y + 12) && light(x + 120, y + 60); }, 20))
      << std::hex << before << " -> " << pixel(display, x + 40, y + 12);
  EXPECT_FALSE(light(x - 20, y - 20));  // it opens at the pointer, not somewhere else

  // A picture of the whole screen, to look at.
  const fs::path shot =
      fs::path(PG_BINARY_DIR) / "tests" / "desktop" / "control" / "second-launch-menu.png";
  const Finished import =
      runToEnd({"import", "-window", "root", shot.string()}, {{"DISPLAY", display}});
  EXPECT_EQ(import.status, 0) << import.err;
  EXPECT_GT(fs::file_size(shot), 1000u);
  // The one process still runs, and still answers.
  EXPECT_TRUE(program->running());
  EXPECT_EQ(cli({"status"}).status, 0);
}

// Bare window managers have no picture of their own: stopping leaves the last
// frame on the root (set as desktops do, for see-through terminals), and it stays
// after the program ends.
TEST_F(Control, StoppingLeavesTheLastFrameOnABareRoot) {
  const std::string display = world().x->display();
  ASSERT_EQ(rootPixmap(display, "_XROOTPMAP_ID"), 0u) << "the root starts bare";
  // The aurora's colours, not black, where the wallpaper was.
  auto lit = [&] {
    const uint32_t p = pixel(display, 640, 300);
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 30;
  };
  // Frames must come even on a machine busy with other tests.
  env["PELLORY_GARDEN_RENDER_PRIORITY"] = "normal";
  launch({{"mode", "aurora"}});
  // Past its fade in from black.
  ASSERT_TRUE(waitUntil(lit, 60)) << std::hex << pixel(display, 640, 300);
  ASSERT_EQ(cli({"mode", "off"}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return rootPixmap(display, "_XROOTPMAP_ID") != 0; }, 30))
      << readFile(log);
  const uint32_t still = rootPixmap(display, "_XROOTPMAP_ID");
  EXPECT_EQ(rootPixmap(display, "ESETROOT_PMAP_ID"), still);
  EXPECT_EQ(status()["displays"][0]["visible"], false) << "the wallpaper window is gone";
  EXPECT_TRUE(lit()) << std::hex << pixel(display, 640, 300);

  // Quitting replaces it with the newest frame, which outlives the program.
  ASSERT_EQ(cli({"mode", "aurora"}).status, 0);
  ASSERT_TRUE(waitUntil(
      [&] {
        const json d = status()["displays"][0];
        return d["visible"] == true && d["framesShown"] > 0;
      },
      60));
  ASSERT_TRUE(waitUntil(lit, 60)) << std::hex << pixel(display, 640, 300);
  ASSERT_EQ(cli({"quit"}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return !program->running(); }, 30));
  EXPECT_NE(rootPixmap(display, "_XROOTPMAP_ID"), 0u);
  EXPECT_NE(rootPixmap(display, "_XROOTPMAP_ID"), still) << "a newer still, the old one gone";
  EXPECT_TRUE(lit()) << std::hex << pixel(display, 640, 300);
  const fs::path shot =
      fs::path(PG_BINARY_DIR) / "tests" / "desktop" / "control" / "after-quit.png";
  EXPECT_EQ(runToEnd({"import", "-window", "root", shot.string()}, {{"DISPLAY", display}}).status,
            0);
}

TEST_F(Control, AUsersRootPictureIsNeverReplaced) {
  const std::string display = world().x->display();
  UsersRootPicture theirs(display, 0xC02828);
  env["PELLORY_GARDEN_RENDER_PRIORITY"] = "normal";
  launch({{"mode", "aurora"}});
  ASSERT_TRUE(waitUntil([&] { return status()["displays"][0]["framesShown"] > 0; }, 60));
  ASSERT_EQ(cli({"mode", "off"}).status, 0);
  ASSERT_EQ(cli({"quit"}).status, 0);
  ASSERT_TRUE(waitUntil([&] { return !program->running(); }, 30));
  EXPECT_EQ(rootPixmap(display, "_XROOTPMAP_ID"), theirs.pixmap());
  EXPECT_EQ(pixel(display, 640, 300), 0xC02828u);
  EXPECT_EQ(readFile(log).find("root picture: the last frame"), std::string::npos);
}

}  // namespace
}  // namespace pg::testing

#include "control_test.moc"
