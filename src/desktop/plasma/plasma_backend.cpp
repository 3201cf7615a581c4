/*
 * Joins each wallpaper window to the plugin connection that reports the same screen name, and
 * keeps the plugin chosen as wallpaper while some window wants to be shown. News of plugins
 * arrives from the server and news of windows from the windows themselves; both lead to a fresh
 * look at the whole list. Screen changes take a separate path, through a timer to the host.
 */
#include "desktop/plasma/plasma_backend.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <algorithm>

#include "platform/log/log.h"
#include "scenes/display.h"

namespace pg::plasma {

namespace {
// A burst of screen news (one monitor plugged in sends several) is one change.
constexpr int kScreensDelayMs = 300;
}  // namespace

// Only looks for the plugin's metadata file in the data folders; an empty result means it was
// found.
std::string PlasmaBackend::problem() {
  const QString metadata =
      QStringLiteral("plasma/wallpapers/%1/metadata.json").arg(QString::fromLatin1(kPluginId));
  if (QStandardPaths::locate(QStandardPaths::GenericDataLocation, metadata).isEmpty())
    return "the Plasma wallpaper plugin is not installed (" + metadata.toStdString() +
           " in none of the XDG data folders)";
  return {};
}

PlasmaBackend::PlasmaBackend(Defaults& settings, const std::string& socketPath)
    : server_(socketPath, *this), choice_(settings, kPluginId) {
  // Each change starts the single-shot timer again, so the host hears once, 300 ms after the last:
  // changes at 0, 100 and 250 ms give one call at 550 ms.
  screensTimer_.setSingleShot(true);
  screensTimer_.setInterval(kScreensDelayMs);
  QObject::connect(&screensTimer_, &QTimer::timeout, &screensTimer_, [this] {
    if (host_) host_->screensChanged();
  });
}

// The plugins hear that the program stops on purpose (so they do not start it
// again), then every desktop gets its previous wallpaper back.
PlasmaBackend::~PlasmaBackend() {
  // The windows hold plain pointers to links that stop() destroys, so they must let go first.
  for (PlasmaWindow* w : windows_) w->setLink(nullptr);
  server_.stop();
  choice_.restoreNow();
}

void PlasmaBackend::start(BackendHost& host) {
  PG_CHECK_THREAD(mainThread_);
  host_ = &host;
  watchScreens();
}

void PlasmaBackend::watchScreens() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  // The timer is also the context object of the connections below, so they end when it is
  // destroyed.
  auto changed = [this] { screensTimer_.start(); };
  auto watch = [this, changed](QScreen* s) {
    QObject::connect(s, &QScreen::geometryChanged, &screensTimer_, changed);
    QObject::connect(s, &QScreen::availableGeometryChanged, &screensTimer_, changed);
    QObject::connect(s, &QScreen::logicalDotsPerInchChanged, &screensTimer_, changed);
  };
  for (QScreen* s : app->screens()) watch(s);
  QObject::connect(app, &QGuiApplication::screenAdded, &screensTimer_,
                   [watch, changed](QScreen* s) {
                     watch(s);
                     changed();
                   });
  QObject::connect(app, &QGuiApplication::screenRemoved, &screensTimer_, changed);
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, &screensTimer_, changed);
}

std::vector<ScreenInfo> PlasmaBackend::screens() const {
  std::vector<ScreenInfo> out;
  std::vector<QScreen*> ordered;
  QScreen* primary = QGuiApplication::primaryScreen();
  // The primary screen comes first; screens with empty geometry are left out.
  if (primary && !primary->geometry().isEmpty()) ordered.push_back(primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary && !s->geometry().isEmpty()) ordered.push_back(s);
  for (QScreen* s : ordered) {
    const QRect g = s->geometry(), a = s->availableGeometry();
    ScreenInfo info;
    info.width = g.width();
    info.height = g.height();
    info.scale = s->devicePixelRatio();
    info.name = s->name().toStdString();
    info.make = s->manufacturer().trimmed().toStdString();
    info.model = s->model().trimmed().toStdString();
    info.serial = s->serialNumber().trimmed().toStdString();
    // Plasma's panels leave the work area; only a band at the top is the menu bar's.
    if (!a.isEmpty() && g.contains(a)) {
      // Top, right, bottom, left. QRect's right and bottom are inclusive on both sides, so the
      // differences are exact: a 1920 x 1080 screen with a work area of 1920 x 1036 at its top has
      // 1079 - 1035 = 44 at the bottom and 0 elsewhere.
      info.panels = {double(a.top() - g.top()), double(g.right() - a.right()),
                     double(g.bottom() - a.bottom()), double(a.left() - g.left())};
      info.menuBarHeight = info.panels.top;
    }
    out.push_back(info);
  }
  return out;
}

std::unique_ptr<WallpaperWindow> PlasmaBackend::makeWindow(
    WindowHost& host, const std::shared_ptr<Display>& display) {
  PG_CHECK_THREAD(mainThread_);
  auto window = std::make_unique<PlasmaWindow>(host, *this, display, display->screen().name);
  // A plain pointer to a window the caller owns; windowGone takes it out again.
  windows_.push_back(window.get());
  // A plugin may have connected before this window existed, so the match is made at once.
  pluginsChanged();
  return window;
}

void PlasmaBackend::windowGone(PlasmaWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  shownChanged();
}

void PlasmaBackend::pluginsChanged() {
  PG_CHECK_THREAD(mainThread_);
  for (PlasmaWindow* w : windows_) {
    PluginLink* found = nullptr;
    // Links that have no info yet are passed over. If two name the same screen, the later in the
    // list wins, which is the one accepted last.
    for (const auto& link : server_.links())
      if (link->info() && link->info()->screen == w->screen()) found = link.get();
    // Called even when the link is the same, because setLink also makes the window read the
    // plugin's size and shown state again.
    w->setLink(found);
  }
}

void PlasmaBackend::pluginReleased(PluginLink* link) {
  for (PlasmaWindow* w : windows_)
    if (w->link() == link) w->bufferFreed();
}

void PlasmaBackend::shownChanged() {
  // One wanted window is enough; with no windows left this is false.
  const bool any = std::any_of(windows_.begin(), windows_.end(),
                               [](const PlasmaWindow* w) { return w->wanted(); });
  choice_.setActive(any);
}

}  // namespace pg::plasma
