#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/harness/session_harness.h"

namespace pg::testing {

// The program under a real X server with private buses: Xvfb with the RandR monitors
// and the window manager asked for, a system and a session bus of their own (nothing
// on them), and a home with the XDG folders. The program runs in it as a child
// (`environment()`), or, with `inProcess`, this process joins it and its desktop is
// made here. Made once per test process and kept.
class XDesktopSession {
 public:
  struct Options {
    int width = 2624, height = 900;
    // The first is the primary one; none leaves Xvfb's one screen.
    std::vector<XSession::Monitor> monitors;
    std::string windowManager = "openbox";  // "openbox", "xfwm4", "i3"; empty: none
    bool systemBus = true;
    // This process as a client of the session, as the program would be started in
    // it: the environment (with `extraEnvironment` on top) set before Qt starts, and
    // a QApplication of this name made on it. Otherwise a QCoreApplication is made
    // when there is none (the session's waits run its event loop).
    std::string inProcess;
    std::map<std::string, std::string> extraEnvironment;
  };

  explicit XDesktopSession(Options options);
  XDesktopSession(const XDesktopSession&) = delete;
  XDesktopSession& operator=(const XDesktopSession&) = delete;

  // Empty when every part started; else what did not, for the test to report.
  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }

  XSession& x() { return *x_; }
  const std::string& display() const { return x_->display(); }
  PrivateBus& sessionBus() { return *session_; }
  // Null when not asked for.
  PrivateBus* systemBus() { return system_.get(); }
  const std::filesystem::path& home() const { return home_.path(); }

  // What a program of the session sees: DISPLAY, Qt on xcb, HOME and the XDG folders
  // (config, data, cache and a private runtime folder) under `home` (the session's
  // when empty, else one the test made with makeHome), both buses, English in UTF-8.
  std::map<std::string, std::string> environment(const std::filesystem::path& home = {}) const;
  // The folders environment() names, under `home`.
  static void makeHome(const std::filesystem::path& home);

 private:
  void enter(const Options& options);
  std::string fail(const std::string& why);

  TempDir home_;
  std::unique_ptr<XSession> x_;
  std::unique_ptr<PrivateBus> system_;
  std::unique_ptr<PrivateBus> session_;
  std::string error_;
};

}  // namespace pg::testing
