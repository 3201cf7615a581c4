#include "desktop/single_instance.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "desktop/run_qt_desktop.h"
#include "platform/defaults/defaults.h"
#include "platform/environment/environment.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

// A socket name of this test run's own: the standard one may be held by a copy
// of the program someone runs on the same machine as the same user.
std::string ownSocket() {
  static int n = 0;
  return "pellory-garden-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
}

TEST(SingleInstance, OnlyOneHolderAtATime) {
  const std::string socket = ownSocket();
  testing::TempDir dir;
  auto first = std::make_unique<SingleInstance>(dir / "lock", ::getuid(), socket);
  EXPECT_TRUE(first->acquired());
  SingleInstance second(dir / "lock", ::getuid(), socket);
  EXPECT_FALSE(second.acquired());
  first.reset();
  SingleInstance third(dir / "lock", ::getuid(), socket);
  EXPECT_TRUE(third.acquired());
}

// A lock file that cannot be made falls back to the socket, never to no check.
TEST(SingleInstance, AnUnusableLockFileFallsBackToTheSocket) {
  testing::TempDir dir;
  const std::string socket = ownSocket();
  testing::LogCapture logs;
  SingleInstance first(dir / "missing-folder" / "lock", ::getuid(), socket);
  EXPECT_TRUE(first.acquired());
  EXPECT_TRUE(logs.contains("cannot open"));
  EXPECT_TRUE(logs.contains("using @" + socket + " instead"));
  SingleInstance second(dir / "missing-folder" / "lock", ::getuid(), socket);
  EXPECT_FALSE(second.acquired());
}

TEST(SingleInstance, LivesInTheRuntimeFolder) {
  EXPECT_EQ(SingleInstance::standardPath(
                Environment(Environment::Variables{{"XDG_RUNTIME_DIR", "/run/user/4242"}})),
            "/run/user/4242/pellory-garden.lock");
  for (const Environment& unusable :
       {Environment(Environment::Variables{{"XDG_RUNTIME_DIR", "relative/dir"}}), Environment()})
    EXPECT_EQ(SingleInstance::standardPath(unusable), std::filesystem::path());
}

// Without a runtime folder nothing goes into the shared temporary folder, where
// another user could create the file first; the abstract socket still allows one copy.
TEST(SingleInstance, WithoutARuntimeFolderAnAbstractSocketAllowsOneCopy) {
  const uid_t user = 900000 + ::getpid() % 10000;  // a name no other test run holds
  auto first = std::make_unique<SingleInstance>(std::filesystem::path(), user);
  EXPECT_TRUE(first->acquired());
  EXPECT_TRUE(first->path().empty());
  // The holder runs as getuid(), not as `user`: for `user` that lock is someone else's.
  testing::LogCapture logs;
  SingleInstance squatted(std::filesystem::path(), user);
  EXPECT_TRUE(squatted.acquired());
  EXPECT_TRUE(logs.contains("not by us"));
  first.reset();

  const std::string socket = ownSocket();
  auto mine = std::make_unique<SingleInstance>(std::filesystem::path(), ::getuid(), socket);
  ASSERT_TRUE(mine->acquired());
  SingleInstance second(std::filesystem::path(), ::getuid(), socket);
  EXPECT_FALSE(second.acquired());
}

// One copy started with a runtime folder, one without (or one whose folder broke):
// they meet at the socket, whichever came first.
TEST(SingleInstance, ACopyWithoutTheLockFileAndOneWithItMeet) {
  testing::TempDir dir;
  for (bool socketFirst : {true, false}) {
    SCOPED_TRACE(socketFirst ? "socket first" : "lock file first");
    const std::string socket = ownSocket();
    std::unique_ptr<SingleInstance> first, second;
    if (socketFirst) {
      first = std::make_unique<SingleInstance>(dir / "missing" / "lock", ::getuid(), socket);
      second = std::make_unique<SingleInstance>(dir / "lock", ::getuid(), socket);
    } else {
      first = std::make_unique<SingleInstance>(dir / "lock", ::getuid(), socket);
      second = std::make_unique<SingleInstance>(dir / "missing" / "lock", ::getuid(), socket);
    }
    EXPECT_TRUE(first->acquired());
    EXPECT_FALSE(second->acquired());
  }
}

TEST(SingleInstance, APlantedLinkIsNeverFollowed) {
  testing::TempDir dir;
  const auto target = dir / "elsewhere";
  std::filesystem::create_symlink(target, dir / "lock");
  testing::LogCapture logs;
  SingleInstance lock(dir / "lock", ::getuid(), ownSocket());
  EXPECT_TRUE(lock.acquired());
  EXPECT_FALSE(std::filesystem::exists(target)) << "the link's target was created";
}

TEST(SingleInstance, ALockFileOfAnotherUserIsNotOurs) {
  testing::TempDir dir;
  std::ofstream(dir / "lock") << "";
  const std::string socket = ownSocket();
  SingleInstance theirs(dir / "lock", ::getuid(), socket);  // holds both as getuid()
  ASSERT_TRUE(theirs.acquired());
  testing::LogCapture logs;
  SingleInstance ours(dir / "lock", ::getuid() + 1, socket);
  EXPECT_TRUE(ours.acquired());
  EXPECT_TRUE(logs.contains("not a file of ours"));
}

TEST(SingleInstance, SecondLaunchSaysSoAndTouchesNothing) {
  testing::TempDir runtime, config;
  // No display: a launch that went past the lock would fail with 1.
  const Environment env(
      {{"XDG_RUNTIME_DIR", runtime.path().string()}, {"XDG_CONFIG_HOME", config.path().string()}});
  SingleInstance running(
      SingleInstance::standardPath(env), ::getuid(),
      SingleInstance::socketName(::getuid(), Defaults::standardPath(env).parent_path()));
  ASSERT_TRUE(running.acquired());

  char name[] = "pellory-garden";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStdout();
  const int code = runQtDesktop(1, argv, env);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("already running"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_empty(config.path()));
}

}  // namespace
}  // namespace pg
