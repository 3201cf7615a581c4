#include "desktop/qt_desktop.h"

#include "platform/compositor/render_thread.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/log/log.h"

namespace pg {
namespace {
// The smallest band kept free at the top: a tray icon's height.
constexpr double kTrayIconSize = 22;
}  // namespace

QtDesktop::QtDesktop(RunLoop& loop, std::unique_ptr<DesktopBackend> backend)
    : QtDesktop(loop, std::move(backend), Options()) {}

QtDesktop::QtDesktop(RunLoop& loop, std::unique_ptr<DesktopBackend> backend, Options options)
    : loop_(loop),
      environment_(options.environment),
      softwareThreads_(options.softwareThreads),
      backend_(std::move(backend)),
      icons_(options.icons.empty() ? IconStore::builtInFolder()
                                   : QString::fromStdString(options.icons.string())),
      power_(options.systemBus, options.power),
      profile_(options.systemBus),
      session_(options.systemBus, options.sessionBus,
               options.environment.get("XDG_SESSION_ID").value_or("")),
      tray_(icons_) {
  forwardMonitors();
  // Everything of ours exists now: the backend may call back from here on.
  backend_->start(*this);

  // The controller starts out awake; a locked screen or a session in the
  // background at launch is told once the loop runs.
  QTimer::singleShot(0, &startTimer_, [this] {
    if (!session_.screensAwake() && handlers_.screensDidSleep) handlers_.screensDidSleep();
    if (!session_.sessionActive() && handlers_.sessionDidResignActive)
      handlers_.sessionDidResignActive();
  });
}

// What the monitors see reaches the controller's handlers.
void QtDesktop::forwardMonitors() {
  // These callbacks look into handlers_ each time they run, so handlers may be set or replaced
  // after the constructor. Power source and power profile share one handler without arguments; the
  // values themselves are had from isOnAC and isPowerSaver.
  power_.changed = [this] {
    if (handlers_.powerChanged) handlers_.powerChanged();
  };
  profile_.changed = [this] {
    if (handlers_.powerChanged) handlers_.powerChanged();
  };
  session_.screensChanged = [this] {
    // One signal serves both directions: the state at this moment picks the handler. The reference
    // avoids copying the function.
    auto& h = session_.screensAwake() ? handlers_.screensDidWake : handlers_.screensDidSleep;
    if (h) h();
  };
  session_.sessionChanged = [this] {
    auto& h = session_.sessionActive() ? handlers_.sessionDidBecomeActive
                                       : handlers_.sessionDidResignActive;
    if (h) h();
  };
  tray_.menuWillOpen = [this] {
    if (handlers_.menuWillOpen) handlers_.menuWillOpen();
  };
}

void QtDesktop::setHandlers(DesktopHandlers handlers) {
  PG_CHECK_THREAD(mainThread_);
  handlers_ = std::move(handlers);
}

void QtDesktop::setFrameBudget(double coreShare) {
  PG_CHECK_THREAD(mainThread_);
  if (coreShare == budget_.budget()) return;
  budget_.setBudget(coreShare);
  // A window held back by the old budget draws again at once under the new one.
  for (WallpaperWindow* w : windows_) w->requestRedraw();
}

void QtDesktop::willApplyState() {
  PG_CHECK_THREAD(mainThread_);
  session_.setMonitorsAsleep(backend_->monitorsAsleep());
}

QtDesktop::~QtDesktop() {
  PG_CHECK_THREAD(mainThread_);
  for (auto& box : prompts_) delete box.data();
  // Windows are the controller's; any still alive must not call back into us,
  // and their surfaces go before the render thread does.
  for (WallpaperWindow* w : windows_) w->shutdown();
  windows_.clear();
  renderThread_.reset();
}

RenderThread* QtDesktop::renderThread() {
  PG_CHECK_THREAD(mainThread_);
  // The wallpaper draws only with what the user's own work leaves over.
  if (!renderThread_) {
    RenderThread::Options options;
    // PELLORY_GARDEN_RENDER_PRIORITY=normal draws at the priority of the rest: for
    // tests that wait for frames on a machine busy with other tests.
    options.background = !environment_.renderAtNormalPriority();
    if (!options.background)
      log("render: drawing at normal priority (PELLORY_GARDEN_RENDER_PRIORITY)");
    // PELLORY_GARDEN_DAMAGE=off draws every frame whole, to compare the two.
    options.retained = !environment_.damageOff();
    if (!options.retained) log("render: damage-limited redraw is off (PELLORY_GARDEN_DAMAGE)");
    options.display = backend_->nativeDisplay();
    options.softwareThreads = softwareThreads_;
    renderThread_ = std::make_unique<RenderThread>(options);
  }
  return renderThread_->broken() ? nullptr : renderThread_.get();
}

double QtDesktop::traySize() const {
  const QRect g = tray_.geometry();
  // An icon 30 high gives 30; one without a geometry has height 0 and gives 22.
  return std::max<double>(g.height(), kTrayIconSize);
}

std::vector<ScreenInfo> QtDesktop::screens() const {
  PG_CHECK_THREAD(mainThread_);
  std::vector<ScreenInfo> out = backend_->screens();
  for (ScreenInfo& s : out) s.menuBarHeight = std::max(s.menuBarHeight, traySize());
  return out;
}

std::unique_ptr<DisplayWindow> QtDesktop::makeWindow(const std::shared_ptr<Display>& display) {
  PG_CHECK_THREAD(mainThread_);
  return backend_->makeWindow(*this, display);
}

void QtDesktop::windowMade(WallpaperWindow& window) {
  PG_CHECK_THREAD(mainThread_);
  windows_.push_back(&window);
}

void QtDesktop::windowGone(WallpaperWindow& window) {
  PG_CHECK_THREAD(mainThread_);
  windows_.erase(std::remove(windows_.begin(), windows_.end(), &window), windows_.end());
}

void QtDesktop::screensChanged() {
  PG_CHECK_THREAD(mainThread_);
  if (handlers_.screensChanged) handlers_.screensChanged();
}

void QtDesktop::monitorPowerChanged() {
  PG_CHECK_THREAD(mainThread_);
  willApplyState();
}

void QtDesktop::windowSystemLost() {
  quit();
}

void QtDesktop::setTrayIcon(const std::string& symbol, const std::string& tooltip) {
  PG_CHECK_THREAD(mainThread_);
  tray_.setIcon(symbol, tooltip);
}

void QtDesktop::setMenu(MenuModel* menu) {
  PG_CHECK_THREAD(mainThread_);
  tray_.setMenu(menu);
}

void QtDesktop::menuChanged() {
  PG_CHECK_THREAD(mainThread_);
  tray_.sync();
}

void QtDesktop::showPrompt(const Prompt& prompt, std::function<void(int)> answer) {
  PG_CHECK_THREAD(mainThread_);
  // The question is the box's main text, what it means the smaller text below.
  auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Pellory Garden"),
                              QString::fromStdString(prompt.title));
  box->setInformativeText(QString::fromStdString(prompt.text));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  // Above normal windows until answered, as nothing else of ours is on screen.
  box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  std::vector<QAbstractButton*> buttons;
  for (const std::string& text : prompt.buttons)
    // One role for all keeps them in the order given, left to right.
    buttons.push_back(box->addButton(QString::fromStdString(text), QMessageBox::ActionRole));
  if (buttons.empty()) buttons.push_back(box->addButton(QMessageBox::Ok));
  const size_t preferred = prompt.defaultButton < buttons.size() ? prompt.defaultButton : 0;
  box->setDefaultButton(qobject_cast<QPushButton*>(buttons[preferred]));
  // Closing the box or Escape is the leftmost.
  box->setEscapeButton(buttons.front());

  auto answered = std::make_shared<bool>(false);
  auto reply = [answer, answered](int index) {
    if (*answered) return;
    *answered = true;
    if (answer) answer(index);
  };
  QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, reply](QAbstractButton* b) {
    auto it = std::find(buttons.begin(), buttons.end(), b);
    reply(it == buttons.end() ? 0 : int(it - buttons.begin()));
  });
  QObject::connect(box, &QDialog::finished, box, [reply] { reply(0); });
  prompts_.erase(std::remove_if(prompts_.begin(), prompts_.end(), [](auto& p) { return !p; }),
                 prompts_.end());
  prompts_.emplace_back(box);
  box->show();
  box->raise();
  box->activateWindow();
}

std::vector<QMessageBox*> QtDesktop::prompts() const {
  PG_CHECK_THREAD(mainThread_);
  std::vector<QMessageBox*> out;
  for (const auto& p : prompts_)
    if (p) out.push_back(p.data());
  return out;
}

void QtDesktop::openURL(const std::string& url) {
  PG_CHECK_THREAD(mainThread_);
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  if (!u.isValid() || u.scheme().isEmpty()) {
    log("desktop: not a web address: \"" + url + "\"");
    return;
  }
  if (!QDesktopServices::openUrl(u)) log("desktop: no program opened " + url);
}

std::optional<std::string> QtDesktop::environment(const std::string& name) const {
  return environment_.get(name);
}

// Queued, so the handler that asked can return before the loop ends, and a request made before
// exec() still counts once the loop runs.
void QtDesktop::quit() {
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                            Qt::QueuedConnection);
}

}  // namespace pg
