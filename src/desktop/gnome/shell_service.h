#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

namespace pg {

class ShellReports;

// The shell's side channel to the wallpaper on the session bus: what hides each
// screen, told by the shell extension. Only the process that owns org.gnome.Shell
// may speak here; nobody else can pause a screen. Described by
// com.orravane.PelloryGarden.Shell.xml. Main thread only.
class ShellService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.orravane.PelloryGarden.Shell")

 public:
  static constexpr const char* kObjectPath = "/com/orravane/PelloryGarden/Shell";
  static constexpr const char* kShellName = "org.gnome.Shell";

  // `reports` outlives the service.
  explicit ShellService(ShellReports& reports);
  ~ShellService() override;

  // Exports the object on `bus`; false (logged) when it cannot.
  bool registerOn(QDBusConnection bus);

 public Q_SLOTS:
  Q_SCRIPTABLE void SetScreenHidden(const QString& connector, const QStringList& reasons);

 private:
  // The caller owns the shell's name on this bus right now.
  bool fromShell(QString& why);

  ShellReports& reports_;
  QDBusConnection bus_{QString()};
  bool registered_ = false;
};

}  // namespace pg
