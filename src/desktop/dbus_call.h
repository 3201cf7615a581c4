#pragma once
#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace pg {

// A blocking D-Bus call with a short time-out, so a hung service cannot stall the
// start. The reply's arguments, or none with `error` set.
std::optional<QVariantList> dbusCall(const QDBusConnection& bus, const QString& service,
                                     const QString& path, const QString& interface,
                                     const QString& method, const QVariantList& args,
                                     QString* error, int timeoutMs = 1500);

// org.freedesktop.DBus.Properties.Get, unwrapped.
std::optional<QVariant> dbusProperty(const QDBusConnection& bus, const QString& service,
                                     const QString& path, const QString& interface,
                                     const QString& name, QString* error);

}  // namespace pg
