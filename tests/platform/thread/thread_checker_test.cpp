#include "platform/thread/thread_checker.h"

#include <gtest/gtest.h>

#include <thread>

// An object's owning thread: the one that made it, or once detached the first to
// check. The checks exist in Debug and sanitizer builds only.
namespace pg::testing {
namespace {

bool onOwnerFromAnotherThread(const ThreadChecker& checker) {
  bool on = true;
  std::thread([&] { on = checker.onOwningThread(); }).join();
  return on;
}

class ThreadCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PG_THREAD_CHECKS_ON) GTEST_SKIP() << "thread checks are compiled out in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(ThreadCheckerTest, BelongsToTheThreadThatMadeIt) {
  ThreadChecker checker;
  EXPECT_TRUE(checker.onOwningThread());
  EXPECT_FALSE(onOwnerFromAnotherThread(checker));
  EXPECT_TRUE(checker.onOwningThread());
}

TEST_F(ThreadCheckerTest, ADetachedOneBelongsToTheFirstThreadThatChecks) {
  ThreadChecker checker;
  checker.detach();
  std::thread([&] { EXPECT_TRUE(checker.onOwningThread()); }).join();
  EXPECT_FALSE(checker.onOwningThread());
  // Detached again, it can be handed back.
  checker.detach();
  EXPECT_TRUE(checker.onOwningThread());
  EXPECT_FALSE(onOwnerFromAnotherThread(checker));
}

TEST_F(ThreadCheckerTest, ACheckOnAnotherThreadEndsTheProgramNamingTheCaller) {
  ThreadChecker checker;
  PG_CHECK_THREAD(checker);  // the owner passes
  EXPECT_DEATH(std::thread([&] { PG_CHECK_THREAD(checker); }).join(),
               "thread_checker_test.cpp:[0-9]+: .*TestBody.* called on thread [0-9a-f]+, but "
               "it belongs to thread [0-9a-f]+");
}

}  // namespace
}  // namespace pg::testing
