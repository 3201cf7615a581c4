#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

class QDBusConnection;

namespace pg::testing {

// Who a child runs as when not as the test itself.
struct Credentials {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  // The account's ids and groups; none when there is no such account.
  static std::optional<Credentials> of(const std::string& user);
};

// A program the test started; stopped (TERM, then KILL after a few seconds) when
// dropped. Its output goes to a pipe the test can read lines from, or to a file.
class Child {
 public:
  struct Options {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // added to (or replacing) ours
    bool pipeStdin = false;
    bool pipeStdout = false;
    std::string logFile;  // stdout and stderr when not piped; /dev/null when empty
    // Another account (the log file is opened before the switch, as the test).
    std::optional<Credentials> user = std::nullopt;
    std::string workDir = "";        // where it starts; ours when empty
    bool inheritEnvironment = true;  // false: `env` is all it gets
  };
  explicit Child(Options options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool running();
  // How it ended once it has: its exit status, or minus the signal that ended it.
  std::optional<int> exitStatus() const { return exitStatus_; }
  // The next line of its output, waiting up to `seconds` for it.
  std::optional<std::string> readLine(double seconds);
  bool writeLine(const std::string& line);
  // Everything it writes until it closes its output, waiting up to `seconds`.
  std::string readAll(double seconds);
  // TERM, wait up to `seconds`, then KILL. Returns whether it ended on TERM.
  bool stop(double seconds = 5);

 private:
  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// Runs a program to its end and returns what it printed.
std::string runAndRead(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env = {});

// A program run to its end: exit status (-1 when it did not end in time or died of
// a signal) and what it wrote to stdout and stderr.
struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};
Finished runToEnd(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env = {}, double seconds = 60);
// The same with a Child's options (account, folder, environment); the pipes and the
// log file are its own.
Finished runToEnd(const Child::Options& options, double seconds = 60);

// Runs the Qt event loop until `condition` holds or `seconds` pass. Needs a
// QCoreApplication.
bool waitUntil(const std::function<bool()>& condition, double seconds = 10);

// Whether a program can be found on PATH.
bool haveProgram(const std::string& name);

// A private D-Bus daemon standing in for the system or the session bus.
class PrivateBus {
 public:
  // Starts nothing by itself: every service a test needs, it runs.
  PrivateBus();
  // A session bus as a desktop session has one: the services installed in the stock
  // folders (dconf, gvfs, a panel's applets) start when first called, with `env`
  // (the session's HOME, XDG folders and DISPLAY).
  explicit PrivateBus(const std::map<std::string, std::string>& env);
  bool ok() const { return !address_.empty(); }
  const std::string& address() const { return address_; }
  // A Qt connection to it under `name`.
  QDBusConnection connect(const std::string& name) const;

 private:
  void start(const std::string& config, const std::map<std::string, std::string>& env);
  std::unique_ptr<Child> daemon_;
  std::string address_;
};

// A python3-dbusmock service: a template ("upower", "logind", "gnome_screensaver")
// or, with `objectPath` and `interface`, a bare object named `name`.
class DBusMock {
 public:
  DBusMock(const PrivateBus& bus, const std::string& busName, std::vector<std::string> args,
           bool system);
  static std::unique_ptr<DBusMock> fromTemplate(const PrivateBus& bus, const std::string& busName,
                                                const std::string& templateName, bool system);
  bool ok() const { return ok_; }
  void stop() { process_.reset(); }

 private:
  std::unique_ptr<Child> process_;
  bool ok_ = false;
};

// Xvfb with a window manager (openbox unless told) and RandR monitors defined by
// x_monitors.py.
class XSession {
 public:
  struct Monitor {
    std::string name;
    int x, y, width, height;
  };
  explicit XSession(int width = 2624, int height = 900);
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  bool setMonitor(const Monitor& m, bool primary = false);
  bool deleteMonitor(const std::string& name);
  // The EDID (hex) of the monitor on the server's one output, which belongs to the
  // first monitor set (or the next one set after it was deleted); empty removes it.
  bool setEdid(const std::string& hex);
  // "openbox", "xfwm4" or "i3"; ready once it names its check window. `argv`, when
  // given, starts it as that instead (a window manager with its stock options).
  bool startWindowManager(const std::string& which = "openbox",
                          const std::vector<std::string>& argv = {});
  void stopWindowManager();
  bool windowManagerRunning() const { return wm_ != nullptr; }
  const std::string& windowManager() const { return wmName_; }
  // For programs of the session started by a test (HOME and XDG folders of its own,
  // the session bus once set).
  std::map<std::string, std::string> environment() const;
  void setSessionBus(const std::string& address) { sessionBus_ = address; }

 private:
  std::unique_ptr<Child> server_;
  std::unique_ptr<Child> monitors_;
  std::unique_ptr<Child> wm_;
  std::string wmName_;
  std::string display_;
  std::string sessionBus_;
  TempDir home_;
};

std::string sourcePath(const std::string& relative);

}  // namespace pg::testing
