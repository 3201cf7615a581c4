#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/harness/session_harness.h"
#include "desktop/harness/virtual_pointer.h"

namespace pg::testing {

// A Wayland session of its own: sway on its headless backend (software rendering),
// a private session bus, a home and runtime folder. Run by root, as sway insists,
// everything in it runs as an unprivileged account made for the purpose.
class SwaySession {
 public:
  struct Options {
    int outputs = 1;                 // headless outputs at the start
    int width = 1280, height = 800;  // the first output; the others 1024x600
    std::string extraConfig;         // appended to sway's configuration
  };
  struct Output {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    bool active = false;
  };

  // The account the session runs as when the test runs as root.
  static constexpr const char* kUser = "pg-wayland-test";

  // The programs the session needs that are not installed, comma separated; empty
  // when all are there.
  static std::string missingPrograms();

  explicit SwaySession(Options options);
  SwaySession() : SwaySession(Options{}) {}
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  bool ok() const { return error_.empty(); }
  // Why it did not start, with the end of sway's log.
  const std::string& error() const { return error_; }

  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& runtimeDir() const { return runtime_; }
  const std::string& waylandDisplay() const { return waylandDisplay_; }
  const std::string& busAddress() const { return busAddress_; }
  const std::filesystem::path& swayLog() const { return swayLog_; }
  // Whom its programs run as; none when that is the test itself.
  const std::optional<Credentials>& user() const { return user_; }
  // What its programs see: PATH, locale and sanitizer settings, HOME and the XDG
  // folders, WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, SWAYSOCK.
  // Never DISPLAY.
  std::map<std::string, std::string> environment() const;

  // A program of the session, running until stopped or dropped; `env` adds to
  // environment(). Its output goes to `logFile` (written as the test).
  std::unique_ptr<Child> start(const std::vector<std::string>& argv,
                               const std::map<std::string, std::string>& env = {},
                               const std::string& logFile = "");
  // A program of the session run to its end.
  Finished run(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& env = {}, double seconds = 60);
  Finished swaymsg(const std::vector<std::string>& args);

  // A copy of `program` where the session's account can run it (the build may sit
  // in a folder only the test can read); the program itself when no copy is needed.
  std::filesystem::path installProgram(const std::filesystem::path& program);
  // Hands a file or folder the test wrote in home() to the session's account.
  void giveToUser(const std::filesystem::path& path) const;

  // A PNG of one output (all of them when empty) at `path`; empty on failure, with
  // grim's message in lastError().
  std::string screenshot(const std::filesystem::path& path, const std::string& output = "");
  // A new headless output; its name, or empty when none came.
  std::string createOutput();
  std::vector<Output> outputs();
  const std::string& lastError() const { return lastError_; }

  // Moves a pointer of the test's to (x, y) in the output layout and clicks
  // `button` (0x110 left, 0x111 right). The pointer stays for the session: clients
  // learn of it once, on its first use.
  bool click(int x, int y, uint32_t button);

  // The compositor goes away (TERM); programs of the session stay.
  void stop();
  bool running();

 private:
  Child::Options optionsFor(const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& env) const;
  bool startBus();
  bool startSway(const Options& options);
  std::string fail(const std::string& why);

  std::filesystem::path root_;  // ours: home, runtime, bin, logs
  std::filesystem::path home_, runtime_, bin_;
  std::filesystem::path swayLog_;
  std::optional<Credentials> user_;
  std::map<std::string, std::string> passedOn_;  // from the test's environment
  std::unique_ptr<Child> bus_;
  std::unique_ptr<Child> sway_;
  std::unique_ptr<VirtualPointer> pointer_;
  std::string busAddress_;
  std::string waylandDisplay_;
  std::string error_;
  std::string lastError_;
};

}  // namespace pg::testing
