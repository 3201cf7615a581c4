/*
 * Drives GpuTimingLog on a virtual clock and reads back the file it writes. Durations recorded in
 * seconds are summed per name, and the first record more than ten seconds into the period replaces
 * the file with one line of averages in milliseconds and starts new sums. Time moves only through
 * loop.advance, so the period's edges can be hit exactly without waiting.
 */
#include "scenes/shader/gpu_timing_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/defaults/defaults.h"
#include "platform/time/run_loop.h"
#include "testing/comma_locale.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {
namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a missing file fails the comparisons
// below rather than stopping the test.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class GpuTimingLogTest : public ::testing::Test {
 protected:
  // Declared first because defaults and file are built from it; members are initialised in
  // declaration order and destroyed in reverse, so the folder object also outlives them.
  testing::TempDir dir;
  VirtualRunLoop loop;
  Defaults defaults{dir / "defaults.json"};
  fs::path file = dir / "gpu.txt";
};

TEST_F(GpuTimingLogTest, MeasuringFollowsTheSettingReadOnce) {
  GpuTimingLog absent(loop, defaults, file);
  EXPECT_FALSE(absent.measuring());
  defaults.setBoolean("gpuStats", true);
  EXPECT_FALSE(absent.measuring()) << "read once, then kept";

  GpuTimingLog on(loop, defaults, file);
  EXPECT_TRUE(on.measuring());
  defaults.setBoolean("gpuStats", false);
  EXPECT_TRUE(on.measuring());

  GpuTimingLog off(loop, defaults, file);
  EXPECT_FALSE(off.measuring());
  defaults.setString("gpuStats", "yes");  // not a Boolean: absent
  GpuTimingLog wrongType(loop, defaults, file);
  EXPECT_FALSE(wrongType.measuring());
}

TEST_F(GpuTimingLogTest, WritesAveragesOnlyAfterMoreThanTenSeconds) {
  GpuTimingLog log(loop, defaults, file);
  log.record("aurora", 0.004);  // first use starts the period
  loop.advance(5);
  log.record("aurora", 0.006);
  log.record("volcano", 0.0125);
  loop.advance(5);
  // This record still counts towards the average although it writes nothing: (4 + 6 + 8) / 3 =
  // 6.00 ms.
  log.record("aurora", 0.008);  // exactly 10 s: not yet
  EXPECT_FALSE(fs::exists(file));

  loop.advance(0.5);
  // The record that triggers the write is itself included: (12.5 + 2.5) / 2 = 7.50 ms.
  log.record("volcano", 0.0025);
  ASSERT_TRUE(fs::exists(file));
  std::string text = readFile(file);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // Entries in any order, separated by one space.
  std::istringstream words(text.substr(0, text.size() - 1));
  std::set<std::string> got;
  std::string a, b, c;
  while (words >> a >> b >> c) got.insert(a + " " + b + " " + c);
  EXPECT_EQ(got, (std::set<std::string>{"aurora frames=3 gpu_ms_per_frame=6.00",
                                        "volcano frames=2 gpu_ms_per_frame=7.50"}));
  // Reading by words skips extra spaces, so the length is compared as well; it is the same for
  // either order of the entries.
  EXPECT_EQ(text.size(), std::string("aurora frames=3 gpu_ms_per_frame=6.00 "
                                     "volcano frames=2 gpu_ms_per_frame=7.50\n")
                             .size());

  // The sums start again: the next line holds only what came after the write.
  loop.advance(3);
  // The new period runs from the write, not from this record: the next one comes 8 s after this
  // one but 11 s after the write, and it does write.
  log.record("aurora", 0.001);
  loop.advance(8);
  log.record("aurora", 0.002);
  EXPECT_EQ(readFile(file), "aurora frames=2 gpu_ms_per_frame=1.50\n");
}

TEST_F(GpuTimingLogTest, TwoDecimalsRounded) {
  GpuTimingLog log(loop, defaults, file);
  // One 3000th of a second is 0.333… ms, which must come out as 0.33.
  log.record("a", 1.0 / 3000.0);
  loop.advance(10.01);
  log.record("a", 1.0 / 3000.0);
  EXPECT_EQ(readFile(file), "a frames=2 gpu_ms_per_frame=0.33\n");
}

// The line is read by scripts: a decimal comma from the user's locale would break them.
TEST_F(GpuTimingLogTest, TheLineIsTheSameUnderEveryLocale) {
  testing::CommaLocale german;
  ASSERT_TRUE(german.ok()) << "localedef could not build de_DE.UTF-8 (package 'locales')";
  GpuTimingLog log(loop, defaults, file);
  log.record("a", 0.00123);
  loop.advance(10.01);
  log.record("a", 0.00123);
  EXPECT_EQ(readFile(file), "a frames=2 gpu_ms_per_frame=1.23\n");
}

TEST_F(GpuTimingLogTest, PlantedSymlinkIsReplacedNotFollowed) {
  fs::path victim = dir / "victim.txt";
  { std::ofstream(victim) << "precious\n"; }
  // The link stands at the log's own path before the first write. Afterwards that path must hold a
  // regular file, with the link's target unchanged.
  fs::create_symlink(victim, file);
  GpuTimingLog log(loop, defaults, file);
  log.record("aurora", 0.01);
  loop.advance(11);
  log.record("aurora", 0.01);
  EXPECT_EQ(readFile(victim), "precious\n");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(readFile(file), "aurora frames=2 gpu_ms_per_frame=10.00\n");
  // No temporary files left beside it.
  for (auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().rfind("gpu.txt.", 0), std::string::npos) << e.path();
}

// Opening a dangling link for writing would create its target, so the target's absence shows that
// the link itself was replaced.
TEST_F(GpuTimingLogTest, DanglingSymlinkToAnotherFolderCreatesNothingThere) {
  fs::create_directory(dir / "other");
  fs::path target = dir / "other" / "planted.txt";
  fs::create_symlink(target, file);
  GpuTimingLog log(loop, defaults, file);
  log.record("x", 0.01);
  loop.advance(11);
  log.record("x", 0.01);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_regular_file(file));
}

TEST_F(GpuTimingLogTest, UnwritableFolderIsIgnored) {
  GpuTimingLog log(loop, defaults, dir / "missing" / "gpu.txt");
  log.record("x", 0.01);
  loop.advance(11);
  log.record("x", 0.01);  // must not crash or throw
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // The period still restarts: nothing accumulated from before the failed write.
  fs::create_directory(dir / "missing");
  loop.advance(11);
  // A single record is enough to write here, because the period restarted at the failed attempt 11
  // s earlier. Had the two older 10 ms records been kept, the line would show three frames
  // averaging 16.67 ms.
  log.record("x", 0.03);
  EXPECT_EQ(readFile(dir / "missing" / "gpu.txt"), "x frames=1 gpu_ms_per_frame=30.00\n");
}

}  // namespace
}  // namespace pg
