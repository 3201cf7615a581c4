#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <memory>
#include <regex>

#include "app/menu_model.h"
#include "desktop/harness/session_harness.h"
#include "desktop/harness/x_desktop_session.h"
#include "desktop/icon_store.h"
#include "desktop/tray.h"

namespace pg::testing {
namespace {

struct World {
  // No window manager; a session bus with no StatusNotifier watcher on it.
  std::unique_ptr<XDesktopSession> desktop;
  XSession* x = nullptr;
  std::unique_ptr<Child> panel;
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
        XDesktopSession::Options{.width = 1024,
                                 .height = 768,
                                 .monitors = {},
                                 .windowManager = "",
                                 .systemBus = false,
                                 .inProcess = "test_desktop_tray_xembed",
                                 .extraEnvironment = {}});
    if (!w->desktop->ok()) return fail(w->desktop->error());
    w->x = &w->desktop->x();
    w->panel = std::make_unique<Child>(Child::Options{
        {"tint2", "-c", "/etc/xdg/tint2/tint2rc"}, w->desktop->environment(), false, false, ""});
    // The panel's tray is ready once it owns the tray selection.
    if (!waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20))
      return fail("tint2 offered no system tray");
    return w;
  }();
  return *w;
}

// Where the panel shows our icon, on the root: the small window of ours it holds.
QRect embeddedIcon(const std::string& display) {
  const std::string tree = runAndRead({"xwininfo", "-root", "-tree"}, {{"DISPLAY", display}});
  static const std::regex line(
      "\\(\"test_desktop_tray_xembed\"[^)]*\\)\\s+(\\d+)x(\\d+)[-+]\\d+[-+]\\d+\\s+\\+(-?\\d+)\\+(-"
      "?\\d+)");
  for (auto it = std::sregex_iterator(tree.begin(), tree.end(), line); it != std::sregex_iterator();
       ++it) {
    const int w = std::stoi((*it)[1]), h = std::stoi((*it)[2]);
    if (w >= 8 && h >= 8 && w <= 64 && h <= 64)
      return QRect(std::stoi((*it)[3]), std::stoi((*it)[4]), w, h);
  }
  return {};
}

// Pixels of the screen at `rect` that are `color` (±3 per channel).
int pixelsOf(const QRect& rect, const QColor& color) {
  const QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
                          .toImage();
  int n = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      if (std::abs(qRed(p) - color.red()) <= 3 && std::abs(qGreen(p) - color.green()) <= 3 &&
          std::abs(qBlue(p) - color.blue()) <= 3)
        ++n;
    }
  return n;
}

TEST(TrayXEmbed, IconShowsInThePanelInItsTextColour) {
  if (!haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  if (!haveProgram("tint2")) GTEST_SKIP() << "tint2 is not installed";
  World& w = world();
  ASSERT_TRUE(w.error.empty()) << w.error;
  const QPalette before = QApplication::palette();
  const QColor light(236, 236, 236), dark(36, 52, 120);
  QPalette palette = before;
  palette.setColor(QPalette::WindowText, light);
  QApplication::setPalette(palette);

  IconStore icons;
  Tray tray(icons);
  tray.setIcon("sun.max.fill", "Sun");
  QRect rect;
  ASSERT_TRUE(waitUntil([&] {
    rect = embeddedIcon(w.x->display());
    return !rect.isEmpty();
  })) << "the panel never embedded the icon";
  const int area = rect.width() * rect.height();
  // The sun's disc and rays: a good part of the square, in the text colour exactly.
  EXPECT_TRUE(waitUntil([&] { return pixelsOf(rect, light) > area / 16; }))
      << pixelsOf(rect, light) << " light pixels in " << area << " at " << rect.x() << ","
      << rect.y() << " " << rect.width() << "x" << rect.height();
  if (haveProgram("import"))
    runAndRead({"import", "-window", "root", std::string(PG_BINARY_DIR) + "/tray-xembed-light.png"},
               {{"DISPLAY", w.x->display()}});

  // The look changes: the icon in the panel follows (its rim turns light, so a few
  // light pixels stay; fewer).
  // The panel repaints its tray now and then (its clock), and for a moment the
  // icon's square is empty: count it while the icon is there.
  int lightBefore = 0;
  waitUntil([&] { return (lightBefore = pixelsOf(rect, light)) > area / 16; });
  palette.setColor(QPalette::WindowText, dark);
  QApplication::setPalette(palette);
  EXPECT_TRUE(waitUntil([&] {
    return pixelsOf(rect, dark) > area / 16 && pixelsOf(rect, light) < lightBefore;
  })) << pixelsOf(rect, dark)
      << " new, " << pixelsOf(rect, light) << " old pixels in " << area << " (" << lightBefore
      << " before)";
  if (haveProgram("import"))
    runAndRead({"import", "-window", "root", std::string(PG_BINARY_DIR) + "/tray-xembed-dark.png"},
               {{"DISPLAY", w.x->display()}});
  QApplication::setPalette(before);
}

// A left-click on the icon in the panel opens the menu where the pointer is.
TEST(TrayXEmbed, LeftClickOpensTheMenuAtThePointer) {
  if (!haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  if (!haveProgram("tint2")) GTEST_SKIP() << "tint2 is not installed";
  if (!haveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  World& w = world();
  ASSERT_TRUE(w.error.empty()) << w.error;
  IconStore icons;
  Tray tray(icons);
  MenuModel model{true, "1.2.3"};
  tray.setMenu(&model);
  tray.setIcon("sparkles", "Pellory Garden: Aurora");
  QRect rect;
  ASSERT_TRUE(waitUntil(
      [&] {
        rect = embeddedIcon(w.x->display());
        return !rect.isEmpty();
      },
      30))
      << "the panel never embedded the icon";
  const QPoint at = rect.center();
  const std::map<std::string, std::string> env{{"DISPLAY", w.x->display()}};
  runToEnd({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"},
           env);
  ASSERT_TRUE(waitUntil([&] { return tray.menu()->isVisible(); }, 30))
      << "a left-click at " << at.x() << "," << at.y() << " did not open the menu";
  // At the pointer: its top or bottom edge there (above it when the panel is at the
  // bottom of the screen), moved sideways only to stay on the screen.
  const QRect shown = tray.menu()->geometry();
  const bool edgeAtPointer =
      std::abs(shown.top() - at.y()) <= 2 || std::abs(shown.bottom() - at.y()) <= 2;
  EXPECT_TRUE(edgeAtPointer && shown.adjusted(-2, -2, 2, 2).contains(at))
      << "menu at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
      << shown.height() << ", pointer at " << at.x() << "," << at.y();
  if (haveProgram("import"))
    runAndRead({"import", "-window", "root", std::string(PG_BINARY_DIR) + "/tray-xembed-menu.png"},
               env);
  tray.menu()->hide();
}

}  // namespace
}  // namespace pg::testing
