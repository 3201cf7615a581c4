#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "app/menu_control.h"

namespace pg {

class Application;

// The running program's control interface on the session bus: the menu's items,
// modes and commands, its state as JSON, a signal when that changes, and the menu
// at the pointer. Everything goes through MenuControl, so a call can do exactly
// what a click on the tray menu could. Described by com.orravane.PelloryGarden.xml.
class ControlService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.orravane.PelloryGarden")

 public:
  static constexpr const char* kRefused = "com.orravane.PelloryGarden.Error.Refused";
  static constexpr const char* kInvalidArgument =
      "com.orravane.PelloryGarden.Error.InvalidArgument";

  // `showMenu` pops the tray's menu up at the pointer.
  ControlService(Application& app, std::function<void()> showMenu);
  ~ControlService() override;

  // Exports the object and takes the bus name; false (logged) when either fails,
  // and the program runs on without it.
  bool registerOn(QDBusConnection bus);

 public Q_SLOTS:
  Q_SCRIPTABLE void ChooseMode(const QString& mode);
  Q_SCRIPTABLE void ChooseScreenMode(const QString& screen, const QString& mode);
  Q_SCRIPTABLE void Activate(const QString& action, const QString& argument);
  Q_SCRIPTABLE QString GetState();
  Q_SCRIPTABLE QString GetMenu();
  Q_SCRIPTABLE void ShowMenu();
  Q_SCRIPTABLE void SetFrameBudget(int percent);

 Q_SIGNALS:
  Q_SCRIPTABLE void StateChanged(const QString& state);

 private:
  void reply(const ControlResult& result, const QString& what);

  MenuControl control_;
  std::function<void()> showMenu_;
  QDBusConnection bus_{QString()};
  bool registered_ = false;
};

}  // namespace pg
