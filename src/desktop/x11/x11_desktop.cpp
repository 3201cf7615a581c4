// The X11 half of QtDesktop: Qt's screens, the wallpaper windows and the root
// window's events.
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <unordered_set>

#include "desktop/qt_desktop.h"
#include "desktop/x11/panel_struts.h"
#include "desktop/x11/x11_connection.h"
#include "desktop/x11/x11_event_filter.h"
#include "platform/log/log.h"

namespace pg {
namespace {
// A burst of screen signals (a monitor plugged in changes several things) is
// looked at once, this long after the first.
constexpr int kScreensDelayMs = 300;
constexpr int kCoverageDelayMs = 50;
// A window manager starting up sets its properties one by one.
constexpr int kWindowManagerDelayMs = 500;

// The struts of the managed windows (_NET_CLIENT_LIST), the older 4-number
// _NET_WM_STRUT read as spanning its whole edge.
std::vector<Strut> panelStruts(X11Connection& x11) {
  std::vector<Strut> out;
  for (uint32_t window : x11.property32(x11.root(), "_NET_CLIENT_LIST")) {
    Strut s = x11.property32(window, "_NET_WM_STRUT_PARTIAL");
    if (s.size() < 12) {
      const Strut old = x11.property32(window, "_NET_WM_STRUT");
      if (old.size() < 4) continue;
      s = {old[0], old[1],     old[2], old[3],     0, UINT32_MAX,
           0,      UINT32_MAX, 0,      UINT32_MAX, 0, UINT32_MAX};
    }
    out.push_back(std::move(s));
  }
  return out;
}

// What panels leave free on `screen`: their struts where any panel sets one, else
// what the work area (Qt's available geometry) leaves of the screen.
EdgeInsets panelInsets(QScreen* screen, X11Connection* x11, const std::vector<Strut>& struts) {
  const QRect g = screen->geometry();
  const double dpr = screen->devicePixelRatio();
  EdgeInsets in;
  auto root =
      x11 ? ownReply(xcb_get_geometry_reply(
                x11->connection(), xcb_get_geometry(x11->connection(), x11->root()), nullptr))
          : XcbReply<xcb_get_geometry_reply_t>(nullptr, &std::free);
  if (root && !struts.empty()) {
    const PixelRect monitor{int(g.x() * dpr), int(g.y() * dpr), int(g.width() * dpr),
                            int(g.height() * dpr)};
    in = strutInsets(monitor, root->width, root->height, struts);
    return {in.top / dpr, in.right / dpr, in.bottom / dpr, in.left / dpr};
  }
  const QRect a = screen->availableGeometry();
  if (a.isEmpty() || !g.contains(a)) return in;
  return {double(a.top() - g.top()), double(g.right() - a.right()), double(g.bottom() - a.bottom()),
          double(a.left() - g.left())};
}

// Qt turns the line feed that ends a shorter EDID text into a '-' it keeps: "U27-".
std::string edidText(const QString& text) {
  std::string out = text.trimmed().toStdString();
  if (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}
}  // namespace

bool X11EventFilter::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type == "xcb_generic_event_t")
    desktop_.handle(static_cast<const xcb_generic_event_t*>(message));
  return false;
}

void QtDesktop::startTimers() {
  screensTimer_.setSingleShot(true);
  screensTimer_.setInterval(kScreensDelayMs);
  QObject::connect(&screensTimer_, &QTimer::timeout, &screensTimer_, [this] { checkScreens(); });
  coverageTimer_.setSingleShot(true);
  coverageTimer_.setInterval(kCoverageDelayMs);
  QObject::connect(&coverageTimer_, &QTimer::timeout, &coverageTimer_,
                   [this] { updateCoverage(); });
  wmTimer_.setSingleShot(true);
  wmTimer_.setInterval(kWindowManagerDelayMs);
  QObject::connect(&wmTimer_, &QTimer::timeout, &wmTimer_, [this] { checkWindowManager(); });
}

// The wallpaper windows need the X server: its root window's events, the icon
// layers, and what the window manager supports.
void QtDesktop::connectX11(QGuiApplication* app, bool x11Windows) {
  auto* native = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (native && native->connection()) {
    xcb_connection_t* c = native->connection();
    x11_ =
        std::make_unique<X11Connection>(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root);
    listenToRoot();
    iconLayers_ = std::make_unique<IconLayerStacking>(*x11_);
    wmCheck_ = x11_->wmCheckWindow();
    desktopTypeKnown_ = x11_->wmSupportsDesktopWindows() ? 1 : 0;
    if (wmCheck_) x11_->addEventMask(wmCheck_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    if (!desktopTypeKnown_)
      log("desktop: the window manager offers no desktop windows; using override-redirect "
          "windows at the bottom");
    x11_->flush();
    filter_ = std::make_unique<X11EventFilter>(*this);
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
  } else if (x11Windows) {
    log("desktop: not an X11 session; no wallpaper windows can be made");
  }
}

void QtDesktop::watchScreens(QGuiApplication& app) {
  for (QScreen* s : app.screens()) watchScreen(s);
  // The timer is the connections' context: they end with this desktop.
  QObject::connect(&app, &QGuiApplication::screenAdded, &screensTimer_, [this](QScreen* s) {
    watchScreen(s);
    screensMayHaveChanged();
  });
  QObject::connect(&app, &QGuiApplication::screenRemoved, &screensTimer_,
                   [this](QScreen*) { screensMayHaveChanged(); });
  QObject::connect(&app, &QGuiApplication::primaryScreenChanged, &screensTimer_,
                   [this](QScreen*) { screensMayHaveChanged(); });
}

std::vector<QScreen*> QtDesktop::orderedScreens() const {
  std::vector<QScreen*> out;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary && !primary->geometry().isEmpty()) out.push_back(primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary && !s->geometry().isEmpty()) out.push_back(s);
  return out;
}

std::vector<ScreenInfo> QtDesktop::screens() const {
  std::vector<ScreenInfo> out;
  const std::vector<Strut> struts = x11_ ? panelStruts(*x11_) : std::vector<Strut>{};
  for (QScreen* s : orderedScreens()) {
    const QRect g = s->geometry();
    const QRect a = s->availableGeometry();
    // Only a band at the top counts: a panel on the side or below takes nothing
    // from the top of the picture.
    const double top = a.isEmpty() ? 0 : std::max(0, a.top() - g.top());
    ScreenInfo info;
    info.width = g.width();
    info.height = g.height();
    info.scale = s->devicePixelRatio();
    info.menuBarHeight = std::max(top, traySize());
    info.name = s->name().toStdString();
    // Qt reads these from the monitor's EDID (the RandR output's property on X11).
    info.make = s->manufacturer().trimmed().toStdString();
    info.model = edidText(s->model());
    info.serial = edidText(s->serialNumber());
    info.panels = panelInsets(s, x11_.get(), struts);
    out.push_back(info);
  }
  return out;
}

std::unique_ptr<DisplayWindow> QtDesktop::makeWindow(const std::shared_ptr<Display>& display) {
  const std::vector<QScreen*> screens = orderedScreens();
  QScreen* screen = nullptr;
  for (QScreen* s : screens)
    if (s->name().toStdString() == display->screen().name) screen = s;
  if (!screen && !screens.empty()) screen = screens.front();
  auto window =
      std::make_unique<DesktopWindow>(static_cast<DesktopWindowHost&>(*this), display, screen);
  windows_.push_back(window.get());
  return window;
}

void QtDesktop::windowCreated(DesktopWindow&) {
  if (!coverageTimer_.isActive()) coverageTimer_.start();
}

void QtDesktop::windowGone(DesktopWindow& window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), &window), windows_.end());
}

void QtDesktop::watchScreen(QScreen* screen) {
  auto changed = [this] { screensMayHaveChanged(); };
  QObject::connect(screen, &QScreen::geometryChanged, &screensTimer_, changed);
  QObject::connect(screen, &QScreen::availableGeometryChanged, &screensTimer_, changed);
  QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, &screensTimer_, changed);
  QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &screensTimer_, changed);
}

void QtDesktop::screensMayHaveChanged() {
  if (!screensTimer_.isActive()) screensTimer_.start();
}

void QtDesktop::checkScreens() {
  std::vector<ScreenInfo> now = screens();
  std::vector<QRect> geometries;
  for (QScreen* s : orderedScreens()) geometries.push_back(s->geometry());
  auto same = [](const ScreenInfo& a, const ScreenInfo& b) {
    return a.name == b.name && a.make == b.make && a.model == b.model && a.serial == b.serial &&
           a.width == b.width && a.height == b.height && a.scale == b.scale &&
           a.menuBarHeight == b.menuBarHeight && a.panels == b.panels;
  };
  const bool unchanged = now.size() == lastScreens_.size() && geometries == lastGeometries_ &&
                         std::equal(now.begin(), now.end(), lastScreens_.begin(), same);
  if (unchanged) return;
  lastScreens_ = std::move(now);
  lastGeometries_ = std::move(geometries);
  if (handlers_.screensChanged) handlers_.screensChanged();
  if (!coverageTimer_.isActive()) coverageTimer_.start();
}

bool QtDesktop::desktopTypeSupported() {
  return desktopTypeKnown_ == 1;
}

void QtDesktop::listenToRoot() {
  x11_->addEventMask(x11_->root(),
                     XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

void QtDesktop::checkWindowManager() {
  if (!x11_) return;
  const xcb_window_t check = x11_->wmCheckWindow();
  const int supports = x11_->wmSupportsDesktopWindows() ? 1 : 0;
  if (check == wmCheck_ && supports == desktopTypeKnown_) return;
  wmCheck_ = check;
  desktopTypeKnown_ = supports;
  if (check) x11_->addEventMask(check, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  listenToRoot();
  log(std::string("desktop: ") +
      (check ? "a new window manager runs" : "the window manager is gone") +
      "; making the wallpaper windows again");
  for (DesktopWindow* w : windows_) w->rebuild();
  x11_->flush();
  if (!coverageTimer_.isActive()) coverageTimer_.start();
}

void QtDesktop::updateCoverage() {
  if (!x11_ || windows_.empty()) return;
  std::unordered_set<xcb_window_t> ours;
  std::vector<PixelRect> screens;
  std::vector<DesktopWindow*> which;
  for (DesktopWindow* w : windows_) {
    if (!w->xid()) continue;
    ours.insert(w->xid());
    screens.push_back(w->rootRect());
    which.push_back(w);
  }
  if (which.empty()) return;
  // The same events (maps, unmaps, restacks) can put an icon layer out of order.
  std::vector<IconLayerStacking::Ours> stacking;
  for (size_t i = 0; i < which.size(); ++i)
    if (which[i]->isVisible()) stacking.push_back({which[i]->xid(), screens[i]});
  iconLayers_->update(stacking);
  const std::vector<bool> covered = coveredScreens(screens, x11_->clientWindowRects(ours));
  // Copied: a handler may drop windows.
  for (size_t i = 0; i < which.size(); ++i)
    if (std::find(windows_.begin(), windows_.end(), which[i]) != windows_.end())
      which[i]->setCovered(covered[i]);
}

void QtDesktop::handle(const xcb_generic_event_t* event) {
  if (!x11_) return;
  const xcb_window_t root = x11_->root();
  auto coverage = [this] {
    if (!coverageTimer_.isActive()) coverageTimer_.start();
  };
  switch (event->response_type & 0x7f) {
    case XCB_VISIBILITY_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
      for (DesktopWindow* w : windows_) {
        if (w->xid() == e->window) {
          w->setObscured(e->state == XCB_VISIBILITY_FULLY_OBSCURED);
          break;
        }
      }
      break;
    }
    case XCB_PROPERTY_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (e->window != root) break;
      if (e->atom == x11_->atom("_NET_SUPPORTING_WM_CHECK") ||
          e->atom == x11_->atom("_NET_SUPPORTED")) {
        wmTimer_.start();
      } else if (e->atom == x11_->atom("_NET_CLIENT_LIST_STACKING") ||
                 e->atom == x11_->atom("_NET_CLIENT_LIST") ||
                 e->atom == x11_->atom("_NET_CURRENT_DESKTOP")) {
        coverage();
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY:
      if (reinterpret_cast<const xcb_configure_notify_event_t*>(event)->event == root) coverage();
      break;
    case XCB_MAP_NOTIFY:
      if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->event == root) coverage();
      break;
    case XCB_UNMAP_NOTIFY:
      if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->event == root) coverage();
      break;
    case XCB_DESTROY_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      if (wmCheck_ && e->window == wmCheck_) wmTimer_.start();
      if (e->event == root) coverage();
      break;
    }
    default:
      break;
  }
}

}  // namespace pg
