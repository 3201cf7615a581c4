#include "desktop/x11/x11_desktop.h"

#include <epoxy/egl.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <unordered_set>

#include "desktop/x11/panel_struts.h"
#include "desktop/x11/render_display.h"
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

X11Desktop::X11Desktop(Options options)
    : monitorPower_(std::move(options.monitorPower)), managedWindows_(options.managedWindows) {
  startTimers();
  connectX11(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
}

X11Desktop::~X11Desktop() {
  // The windows are shut down by now; what they left is set before we go.
  if (stillsTimer_.isActive()) leaveStills();
  if (filter_) QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
}

void X11Desktop::windowStopping(DesktopWindow& window) {
  PG_CHECK_THREAD(mainThread_);
  // A desktop with a picture of its own shows that; nothing to keep.
  if (!x11_ || !RootPicture::free(x11_->connection(), x11_->root())) return;
  const PixelRect at = window.rootRect();
  // Stopping is rare and the picture is wanted now; the render thread gets a
  // moment, not the menu's whole patience.
  Image frame = window.lastFrame(std::chrono::milliseconds(1500));
  if (frame.empty() || at.width <= 0 || at.height <= 0) return;
  std::erase_if(stills_, [&](const RootPicture::Still& s) { return s.at == at; });
  stills_.push_back({at, std::move(frame)});
  stillsTimer_.start();
}

void X11Desktop::leaveStills() {
  PG_CHECK_THREAD(mainThread_);
  stillsTimer_.stop();
  if (RootPicture::leave(stills_)) log("root picture: the last frame stays on the root window");
}

void X11Desktop::start(BackendHost& host) {
  PG_CHECK_THREAD(mainThread_);
  host_ = &host;
  if (filter_) QCoreApplication::instance()->installNativeEventFilter(filter_.get());
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) watchScreens(*app);
  lastScreens_ = screens();
  for (QScreen* s : orderedScreens()) lastGeometries_.push_back(s->geometry());
}

gpu::NativeDisplay X11Desktop::nativeDisplay() {
  PG_CHECK_THREAD(mainThread_);
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* native = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!native || !native->display()) return {};
  void* own = openRenderDisplay(nullptr);
  return {EGL_PLATFORM_X11_KHR, own ? own : native->display()};
}

bool X11Desktop::monitorsAsleep() {
  PG_CHECK_THREAD(mainThread_);
  return pg::monitorsAsleep(monitorPower_ ? monitorPower_()
                                          : readMonitorPower(x11_ ? x11_->connection() : nullptr));
}

std::vector<DesktopWindow*> X11Desktop::windows() const {
  std::vector<DesktopWindow*> out;
  if (host_)
    for (WallpaperWindow* w : host_->windows()) out.push_back(static_cast<DesktopWindow*>(w));
  return out;
}

void X11Desktop::startTimers() {
  screensTimer_.setSingleShot(true);
  screensTimer_.setInterval(kScreensDelayMs);
  QObject::connect(&screensTimer_, &QTimer::timeout, &screensTimer_, [this] { checkScreens(); });
  coverageTimer_.setSingleShot(true);
  coverageTimer_.setInterval(kCoverageDelayMs);
  QObject::connect(&coverageTimer_, &QTimer::timeout, &coverageTimer_,
                   [this] { updateCoverage(); });
  stillsTimer_.setSingleShot(true);
  stillsTimer_.setInterval(0);
  QObject::connect(&stillsTimer_, &QTimer::timeout, &stillsTimer_, [this] { leaveStills(); });
  wmTimer_.setSingleShot(true);
  wmTimer_.setInterval(kWindowManagerDelayMs);
  QObject::connect(&wmTimer_, &QTimer::timeout, &wmTimer_, [this] { checkWindowManager(); });
}

// The wallpaper windows need the X server: its root window's events, the icon
// layers, and what the window manager supports.
void X11Desktop::connectX11(QGuiApplication* app) {
  auto* native = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (native && native->connection()) {
    xcb_connection_t* c = native->connection();
    x11_ =
        std::make_unique<X11Connection>(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root);
    listenToRoot();
    iconLayers_ = std::make_unique<IconLayerStacking>(*x11_);
    wmCheck_ = x11_->wmCheckWindow();
    if (wmCheck_) x11_->addEventMask(wmCheck_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    x11_->flush();
    filter_ = std::make_unique<X11EventFilter>(*this);
  } else {
    log("desktop: not an X11 session; no wallpaper windows can be made");
  }
}

void X11Desktop::watchScreens(QGuiApplication& app) {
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

std::vector<QScreen*> X11Desktop::orderedScreens() const {
  std::vector<QScreen*> out;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary && !primary->geometry().isEmpty()) out.push_back(primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary && !s->geometry().isEmpty()) out.push_back(s);
  return out;
}

std::vector<ScreenInfo> X11Desktop::screens() const {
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
    info.menuBarHeight = top;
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

std::unique_ptr<WallpaperWindow> X11Desktop::makeWindow(WindowHost& host,
                                                        const std::shared_ptr<Display>& display) {
  PG_CHECK_THREAD(mainThread_);
  const std::vector<QScreen*> screens = orderedScreens();
  QScreen* screen = nullptr;
  for (QScreen* s : screens)
    if (s->name().toStdString() == display->screen().name) screen = s;
  if (!screen && !screens.empty()) screen = screens.front();
  loop_ = &host.loop();
  return std::make_unique<DesktopWindow>(host, static_cast<X11WindowHost&>(*this), display, screen,
                                         managedWindows_);
}

void X11Desktop::windowCreated(DesktopWindow&) {
  coverageMayHaveChanged();
}

void X11Desktop::coverageMayHaveChanged() {
  if (!coverageTimer_.isActive()) coverageTimer_.start();
}

void X11Desktop::watchScreen(QScreen* screen) {
  auto changed = [this] { screensMayHaveChanged(); };
  QObject::connect(screen, &QScreen::geometryChanged, &screensTimer_, changed);
  QObject::connect(screen, &QScreen::availableGeometryChanged, &screensTimer_, changed);
  QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, &screensTimer_, changed);
  QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &screensTimer_, changed);
}

void X11Desktop::screensMayHaveChanged() {
  if (!screensTimer_.isActive()) screensTimer_.start();
}

void X11Desktop::checkScreens() {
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
  if (host_) host_->screensChanged();
  coverageMayHaveChanged();
}

void X11Desktop::listenToRoot() {
  x11_->addEventMask(x11_->root(),
                     XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

void X11Desktop::checkWindowManager() {
  if (!x11_) return;
  const xcb_window_t check = x11_->wmCheckWindow();
  if (check == wmCheck_) return;
  wmCheck_ = check;
  if (check) x11_->addEventMask(check, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  listenToRoot();
  // Unmanaged, the wallpaper windows stay as they are; only their place is checked.
  log(std::string("desktop: ") +
      (check ? "a new window manager runs" : "the window manager is gone"));
  x11_->flush();
  coverageMayHaveChanged();
}

void X11Desktop::updateCoverage() {
  PG_CHECK_THREAD(mainThread_);
  const std::vector<DesktopWindow*> windows = this->windows();
  if (!x11_ || !loop_ || windows.empty()) return;
  std::vector<PixelRect> screens;
  std::vector<DesktopWindow*> which;
  for (DesktopWindow* w : windows) {
    if (!w->xid()) continue;
    screens.push_back(w->rootRect());
    which.push_back(w);
  }
  if (which.empty()) return;
  // The same events (maps, unmaps, restacks) can put ours out of place.
  std::vector<IconLayerStacking::Ours> stacking;
  for (size_t i = 0; i < which.size(); ++i)
    if (which[i]->isVisible()) stacking.push_back({which[i]->xid(), screens[i]});
  const std::vector<xcb_window_t> children = x11_->rootChildren();
  // A restack asked for changes the order: judged on the one it brings.
  if (!managedWindows_ && iconLayers_->update(stacking, children, loop_->now())) return;
  // Covered is what lies above ours and hides it, whatever kind of window it is.
  std::vector<bool> covered;
  for (size_t i = 0; i < which.size(); ++i) {
    const xcb_window_t top = iconLayers_->topLevelOf(which[i]->xid());
    covered.push_back(coveredScreens({screens[i]}, x11_->opaqueWindowsAbove(top, children))[0]);
  }
  // A handler may drop windows: each is looked for again.
  for (size_t i = 0; i < which.size(); ++i) {
    const auto& alive = host_->windows();
    if (std::find(alive.begin(), alive.end(), which[i]) != alive.end())
      which[i]->setCovered(covered[i]);
  }
}

void X11Desktop::handle(const xcb_generic_event_t* event) {
  PG_CHECK_THREAD(mainThread_);
  if (!x11_ || !host_) return;
  const xcb_window_t root = x11_->root();
  auto coverage = [this] { coverageMayHaveChanged(); };
  switch (event->response_type & 0x7f) {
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
