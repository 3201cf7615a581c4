/*
 * Makes blocking D-Bus calls and property reads, a property read being one such call to Get with
 * the default time-out, and reports failure as an empty optional, with the reason in `error` if
 * the caller passed one.
 */
#include "desktop/dbus_call.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace pg {

std::optional<QVariantList> dbusCall(const QDBusConnection& bus, const QString& service,
                                     const QString& path, const QString& interface,
                                     const QString& method, const QVariantList& args,
                                     QString* error, int timeoutMs) {
  if (!bus.isConnected()) {
    if (error) *error = QStringLiteral("bus not connected");
    return std::nullopt;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
  call.setArguments(args);
  QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  // A time-out ends up here too, because Qt hands it back as an error message.
  if (reply.type() != QDBusMessage::ReplyMessage) {
    if (error) *error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return std::nullopt;
  }
  // A method that returns nothing gives an empty list, which is still a success and distinct from
  // nullopt.
  return reply.arguments();
}

std::optional<QVariant> dbusProperty(const QDBusConnection& bus, const QString& service,
                                     const QString& path, const QString& interface,
                                     const QString& name, QString* error) {
  auto reply = dbusCall(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                        QStringLiteral("Get"), {interface, name}, error);
  if (!reply) return std::nullopt;
  if (reply->isEmpty()) {
    if (error) *error = QStringLiteral("empty reply");
    return std::nullopt;
  }
  QVariant v = reply->first();
  // Get declares its result as a variant, so the value arrives inside a QDBusVariant and one layer
  // is taken off.
  if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  return v;
}

}  // namespace pg
