/*
 * Checks once, a delay after construction, whether a tray exists. If not, it records that, logs
 * the hint and may send a desktop notification, whose reply decides whether the hint is marked as
 * shown. The timer and the reply both need a running Qt event loop.
 */
#include "desktop/no_tray_notice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/defaults/defaults.h"
#include "platform/locale/language.h"
#include "platform/log/log.h"

namespace pg {
namespace {
constexpr const char* kToldKey = "toldNoTray";
}  // namespace

NoTrayNotice::NoTrayNotice(QDBusConnection sessionBus, Defaults& defaults,
                           std::function<bool()> trayAvailable, int delayMs)
    : bus_(std::move(sessionBus)), defaults_(defaults), trayAvailable_(std::move(trayAvailable)) {
  timer_.setSingleShot(true);
  timer_.setInterval(delayMs);
  // The lambda holds `this` safely because the timer is a member and dies with the object.
  QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
  timer_.start();
}

std::string NoTrayNotice::text() {
  return L(
      "トレイが見つかりません。Pellory Garden をもう一度起動するとマウスの位置にメニューが"
      "開きます。端末からの操作は pellory-garden --help をご覧ください。",
      "No system tray found. Start Pellory Garden again to open its menu at the mouse "
      "pointer, or control it from a terminal: pellory-garden --help");
}

void NoTrayNotice::check() {
  // An empty function counts as no tray.
  if (trayAvailable_ && trayAvailable_()) return;
  told_ = true;
  log("tray: " + text());
  if (defaults_.boolean(kToldKey).value_or(false) || !bus_.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The types must match the Notify signature, hence the explicit uint: id 0 replaces no earlier
  // notification, and -1 leaves the timeout to the service.
  notify.setArguments({QStringLiteral("Pellory Garden"), uint(0), QStringLiteral("pellory-garden"),
                       QStringLiteral("Pellory Garden"), QString::fromStdString(text()),
                       QStringList(), QVariantMap(), int(-1)});
  // Not waited for: with no notification service the log line is all there is.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), &timer_);
  // The watcher is a child of timer_, so it is destroyed with this object and its callback can't
  // outlive `this`. On an error the key stays unset, and the next start without a tray tries
  // again.
  QObject::connect(
      watcher, &QDBusPendingCallWatcher::finished, watcher, [this](QDBusPendingCallWatcher* w) {
        if (w->isError())
          log("tray: no desktop notification (" + w->error().message().toStdString() + ")");
        else
          defaults_.setBoolean(kToldKey, true);
        w->deleteLater();
      });
}

}  // namespace pg
