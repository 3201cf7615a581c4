/*
 * Tells the user how to reach the program when no tray turns up. The constructor starts a one-time
 * timer whose check() asks for the tray, logs the advice and may send a desktop notification. From
 * then on savingChanged() also reports when saving fails or recovers. Notifications are sent
 * without waiting; the id that comes back lets a later one replace or close the notice about
 * saving.
 */
#include "desktop/no_tray_notice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "app/text.h"
#include "platform/defaults/defaults.h"
#include "platform/environment/environment.h"
#include "platform/locale/language.h"
#include "platform/log/log.h"

namespace pg {
namespace {
constexpr const char* kToldKey = "toldNoTray";
}  // namespace

NoTrayNotice::Hint NoTrayNotice::hintFor(const Environment& env) {
  // The colons make whole entries match. An unset variable gives "::", which holds no entry and so
  // no hint.
  const std::string desktops = ":" + env.get("XDG_CURRENT_DESKTOP").value_or("") + ":";
  return desktops.find(":GNOME:") != std::string::npos ? Hint::gnomeExtension : Hint::none;
}

NoTrayNotice::NoTrayNotice(QDBusConnection sessionBus, Defaults& defaults,
                           std::function<bool()> trayAvailable, Hint hint, int delayMs)
    : bus_(std::move(sessionBus)),
      defaults_(defaults),
      trayAvailable_(std::move(trayAvailable)),
      hint_(hint) {
  timer_.setSingleShot(true);
  timer_.setInterval(delayMs);
  // The lambda may use `this` because the timer is a member and cannot fire after the object is
  // gone.
  QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
  timer_.start();
  // Changes reported before the timer fires are passed over, as told_ is still false; check() asks
  // for the state itself.
  defaults_.watchSaving(*this);
}

NoTrayNotice::~NoTrayNotice() {
  defaults_.unwatchSaving(*this);
}

std::string NoTrayNotice::text(bool savingFails, Hint hint) {
  const std::string saving = savingFails ? Text::notSaving() + L("。", ". ") : "";
  // Each piece brings its own joint. The main English text ends at "--help" without a full stop,
  // so the English hint opens with one; the Japanese main text already ends in its own.
  const std::string gnome =
      hint == Hint::gnomeExtension
          ? L("GNOME "
              "では、シェル拡張を有効にすると壁紙がデスクトップとアクティビティ画面に表示され、"
              "トップバーにメニューが出ます: gnome-extensions enable pellory-garden@orravane.com",
              ". On GNOME, turn on its shell extension to show the wallpaper on the desktop and "
              "in the overview, with its menu in the top bar: gnome-extensions enable "
              "pellory-garden@orravane.com")
          : std::string();
  return saving +
         L("トレイが見つかりません。Pellory Garden をもう一度起動するとマウスの位置にメニューが"
           "開きます。端末からの操作は pellory-garden --help をご覧ください。",
           "No system tray found. Start Pellory Garden again to open its menu at the mouse "
           "pointer, or control it from a terminal: pellory-garden --help") +
         gnome;
}

void NoTrayNotice::check() {
  // An empty trayAvailable_ counts as no tray.
  if (trayAvailable_ && trayAvailable_()) return;
  told_ = true;
  const bool failing = defaults_.savingFails();
  log("tray: " + text(failing, hint_));
  if (failing) {
    // The stored key is neither read nor set on this path: a start on which saving fails notifies
    // again even if the user was told before, and does not use up the one-time notice.
    notify(text(true, hint_), 0, [this](uint id) { savingNotice_ = id; });
    return;
  }
  if (defaults_.boolean(kToldKey).value_or(false)) return;
  // The key is set only once the service has answered with an id. If the notification fails, the
  // next start without a tray tries again.
  notify(text(false, hint_), 0, [this](uint) { defaults_.setBoolean(kToldKey, true); });
}

// Without a tray this is the only place the user can learn of it.
void NoTrayNotice::savingChanged(bool failing) {
  if (!told_) return;  // said at the check, if it still holds then
  log(failing ? "tray: " + Text::notSaving() : "tray: changes are being saved again");
  if (failing) {
    // With no earlier notice savingNotice_ is 0, which opens a new notification; otherwise the one
    // on screen is replaced in place.
    notify(Text::notSaving(), savingNotice_, [this](uint id) { savingNotice_ = id; });
  } else if (savingNotice_ != 0 && bus_.isConnected()) {
    bus_.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                  QStringLiteral("/org/freedesktop/Notifications"),
                                                  QStringLiteral("org.freedesktop.Notifications"),
                                                  QStringLiteral("CloseNotification"))
                   << savingNotice_);
    // Forgotten so that the next failure opens a new notification instead of naming the closed
    // one.
    savingNotice_ = 0;
  }
}

void NoTrayNotice::notify(const std::string& text, uint replaces, std::function<void(uint)> sent) {
  if (!bus_.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The order and the types are fixed by the Notify method: `replaces` has to go out as unsigned
  // and the timeout as signed. A timeout of -1 leaves the duration to the service.
  notify.setArguments({QStringLiteral("Pellory Garden"), replaces, QStringLiteral("pellory-garden"),
                       QStringLiteral("Pellory Garden"), QString::fromStdString(text),
                       QStringList(), QVariantMap(), int(-1)});
  // Not waited for: with no notification service the log line is all there is.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), &timer_);
  // The watcher is a child of timer_, so it dies with this object; a late reply then cannot run
  // `sent`, whose lambdas use `this`.
  QObject::connect(
      watcher, &QDBusPendingCallWatcher::finished, watcher,
      [sent = std::move(sent)](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
          log("tray: no desktop notification (" + reply.error().message().toStdString() + ")");
        else
          sent(reply.value());
        // Deleted later because this code runs inside the watcher's own signal.
        w->deleteLater();
      });
}

}  // namespace pg
