/*
 * Follows the active power profile on the system bus and reduces it to one flag. The first read,
 * property signals and the service's coming and going all pass through set(), which logs and
 * notifies the owner only when the flag flips. There is no polling: without the service the flag
 * is false until it registers.
 */
#include "desktop/power_profile_monitor.h"

#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "desktop/dbus_call.h"
#include "platform/log/log.h"

namespace pg {
namespace {
const QString kService = QStringLiteral("net.hadess.PowerProfiles");
const QString kPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString kInterface = QStringLiteral("net.hadess.PowerProfiles");
const QString kProperty = QStringLiteral("ActiveProfile");
}  // namespace

class PowerProfileMonitorImpl : public QObject {
  Q_OBJECT

 public:
  PowerProfileMonitorImpl(PowerProfileMonitor& owner, const QDBusConnection& bus)
      : owner_(owner), bus_(bus) {
    // Without a bus nothing is subscribed, and `saver` keeps its initial false.
    if (!bus_.isConnected()) return;
    bus_.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    auto* watcher =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { read(); });
    // An empty profile stands for "no service" and clears the flag.
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { set(QString()); });
    read();
  }

  bool saver = false;

 public slots:
  // The signal covers the interface's other properties too, so only ActiveProfile is acted on; if
  // it is merely invalidated, its value must be fetched.
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated) {
    if (interface != kInterface) return;
    if (auto it = changed.find(kProperty); it != changed.end())
      set(it->toString());
    else if (invalidated.contains(kProperty))
      read();
  }

 private:
  void read() {
    QString error;
    // A failed read is treated like an absent service, and the error text is not logged.
    auto profile = dbusProperty(bus_, kService, kPath, kInterface, kProperty, &error);
    set(profile ? profile->toString() : QString());
  }

  void set(const QString& profile) {
    // Other profiles are all alike here: going from "balanced" to "performance" leaves the value
    // false and returns silently.
    const bool value = profile == QStringLiteral("power-saver");
    if (value == saver) return;
    saver = value;
    log(std::string("power: ") +
        (saver ? "power-saver profile; the wallpaper's frame budget is halved"
               : "power-saver profile left; the wallpaper's frame budget is whole again"));
    // During construction `changed` is still empty, because the owner declares it before impl_; a
    // flip in the first read is therefore logged but not announced.
    if (owner_.changed) owner_.changed();
  }

  PowerProfileMonitor& owner_;
  QDBusConnection bus_;
};

PowerProfileMonitor::PowerProfileMonitor(const QDBusConnection& systemBus)
    : impl_(std::make_unique<PowerProfileMonitorImpl>(*this, systemBus)) {}

PowerProfileMonitor::~PowerProfileMonitor() = default;

bool PowerProfileMonitor::powerSaver() const {
  return impl_->saver;
}

}  // namespace pg

#include "power_profile_monitor.moc"
