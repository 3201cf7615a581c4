/*
 * Tracks mains or battery from two sources, UPower and the power-supply folder, with one active at
 * a time. Signals and service changes on the bus choose the source: a value from UPower stops the
 * poll timer, and a failed read or a lost service starts it. Both sources end in set(), which
 * stores the answer and tells the owner only when it flips.
 */
#include "desktop/power_monitor.h"

#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include "desktop/dbus_call.h"
#include "desktop/power_supply.h"
#include "platform/log/log.h"

namespace pg {
namespace {
const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");
const QString kInterface = QStringLiteral("org.freedesktop.UPower");
}  // namespace

class PowerMonitorImpl : public QObject {
  Q_OBJECT

 public:
  // The subscriptions come before the first read, so a change right after that read is not missed.
  // The timer is only configured here; useFolder() starts it.
  PowerMonitorImpl(PowerMonitor& owner, const QDBusConnection& bus, PowerMonitor::Options options)
      : owner_(owner), bus_(bus), options_(std::move(options)) {
    poll_.setInterval(options_.pollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, [this] { readFolder(); });
    if (bus_.isConnected()) {
      bus_.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"), this,
                   SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
      watcher_ =
          new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
      connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { readUPower(); });
      connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
              [this] { useFolder(QStringLiteral("UPower left the bus")); });
      readUPower();
    } else {
      useFolder(QStringLiteral("no system bus: ") + bus_.lastError().message());
    }
  }

  // Mains is assumed until a source says otherwise.
  bool onAC = true;
  bool upower = false;

 public slots:
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated) {
    if (interface != kInterface) return;
    if (auto it = changed.find(QStringLiteral("OnBattery")); it != changed.end()) {
      // A value in the signal proves that UPower is there, so polling can stop without another
      // call.
      upower = true;
      poll_.stop();
      set(!it->toBool());
    } else if (invalidated.contains(QStringLiteral("OnBattery"))) {
      // An invalidated property comes by name without its value, so it has to be fetched.
      readUPower();
    }
  }

 private:
  void readUPower() {
    QString error;
    auto onBattery =
        dbusProperty(bus_, kService, kPath, kInterface, QStringLiteral("OnBattery"), &error);
    if (!onBattery) {
      useFolder(QStringLiteral("UPower unavailable (") + error + QStringLiteral(")"));
      return;
    }
    // Coming back from the folder rearms the log line, so a later loss of UPower is reported
    // again.
    if (!upower) loggedFallback_ = false;
    upower = true;
    poll_.stop();
    set(!onBattery->toBool());
  }

  void useFolder(const QString& why) {
    upower = false;
    if (!loggedFallback_) {
      log("power: " + why.toStdString() + "; reading " + options_.powerSupplies.string());
      loggedFallback_ = true;
    }
    // Starting an active timer again would restart its interval. The read below gives an answer at
    // once instead of after the first tick.
    if (!poll_.isActive()) poll_.start();
    readFolder();
  }

  void readFolder() { set(onACFromPowerSupplies(options_.powerSupplies)); }

  void set(bool value) {
    if (value == onAC) return;
    // Stored before the callback, which may ask onAC() and must see the new value.
    onAC = value;
    if (owner_.changed) owner_.changed();
  }

  PowerMonitor& owner_;
  QDBusConnection bus_;
  PowerMonitor::Options options_;
  QTimer poll_;
  QDBusServiceWatcher* watcher_ = nullptr;
  bool loggedFallback_ = false;
};

// The first read can reach set() while impl_ is still being built. `changed` is declared before
// impl_ in the class, so it already exists and is empty; swapping the two would read an
// unconstructed function.
PowerMonitor::PowerMonitor(const QDBusConnection& systemBus, Options options)
    : impl_(std::make_unique<PowerMonitorImpl>(*this, systemBus, std::move(options))) {}

// Defined here because unique_ptr needs the complete PowerMonitorImpl to delete it.
PowerMonitor::~PowerMonitor() = default;

bool PowerMonitor::onAC() const {
  return impl_->onAC;
}

bool PowerMonitor::usingUPower() const {
  return impl_->upower;
}

}  // namespace pg

#include "power_monitor.moc"
