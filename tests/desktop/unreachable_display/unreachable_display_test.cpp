// The program as the test account, as a user starts it, where it cannot reach the
// display: it says so in one line and exits with 2 (an abort would be -1 here).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "desktop/harness/session_harness.h"
#include "testing/temp_dir.h"

namespace pg::testing {
namespace {
namespace fs = std::filesystem;

// An X display number nothing listens on.
std::string freeDisplay() {
  for (int n = 90; n < 400; ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
  return ":399";
}

class UnreachableDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = Credentials::of("pg-wayland-test");
    if (::geteuid() == 0 && !user_) GTEST_SKIP() << "no account pg-wayland-test";
    fs::permissions(dir_.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const fs::path& p : {home(), runtime()}) {
      fs::create_directories(p);
      fs::permissions(p, fs::perms::owner_all);
      if (user_ && ::geteuid() == 0) {
        ASSERT_EQ(::chown(p.c_str(), user_->uid, user_->gid), 0);
      }
    }
  }
  fs::path home() const { return dir_ / "home"; }
  fs::path runtime() const { return dir_ / "runtime"; }

  Finished run(std::map<std::string, std::string> env) {
    Child::Options o;
    o.argv = {(fs::path(PG_BINARY_DIR) / "pellory-garden").string()};
    env["PATH"] = "/usr/bin:/bin";
    env["HOME"] = home().string();
    env["XDG_RUNTIME_DIR"] = runtime().string();
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (runtime() / "no-bus").string();
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env[keep] = v;
    // Leaks of a process Qt ends are not what this looks at.
    env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"] + ":detect_leaks=0";
    o.env = std::move(env);
    o.inheritEnvironment = false;
    if (::geteuid() == 0) o.user = user_;
    return runToEnd(o, 120);
  }

  TempDir dir_;
  std::optional<Credentials> user_;
};

TEST_F(UnreachableDisplay, ExitsWithTwoAndOneLineSayingWhich) {
  const std::string display = freeDisplay();
  struct Case {
    std::map<std::string, std::string> env;
    std::string line;
  };
  const Case cases[] = {
      // Neither display answers: X11 is the one left, tried for a moment.
      {{{"DISPLAY", display}, {"WAYLAND_DISPLAY", "pg-no-compositor"}},
       "pellory-garden: desktop: cannot reach the X11 display \"" + display + "\"; exiting\n"},
      {{{"DISPLAY", display}},
       "pellory-garden: desktop: cannot reach the X11 display \"" + display + "\"; exiting\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Finished f = run(c.env);
    EXPECT_EQ(f.status, 2) << f.err;
    EXPECT_NE(f.err.find(c.line), std::string::npos) << f.err;
    EXPECT_EQ(f.err.find("could not connect to display"), std::string::npos) << f.err;
  }
}

// The X server answers, but Qt cannot start there (a platform it does not have, as a
// refused connection would leave it): Qt's own end is one line and exit status 2.
TEST_F(UnreachableDisplay, QtThatCannotStartIsOneLineAndExitTwo) {
  XSession x(640, 480);
  ASSERT_TRUE(x.ok());
  const Finished f = run({{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "pg-no-such-platform"}});
  EXPECT_EQ(f.status, 2) << f.err;
  const std::string line = "pellory-garden: desktop: cannot reach the X11 display \"" +
                           x.display() + "\" (This application failed to start";
  EXPECT_NE(f.err.find(line), std::string::npos) << f.err;
  EXPECT_NE(f.err.find("); exiting\n"), std::string::npos) << f.err;
}

}  // namespace
}  // namespace pg::testing
