#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <cstdlib>
#include <memory>

#include "app/menu_model.h"
#include "desktop/harness/session_harness.h"
#include "desktop/harness/x_desktop_session.h"
#include "desktop/icon_store.h"
#include "desktop/tray.h"

namespace pg::testing {
namespace {

const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

struct World {
  std::unique_ptr<XDesktopSession> desktop;
  std::unique_ptr<DBusMock> watcher;
  QDBusConnection bus{QString()};
  std::string error;
};

// Xvfb for Qt, and a session bus whose StatusNotifier watcher says a host (a panel
// showing such items) is there: made before the first tray icon, as Qt asks once.
World& world() {
  static World* w = [] {
    auto* w = new World;
    auto fail = [w](const std::string& why) {
      w->error = why;
      return w;
    };
    w->desktop = std::make_unique<XDesktopSession>(
        XDesktopSession::Options{.width = 1024,
                                 .height = 768,
                                 .monitors = {},
                                 .windowManager = "",
                                 .systemBus = false,
                                 .inProcess = "test_desktop_tray_sni",
                                 .extraEnvironment = {}});
    if (!w->desktop->ok()) return fail(w->desktop->error());
    // Qt looks for the watcher when the first tray icon is made, after this.
    w->watcher = std::make_unique<DBusMock>(
        w->desktop->sessionBus(), kWatcher.toStdString(),
        std::vector<std::string>{kWatcher.toStdString(), "/StatusNotifierWatcher",
                                 kWatcher.toStdString()},
        false);
    if (!w->watcher->ok()) return fail("python3-dbusmock did not start the watcher");
    w->bus = w->desktop->sessionBus().connect("sni-test");
    auto call = [&](const QString& method, const QVariantList& args) {
      QDBusMessage m = QDBusMessage::createMethodCall(
          kWatcher, QStringLiteral("/StatusNotifierWatcher"), kMock, method);
      m.setArguments(args);
      return w->bus.call(m).type() == QDBusMessage::ReplyMessage;
    };
    if (!call(QStringLiteral("AddMethod"), {kWatcher, QStringLiteral("RegisterStatusNotifierItem"),
                                            QStringLiteral("s"), QString(), QString()}) ||
        !call(QStringLiteral("AddMethod"), {kWatcher, QStringLiteral("RegisterStatusNotifierHost"),
                                            QStringLiteral("s"), QString(), QString()}) ||
        !call(QStringLiteral("AddProperties"),
              {kWatcher,
               QVariantMap{{QStringLiteral("IsStatusNotifierHostRegistered"), true},
                           {QStringLiteral("ProtocolVersion"), 0},
                           {QStringLiteral("RegisteredStatusNotifierItems"), QStringList{}}}}))
      return fail("the watcher mock refused its methods");
    return w;
  }();
  return *w;
}

// The service names the program registered with the watcher.
QStringList registeredItems() {
  // Returns an empty list when the mock gives no usable answer, so a caller that polls simply
  // tries again. The names come in the order of registration, the newest last.
  QDBusMessage m = QDBusMessage::createMethodCall(
      kWatcher, QStringLiteral("/StatusNotifierWatcher"), kMock, QStringLiteral("GetMethodCalls"));
  m.setArguments({QStringLiteral("RegisterStatusNotifierItem")});
  const QDBusMessage reply = world().bus.call(m);
  QStringList out;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
  const QDBusArgument calls = reply.arguments().at(0).value<QDBusArgument>();
  // The reply is an array of structures, each with a time and the list of arguments. QDBusArgument
  // is read as a stream, so the begin and end calls must follow that nesting exactly, and the time
  // is read only to get past it.
  calls.beginArray();
  while (!calls.atEnd()) {
    qulonglong time = 0;
    QVariantList args;
    calls.beginStructure();
    calls >> time >> args;
    calls.endStructure();
    if (!args.isEmpty()) out << args.at(0).toString();
  }
  calls.endArray();
  return out;
}

// The bus name of the item the program registered last; empty when none came.
QString itemService() {
  QString service;
  waitUntil([&] {
    const QStringList items = registeredItems();
    if (!items.isEmpty()) service = items.last();
    return !service.isEmpty();
  });
  if (!service.startsWith(QLatin1Char(':')) && !service.startsWith(QStringLiteral("org.")))
    service = service.section(QLatin1Char('/'), 0, 0);
  return service;
}

// What the last look at the item found, for failure messages.
std::string lastLook;

// The biggest picture the item offers as IconPixmap (ARGB32, big-endian), or null.
QImage itemPixmap(const QString& service) {
  QDBusMessage m = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
  m.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("IconPixmap")});
  // Asked without blocking: the item lives in this process and answers from its loop.
  QDBusPendingCall pending = world().bus.asyncCall(m);
  // Waiting this way lets the item's answer be sent and received. If the limit passes first,
  // reply() gives an invalid message and the type check below returns a null image.
  waitUntil([&] { return pending.isFinished(); }, 5);
  const QDBusMessage reply = pending.reply();
  lastLook = reply.errorName().toStdString() + " " + reply.errorMessage().toStdString() + " " +
             reply.signature().toStdString();
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  // Properties.Get wraps its value in a variant, so there are two layers to open before the array
  // is reached.
  lastLook += std::string(" ") + reply.arguments().at(0).value<QDBusVariant>().variant().typeName();
  const QDBusArgument pixmaps =
      reply.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>();
  QImage best;
  pixmaps.beginArray();
  while (!pixmaps.atEnd()) {
    int width = 0, height = 0;
    QByteArray data;
    pixmaps.beginStructure();
    pixmaps >> width >> height >> data;
    pixmaps.endStructure();
    lastLook += " " + std::to_string(width) + "x" + std::to_string(height) + ":" +
                std::to_string(data.size());
    // The size must match exactly, because the loops below index the raw bytes: a 24x24 picture
    // needs 2304. A null image has width 0, so the first valid picture is always taken; later ones
    // replace it if they are at least as wide.
    if (width <= 0 || height <= 0 || data.size() != width * height * 4 || width < best.width())
      continue;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Four bytes per pixel, row by row: in a picture 24 wide, x 2 and y 1 start at byte 104.
        const auto* p = reinterpret_cast<const uchar*>(data.constData()) + 4 * (y * width + x);
        // The bytes come as alpha, red, green, blue: FF EE EE EC is the opaque colour (238, 238,
        // 236).
        image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
      }
    best = image;
  }
  pixmaps.endArray();
  return best;
}

// Opaque pixels, and how many of them are `color`.
std::pair<int, int> count(const QImage& image, const QColor& color) {
  int opaque = 0, matching = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // Partly transparent pixels are the smoothed edge of the shape, and their colour says little
      // about the one it was drawn in.
      if (qAlpha(p) < 255) continue;
      ++opaque;
      // A difference of 2 per channel is allowed for rounding. A null image has no pixels and
      // gives {0, 0}.
      if (std::abs(qRed(p) - color.red()) <= 2 && std::abs(qGreen(p) - color.green()) <= 2 &&
          std::abs(qBlue(p) - color.blue()) <= 2)
        ++matching;
    }
  return {opaque, matching};
}

TEST(TrayStatusNotifier, IconReachesTheHostInThePanelTextColour) {
  if (!haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  World& w = world();
  ASSERT_TRUE(w.error.empty()) << w.error;
  IconStore icons;
  Tray tray(icons);
  tray.setIcon("moon.stars.fill", "Starry sky");
  const QString service = itemService();
  ASSERT_FALSE(service.isEmpty()) << "the program never registered an item with the watcher";

  const QPalette before = QApplication::palette();
  // A dark panel's light text, then a light panel's dark text.
  for (const QColor& text : {QColor(238, 238, 236), QColor(24, 26, 30)}) {
    SCOPED_TRACE(text.name().toStdString());
    QPalette palette = before;
    palette.setColor(QPalette::WindowText, text);
    QApplication::setPalette(palette);
    QImage image;
    std::pair<int, int> seen{0, 0};
    EXPECT_TRUE(waitUntil([&] {
      image = itemPixmap(service);
      seen = count(image, text);
      // The glyph in the colour; the few others are its edge over the rim.
      return !image.isNull() && seen.first > 0 && seen.second * 4 >= seen.first * 3;
    })) << "item "
        << service.toStdString() << ": " << image.width() << " px, " << seen.second << " of "
        << seen.first << " opaque pixels in the text colour; " << lastLook;
    // A shape, not an empty or a filled square.
    EXPECT_GT(seen.first, image.width() * image.height() / 12);
    EXPECT_LT(seen.first, image.width() * image.height() * 9 / 10);
  }
  QApplication::setPalette(before);
}

// A host that does not draw the menu itself sends Activate on a left-click: the menu
// opens at the pointer, as on a right-click, and a second Activate leaves it open.
TEST(TrayStatusNotifier, ActivateOpensTheMenuAtThePointer) {
  if (!haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  World& w = world();
  ASSERT_TRUE(w.error.empty()) << w.error;
  IconStore icons;
  Tray tray(icons);
  MenuModel model{true, "1.2.3"};
  tray.setMenu(&model);
  tray.setIcon("sparkles", "Pellory Garden: Aurora");
  int opened = 0;
  tray.menuWillOpen = [&] { ++opened; };
  const QString service = itemService();
  ASSERT_FALSE(service.isEmpty()) << "the program never registered an item with the watcher";

  auto item = [&](const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        method == "Get" ? QStringLiteral("org.freedesktop.DBus.Properties")
                        : QStringLiteral("org.kde.StatusNotifierItem"),
        method);
    m.setArguments(args);
    QDBusPendingCall pending = w.bus.asyncCall(m);
    waitUntil([&] { return pending.isFinished(); }, 5);
    return pending.reply();
  };
  // Hosts open a menu of their own on a left-click only when the item says it is one.
  const QDBusMessage isMenu =
      item("Get", {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ItemIsMenu")});
  ASSERT_EQ(isMenu.type(), QDBusMessage::ReplyMessage) << isMenu.errorMessage().toStdString();
  EXPECT_FALSE(isMenu.arguments().at(0).value<QDBusVariant>().variant().toBool());

  QCursor::setPos(300, 150);
  ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(300, 150); }));
  const QDBusMessage reply = item("Activate", {300, 150});
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  ASSERT_TRUE(waitUntil([&] { return tray.menu()->isVisible(); }))
      << "Activate did not open the menu";
  const QRect shown = tray.menu()->geometry();
  EXPECT_LE(std::abs(shown.left() - 300), 2) << shown.left() << "," << shown.top();
  EXPECT_LE(std::abs(shown.top() - 150), 2) << shown.left() << "," << shown.top();
  EXPECT_EQ(opened, 1);
  item("Activate", {300, 150});
  waitUntil([] { return false; }, 0.3);
  EXPECT_TRUE(tray.menu()->isVisible());
  EXPECT_EQ(opened, 1);
  tray.menu()->hide();
}

}  // namespace
}  // namespace pg::testing
