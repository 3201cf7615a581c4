/*
 * Checks how program-wide services such as the run loop, settings and random source are reached
 * through nested contexts. The shared accessors answer from the newest context still alive, so
 * making one changes what they return and ending it brings back the one below. A context also
 * holds parts, found by their type, which are made on first request or lent by the caller. The
 * order and ownership of parts are checked through a log that their destructors write to.
 */
#include "platform/context/program_context.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/defaults/defaults.h"
#include "platform/locale/language.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

// ctest runs every test with HOME and the XDG folders in a temporary folder, so the
// standard settings file a stray `Defaults::shared()` opens is never the user's.
TEST(TestIsolation, TheStandardSettingsFileIsATemporaryOne) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  // The user database gives the home folder without looking at HOME, so a difference shows that
  // HOME was replaced.
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_NE(std::string(home), std::string(pw->pw_dir));
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    ASSERT_NE(value, nullptr) << name;
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(std::string(value).rfind(home, 0), 0u) << name << "=" << value;
  }
  EXPECT_EQ(Defaults::standardPath().string().rfind(home, 0), 0u);
}

// Holds the log by reference and writes to it on destruction, so the log has to be declared before
// whatever owns a Recorder.
struct Recorder {
  Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  ~Recorder() { log_.push_back(name_); }
  std::vector<std::string>& log_;
  std::string name_;
};
// Parts are looked up by type, so two parts need two types even though they behave alike.
struct First : Recorder {
  using Recorder::Recorder;
};
struct Second : Recorder {
  using Recorder::Recorder;
};

TEST(ProgramContext, TheNewestLivingContextIsCurrent) {
  testing::TempDir dir;
  VirtualRunLoop outerLoop, innerLoop;
  ProgramContext outer(ProgramContext::Options()
                           .withLoop(&outerLoop)
                           .withDefaultsFile(dir / "outer.json")
                           .withSeed(3)
                           .withJapanese(false));
  EXPECT_EQ(&ProgramContext::current(), &outer);
  EXPECT_EQ(&RunLoop::shared(), &outerLoop);
  EXPECT_EQ(Defaults::shared().file(), dir / "outer.json");
  {
    ProgramContext inner(ProgramContext::Options().withLoop(&innerLoop).withJapanese(true));
    EXPECT_EQ(&RunLoop::shared(), &innerLoop);
    EXPECT_TRUE(isJapanese());
    {
      // Made inside, with no language of its own: the one chosen around it.
      ProgramContext nested(ProgramContext::Options().withLoop(&innerLoop));
      EXPECT_TRUE(isJapanese());
    }
    // The nested context has ended, so this replaces the choice made for inner.
    overrideJapanese(false);
    EXPECT_FALSE(isJapanese());
  }
  EXPECT_EQ(&ProgramContext::current(), &outer);
  EXPECT_EQ(&RunLoop::shared(), &outerLoop);
  EXPECT_FALSE(isJapanese());
  // Equal only while nothing has drawn from the outer context's source yet, as both sides are the
  // first number for seed 3.
  EXPECT_EQ(Random::shared().next(), Random(3).next());
}

TEST(ProgramContext, AContextEndingOutOfOrderIsUnlinked) {
  VirtualRunLoop a, b;
  ProgramContext base(ProgramContext::Options().withLoop(&a));
  auto middle = std::make_unique<ProgramContext>();
  ProgramContext top(ProgramContext::Options().withLoop(&b));
  // Ends while a newer context is alive, out of stack order. It has to leave the chain without
  // changing which context is current.
  middle.reset();
  EXPECT_EQ(&RunLoop::shared(), &b);
}

TEST(ProgramContext, PartsAreMadeOnceAndGoNewestFirst) {
  std::vector<std::string> gone;
  {
    ProgramContext context;
    int made = 0;
    auto make = [&](ProgramContext&) {
      ++made;
      return std::make_unique<First>(gone, "first");
    };
    First& f = context.part<First>(make);
    // The second request returns the same object and does not call the factory again.
    EXPECT_EQ(&context.part<First>(make), &f);
    EXPECT_EQ(made, 1);
    context.part<Second>([&](ProgramContext&) { return std::make_unique<Second>(gone, "second"); });
    EXPECT_NE(context.find<Second>(), nullptr);
  }
  // The part made last goes first, so a later part can still use an earlier one while it is being
  // destroyed.
  EXPECT_EQ(gone, (std::vector<std::string>{"second", "first"}));
}

TEST(ProgramContext, AProvidedPartIsUsedAndNotOwned) {
  std::vector<std::string> gone;
  // Declared outside the inner block so that it outlives the context that borrows it.
  First mine(gone, "mine");
  {
    ProgramContext context;
    context.provide(mine);
    EXPECT_EQ(&context.part<First>(
                  [&](ProgramContext&) { return std::make_unique<First>(gone, "made"); }),
              &mine);
  }
  // An empty log shows both that the factory's object was never made, as it would have logged its
  // end, and that the context left the lent part alive.
  EXPECT_TRUE(gone.empty());
}

}  // namespace
}  // namespace pg
