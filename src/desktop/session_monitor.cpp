/*
 * Folds sleep, screensaver, dark-monitor and login-session state into two answers: are the screens
 * awake, and is the session in front. Construction subscribes to D-Bus signals and then reads the
 * present values straight into the flags, without notifying anyone. Later changes pass through
 * `update`, which compares both answers before and after and calls the owner only for one that
 * flipped. SessionMonitor itself only forwards to the QObject that holds the flags and receives
 * the signals.
 */
#include "desktop/session_monitor.h"

#include <unistd.h>

#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>

#include "desktop/dbus_call.h"
#include "platform/log/log.h"

namespace pg {
namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// `service` doubles as the D-Bus interface name in `watchSaver`, so this fits only screensavers
// where the two are equal.
struct Saver {
  QString service;
  QString path;
};
const Saver kFreedesktopSaver{QStringLiteral("org.freedesktop.ScreenSaver"),
                              QStringLiteral("/org/freedesktop/ScreenSaver")};
const Saver kGnomeSaver{QStringLiteral("org.gnome.ScreenSaver"),
                        QStringLiteral("/org/gnome/ScreenSaver")};

}  // namespace

class SessionMonitorImpl : public QObject {
  Q_OBJECT

 public:
  SessionMonitorImpl(SessionMonitor& owner, const QDBusConnection& system,
                     const QDBusConnection& session, std::string sessionId)
      : owner_(owner), system_(system), session_(session), sessionId_(std::move(sessionId)) {
    watchLogin();
    watchSaver(kFreedesktopSaver, freedesktopActive_, SLOT(freedesktopActiveChanged(bool)));
    watchSaver(kGnomeSaver, gnomeActive_, SLOT(gnomeActiveChanged(bool)));
  }

  // One sleeping input is enough: with both `sleeping_` and `gnomeActive_` set, clearing
  // `sleeping_` alone still gives false.
  bool screensAwake() const {
    return !sleeping_ && !freedesktopActive_ && !gnomeActive_ && !monitorsAsleep_;
  }
  void setMonitorsAsleep(bool asleep) {
    update([&] { monitorsAsleep_ = asleep; });
  }
  bool sessionActive() const { return active_ && !locked_; }

 public slots:
  void prepareForSleep(bool sleeping) {
    update([&] { sleeping_ = sleeping; });
  }
  void freedesktopActiveChanged(bool active) {
    update([&] { freedesktopActive_ = active; });
  }
  void gnomeActiveChanged(bool active) {
    update([&] { gnomeActive_ = active; });
  }
  void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                const QStringList& invalidated) {
    // PropertiesChanged reports on whichever interface of the object changed, so others are
    // dropped here.
    if (interface != kSession) return;
    // Both properties change inside one `update`, so a signal carrying Active and LockedHint
    // together causes at most one `sessionChanged`.
    update([&] {
      for (const char* name : {"Active", "LockedHint"}) {
        const QString key = QString::fromLatin1(name);
        if (auto it = changed.find(key); it != changed.end()) {
          sessionValue(key) = it->toBool();
        } else if (invalidated.contains(key)) {
          readSessionProperty(key);
        }
      }
    });
  }

 private:
  // Any key other than "Active" lands on `locked_`; callers must pass only "Active" or
  // "LockedHint".
  bool& sessionValue(const QString& key) {
    return key == QLatin1String("Active") ? active_ : locked_;
  }

  // Runs `change`, then tells the owner which of its two answers flipped.
  template <class F>
  void update(F&& change) {
    // The combined answers are compared, not the flags: if a screensaver starts while `sleeping_`
    // is already true, `screensAwake()` stays false and nobody is called.
    const bool screens = screensAwake();
    const bool session = sessionActive();
    change();
    if (screens != screensAwake() && owner_.screensChanged) owner_.screensChanged();
    if (session != sessionActive() && owner_.sessionChanged) owner_.sessionChanged();
  }

  void watchLogin() {
    if (!system_.isConnected()) {
      log("session: no system bus (" + system_.lastError().message().toStdString() +
          "); sleep and session changes are not followed");
      return;
    }
    // Subscribing comes before the read below, so a change falling between the two still arrives
    // as a signal.
    system_.connect(kLogin, kLoginPath, kManager, QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
    QString error;
    if (auto v = dbusProperty(system_, kLogin, kLoginPath, kManager,
                              QStringLiteral("PreparingForSleep"), &error)) {
      // Set directly rather than through `update`: this runs during construction, when there is no
      // earlier answer to compare with.
      sleeping_ = v->toBool();
    }

    sessionPath_ = findSession(&error);
    if (sessionPath_.isEmpty()) {
      log("session: no login session found (" + error.toStdString() + "); counting it as active");
      return;
    }
    system_.connect(kLogin, sessionPath_, kProperties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    // If Active cannot be read, LockedHint is not tried, and both keep their defaults, active and
    // unlocked.
    if (!readSessionProperty(QStringLiteral("Active"))) return;
    readSessionProperty(QStringLiteral("LockedHint"));
  }

  // Asks by session id first and falls back to this process's pid when the id is empty or its
  // lookup yields nothing. An empty result means that neither worked.
  QString findSession(QString* error) {
    QVariantList reply;
    if (!sessionId_.empty()) {
      if (auto r = dbusCall(system_, kLogin, kLoginPath, kManager, QStringLiteral("GetSession"),
                            {QString::fromStdString(sessionId_)}, error))
        reply = *r;
    }
    if (reply.isEmpty()) {
      if (auto r = dbusCall(system_, kLogin, kLoginPath, kManager,
                            QStringLiteral("GetSessionByPID"), {uint(getpid())}, error))
        reply = *r;
    }
    if (reply.isEmpty()) return {};
    return reply.first().value<QDBusObjectPath>().path();
  }

  // Writes the flag without notifying; a caller that needs the owner told must wrap it in
  // `update`, as `sessionPropertiesChanged` does. On failure the flag keeps its value, and only
  // the first failure is logged.
  bool readSessionProperty(const QString& name) {
    QString error;
    auto v = dbusProperty(system_, kLogin, sessionPath_, kSession, name, &error);
    if (!v) {
      if (!loggedSession_) {
        log("session: cannot read " + name.toStdString() + " of " + sessionPath_.toStdString() +
            " (" + error.toStdString() + "); counting the session as active");
        loggedSession_ = true;
      }
      return false;
    }
    sessionValue(name) = v->toBool();
    return true;
  }

  // `active` must be a member of this object, because the unregistration handler keeps a reference
  // to it long after this call returns.
  void watchSaver(const Saver& saver, bool& active, const char* slot) {
    if (!session_.isConnected()) {
      // Runs once per screensaver on the same bus, so the flag keeps a missing bus to one log
      // line.
      if (!loggedSessionBus_) {
        log("session: no session bus (" + session_.lastError().message().toStdString() +
            "); screensavers are not followed");
        loggedSessionBus_ = true;
      }
      return;
    }
    session_.connect(saver.service, saver.path, saver.service, QStringLiteral("ActiveChanged"),
                     this, slot);
    // Parented to this object, so it is deleted along with it.
    auto* watcher = new QDBusServiceWatcher(saver.service, session_,
                                            QDBusServiceWatcher::WatchForUnregistration, this);
    // A screensaver that dies while active would otherwise hold the scenes forever.
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this, &active] { update([&] { active = false; }); });
    QString error;
    auto reply = dbusCall(session_, saver.service, saver.path, saver.service,
                          QStringLiteral("GetActive"), {}, &error);
    // The subscription above stays in place, so a screensaver that starts later is still followed
    // through ActiveChanged.
    if (!reply || reply->isEmpty()) {
      log("session: " + saver.service.toStdString() + " not available (" + error.toStdString() +
          "); counting it as inactive");
      return;
    }
    active = reply->first().toBool();
  }

  SessionMonitor& owner_;
  QDBusConnection system_;
  QDBusConnection session_;
  const std::string sessionId_;
  // Empty until `watchLogin` finds a session; property reads are made only after that.
  QString sessionPath_;
  bool sleeping_ = false;
  bool monitorsAsleep_ = false;
  bool freedesktopActive_ = false;
  bool gnomeActive_ = false;
  // The defaults describe an awake, active, unlocked session, so an input that cannot be read
  // holds nothing back.
  bool active_ = true;
  bool locked_ = false;
  bool loggedSession_ = false;
  bool loggedSessionBus_ = false;
};

// The callbacks are still empty while this runs, so the owner must query the initial state itself.
SessionMonitor::SessionMonitor(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                               std::string sessionId)
    : impl_(std::make_unique<SessionMonitorImpl>(*this, systemBus, sessionBus,
                                                 std::move(sessionId))) {}

// Defined here because `unique_ptr` needs the complete SessionMonitorImpl to delete it, and the
// header only declares that class.
SessionMonitor::~SessionMonitor() = default;

bool SessionMonitor::screensAwake() const {
  return impl_->screensAwake();
}

void SessionMonitor::setMonitorsAsleep(bool asleep) {
  impl_->setMonitorsAsleep(asleep);
}

bool SessionMonitor::sessionActive() const {
  return impl_->sessionActive();
}

}  // namespace pg

#include "session_monitor.moc"
