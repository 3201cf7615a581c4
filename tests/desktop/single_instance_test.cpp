#include "desktop/single_instance.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop/run_qt_desktop.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

// Restores an environment variable when the test ends.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~EnvVar() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SingleInstance, OnlyOneHolderAtATime) {
  testing::TempDir dir;
  auto first = std::make_unique<SingleInstance>(dir / "lock");
  EXPECT_TRUE(first->acquired());
  SingleInstance second(dir / "lock");
  EXPECT_FALSE(second.acquired());
  first.reset();
  SingleInstance third(dir / "lock");
  EXPECT_TRUE(third.acquired());
}

TEST(SingleInstance, UnusableLockFileLetsItRun) {
  testing::TempDir dir;
  testing::LogCapture logs;
  SingleInstance lock(dir / "missing-folder" / "lock");
  EXPECT_TRUE(lock.acquired());
  EXPECT_TRUE(logs.contains("cannot open"));
}

TEST(SingleInstance, LivesInTheRuntimeFolder) {
  {
    EnvVar runtime("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(SingleInstance::standardPath(), "/run/user/4242/pellory-garden.lock");
  }
  {
    EnvVar runtime("XDG_RUNTIME_DIR", "relative/dir");
    EXPECT_EQ(SingleInstance::standardPath().parent_path(), std::filesystem::temp_directory_path());
  }
}

TEST(SingleInstance, SecondLaunchSaysSoAndTouchesNothing) {
  testing::TempDir runtime, config;
  EnvVar r("XDG_RUNTIME_DIR", runtime.path().c_str());
  EnvVar c("XDG_CONFIG_HOME", config.path().c_str());
  // No display: a launch that went past the lock would fail with 1.
  EnvVar d("DISPLAY", nullptr);
  SingleInstance running;
  ASSERT_TRUE(running.acquired());

  char name[] = "pellory-garden";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStdout();
  const int code = runQtDesktop(1, argv);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("already running"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_empty(config.path()));
}

}  // namespace
}  // namespace pg
