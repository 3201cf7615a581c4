#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>
#include <memory>
#include <string>

#include "desktop/harness/session_harness.h"

namespace pg::testing {

// One QCoreApplication for the process, made on first use.
QCoreApplication& coreApp();

// Two private buses standing in for the system and the session bus.
class BusTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // A call on a mock's org.freedesktop.DBus.Mock interface (or any other).
  void call(const QString& service, const QString& path, const QString& interface,
            const QString& method, const QVariantList& args, bool system = true);
  // Every signal the mocks sent so far has reached our slots.
  void settle();

  std::unique_ptr<PrivateBus> system;
  std::unique_ptr<PrivateBus> session;
  QDBusConnection systemConnection{QString()};
  QDBusConnection sessionConnection{QString()};
};

}  // namespace pg::testing
