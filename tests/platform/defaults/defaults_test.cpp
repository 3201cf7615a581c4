#include "platform/defaults/defaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "testing/temp_dir.h"

namespace pg {
namespace {
namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TempDir;

// A file that cannot be opened reads as an empty string, not as an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A type of its own, so the test accepts only the exception thrown by its hook.
struct SimulatedCrash {};

TEST(Defaults, TypedValuesRoundTripThroughTheFile) {
  TempDir dir;
  // The cfg folder does not exist yet, so the first save has to create it.
  const auto file = dir / "cfg" / "defaults.json";
  {
    Defaults d(file);
    d.batch([&] {
      d.setString("mode", "aurora");
      d.setBoolean("gpuStats", true);
      d.setInteger("gardenPoints", -12);
      d.setNumber("gardenTimeScale", 60.5);
      d.setIntegers("groveUnlocked", {0, 3});
      d.setData("garden3", R"({"slots":[-1,0,0,0,-1]})");
    });
  }
  Defaults d(file);
  EXPECT_EQ(d.string("mode"), "aurora");
  EXPECT_EQ(d.boolean("gpuStats"), true);
  EXPECT_EQ(d.integer("gardenPoints"), -12);
  EXPECT_EQ(d.number("gardenTimeScale"), 60.5);
  EXPECT_EQ(d.integers("groveUnlocked"), (std::vector<int64_t>{0, 3}));
  EXPECT_EQ(d.data("garden3"), R"({"slots":[-1,0,0,0,-1]})");
  // The record stays readable in the file: a JSON string of the JSON text.
  EXPECT_NE(slurp(file).find(R"("garden3": "{\"slots\":[-1,0,0,0,-1]}")"), std::string::npos);
}

TEST(Defaults, AValueOfAnotherTypeReadsAsAbsent) {
  TempDir dir;
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the store opens it.
  std::ofstream(dir / "d.json")
      << R"({"a": "7", "b": 7, "c": 7.5, "d": [1, "x"], "e": 1, "f": 18446744073709551615})";
  Defaults d(dir / "d.json");
  EXPECT_EQ(d.integer("a"), std::nullopt);
  EXPECT_EQ(d.string("b"), std::nullopt);
  EXPECT_EQ(d.integer("c"), std::nullopt);
  EXPECT_EQ(d.number("b"), 7.0);  // an integer is also a number
  // One element of the wrong type makes the whole list absent; the valid 1 is not returned alone.
  EXPECT_EQ(d.integers("d"), std::nullopt);
  EXPECT_EQ(d.boolean("e"), std::nullopt);
  // The value is 2^64 - 1, above the largest signed 64-bit integer, 2^63 - 1. It reads as absent
  // and does not wrap to -1.
  EXPECT_EQ(d.integer("f"), std::nullopt);  // does not fit
  EXPECT_EQ(d.string("missing"), std::nullopt);
}

TEST(Defaults, ACrashBeforeTheRenameLeavesTheOldFile) {
  TempDir dir;
  const auto file = dir / "defaults.json";
  Defaults d(file);
  // Saved before the hook is set, so there is an old file to protect.
  d.setInteger("gardenPoints", 1);
  const std::string before = slurp(file);
  // Throws after the new text was written but before it takes the file's name.
  d.beforeRenameHook = [] { throw SimulatedCrash{}; };
  EXPECT_THROW(d.setInteger("gardenPoints", 2), SimulatedCrash);
  EXPECT_EQ(slurp(file), before);
  // A later start finds the old value, and the leftover temp file does not confuse it.
  Defaults reopened(file);
  EXPECT_EQ(reopened.integer("gardenPoints"), 1);
}

TEST(Defaults, SettingAnUnchangedValueDoesNotWrite) {
  TempDir dir;
  Defaults d(dir / "defaults.json");
  int writes = 0;
  d.beforeRenameHook = [&] { ++writes; };
  d.setString("mode", "stars");
  d.setString("mode", "stars");
  d.batch([&] {
    d.setString("mode", "bamboo");
    d.setInteger("demo", 1);
  });
  d.remove("nothing");
  // One write for the first setString and one for the batch, which saves its two changes together.
  // The repeated value and the removal of a key that is not there add none.
  EXPECT_EQ(writes, 2);
}

TEST(Defaults, CorruptFilesAreMovedAsideNotLost) {
  struct Case {
    const char* name;
    const char* text;
  };
  // The first text lacks its closing brace. The second is valid JSON, but a settings file must
  // hold an object, so it is treated as corrupt too.
  for (const Case& c : {Case{"not json", "{\"mode\": \"stars\""}, Case{"array", "[1, 2]"},
                        Case{"binary", "\x01\x02\xff"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "defaults.json";
    std::ofstream(file) << c.text;
    // Has to exist before the store, which logs the move while it is being constructed.
    LogCapture logs;
    Defaults d(file);
    EXPECT_TRUE(d.all().empty());
    EXPECT_TRUE(logs.contains("moved to"));
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      // Only the start of the name is compared; the store chooses what follows it.
      if (e.path().filename().string().rfind("defaults.json.corrupt-", 0) == 0) {
        ++aside;
        EXPECT_EQ(slurp(e.path()), c.text);
      }
    }
    EXPECT_EQ(aside, 1);
    // The move left the usual name free, so saving works again in the same session.
    d.setString("mode", "stars");
    EXPECT_EQ(Defaults(file).string("mode"), "stars");
  }
}

// A file we could not read may hold everything the user had: it is never moved
// aside and never written over, whatever the session changes.
TEST(Defaults, AnUnreadableFileIsLeftAloneAndNeverOverwritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool needsNonRoot;
  };
  const Case cases[] = {
      {"a folder in its place", [](const fs::path& f) { fs::create_directory(f); }, false},
      // Opening one for reading would wait for a writer for ever.
      {"a FIFO in its place", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       false},
      {"a link to a file not ours",
       [](const fs::path& f) {
         // Another user's settings: nobody's as root, root's otherwise.
         const fs::path theirs = f.parent_path() / "theirs.json";
         std::ofstream(theirs) << R"({"gardenPoints": 900})";
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
         }
         fs::create_symlink(::geteuid() == 0 ? theirs : fs::path("/etc/hostname"), f);
       },
       false},
      {"no permission to read",
       [](const fs::path& f) {
         std::ofstream(f) << R"({"gardenPoints": 900})";
         fs::permissions(f, fs::perms::none);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads anything
    TempDir dir;
    const auto file = dir / "defaults.json";
    c.make(file);
    const auto before = fs::symlink_status(file).type();
    LogCapture logs;
    {
      Defaults d(file);
      EXPECT_FALSE(d.writable());
      EXPECT_TRUE(logs.contains("cannot read"));
      d.setInteger("gardenPoints", 3);
      d.setString("mode", "stars");
      EXPECT_EQ(d.integer("gardenPoints"), 3);  // the session runs on in memory
      EXPECT_FALSE(d.lastWriteOk());
    }
    EXPECT_EQ(fs::symlink_status(file).type(), before);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
      entries += e.path().filename() != "theirs.json";
    EXPECT_EQ(entries, 1) << "nothing moved aside, no temp files left";
    if (before != fs::file_type::symlink) fs::permissions(file, fs::perms::owner_all);
  }
}

// A link the user made (a dotfile manager's) is read and written through.
TEST(Defaults, ALinkToAFileOfOursIsFollowedAndKept) {
  TempDir dir;
  const auto real = dir / "real.json";
  const auto file = dir / "defaults.json";
  std::ofstream(real) << R"({"mode": "stars"})";
  fs::create_symlink(real, file);
  Defaults d(file);
  EXPECT_EQ(d.string("mode"), "stars");
  d.setString("mode", "aurora");
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(Defaults(real).string("mode"), "aurora");
}

// The file as a session found it stays beside it; when the file is later damaged,
// the store goes on from that copy and the log says how to restore it.
TEST(Defaults, ADamagedFileGoesOnFromTheLastGoodCopy) {
  TempDir dir;
  const auto file = dir / "defaults.json";
  { Defaults(file).setInteger("gardenPoints", 1234); }
  {
    Defaults d(file);  // loads cleanly: its first save keeps the copy
    d.setInteger("gardenPoints", 1300);
  }
  EXPECT_EQ(Defaults(file.string() + ".last-good").integer("gardenPoints"), 1234);
  std::ofstream(file) << "{\"gardenPoints\": 13";  // torn by a hand edit
  LogCapture logs;
  Defaults d(file);
  EXPECT_EQ(d.integer("gardenPoints"), 1234);
  EXPECT_TRUE(logs.contains("going on from the last good copy " + file.string() + ".last-good"));
  EXPECT_TRUE(logs.contains("cp " + file.string() + ".last-good " + file.string()));
}

TEST(Defaults, TooLargeOrTooDeepIsMovedAsideOnce) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"200 MB",
       [](const fs::path& f) {
         std::ofstream(f) << "{}";
         fs::resize_file(f, 200u << 20);
       }},
      {"nested 100,000 deep",
       [](const fs::path& f) {
         std::ofstream(f) << std::string(100000, '[') << std::string(100000, ']');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "defaults.json";
    c.make(file);
    const auto size = fs::file_size(file);
    LogCapture logs;
    {
      Defaults d(file);
      EXPECT_TRUE(d.all().empty());
      EXPECT_TRUE(logs.contains("moved to"));
      d.setString("mode", "stars");
    }
    EXPECT_LT(fs::file_size(file), 100u);
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("defaults.json.corrupt-", 0) == 0) {
        ++aside;
        EXPECT_EQ(fs::file_size(e.path()), size);
      }
    EXPECT_EQ(aside, 1);
    LogCapture again;
    EXPECT_EQ(Defaults(file).string("mode"), "stars");
    EXPECT_TRUE(again.lines().empty());
  }
}

TEST(Defaults, AFailingSaveIsLoggedOnceAndItsRecoveryToo) {
  TempDir dir;
  const auto file = dir / "cfg" / "defaults.json";
  Defaults d(file);
  fs::create_directories(file.parent_path());
  LogCapture logs;
  fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  for (int i = 0; i < 5; ++i) d.setInteger("gardenPoints", i);
  fs::permissions(file.parent_path(), fs::perms::owner_all);
  d.setInteger("gardenPoints", 9);
  if (::geteuid() != 0) {
    ASSERT_EQ(logs.lines().size(), 2u);
    EXPECT_NE(logs.lines()[0].find("could not write"), std::string::npos);
    EXPECT_NE(logs.lines()[1].find("works again"), std::string::npos);
  }
  EXPECT_EQ(Defaults(file).integer("gardenPoints"), 9);
}

// Watchers hear the change of state, not every failing write; a folder where
// the file goes fails the rename even for root.
TEST(Defaults, WatchersHearWhenSavingStartsToFailAndWhenItWorksAgain) {
  struct Recorder : SaveWatcher {
    std::vector<bool> heard;
    void savingChanged(bool failing) override { heard.push_back(failing); }
  };
  TempDir dir;
  const auto file = dir / "defaults.json";
  Defaults d(file);
  Recorder r, gone;
  d.watchSaving(r);
  d.watchSaving(gone);
  d.unwatchSaving(gone);
  d.setInteger("gardenPoints", 1);
  fs::remove(file);
  fs::create_directory(file);
  for (int i = 2; i < 5; ++i) d.setInteger("gardenPoints", i);
  EXPECT_TRUE(d.savingFails());
  EXPECT_EQ(r.heard, std::vector<bool>{true});
  fs::remove(file);
  d.setInteger("gardenPoints", 9);
  d.setInteger("gardenPoints", 10);
  EXPECT_FALSE(d.savingFails());
  EXPECT_EQ(r.heard, (std::vector<bool>{true, false}));
  EXPECT_TRUE(gone.heard.empty());
  d.unwatchSaving(r);
  EXPECT_EQ(Defaults(file).integer("gardenPoints"), 10);
}

// Temp files of a save killed before its rename go at the next start, once they
// are old enough that no other copy can still be writing them.
TEST(Defaults, OrphanedTempFilesOfOursAreRemovedAtStart) {
  TempDir dir;
  const auto file = dir / "defaults.json";
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const char* name : {"defaults.json.Ab12Cd", "defaults.json.zzzzzz", "defaults.json.fresh1",
                           "defaults.json.notours-at-all", "other.json.Ab12Cd"}) {
    std::ofstream(dir / name) << "{}";
    if (std::string(name) != "defaults.json.fresh1") fs::last_write_time(dir / name, old);
  }
  Defaults d(file);
  EXPECT_FALSE(fs::exists(dir / "defaults.json.Ab12Cd"));
  EXPECT_FALSE(fs::exists(dir / "defaults.json.zzzzzz"));
  EXPECT_TRUE(fs::exists(dir / "defaults.json.fresh1"));
  EXPECT_TRUE(fs::exists(dir / "defaults.json.notours-at-all"));
  EXPECT_TRUE(fs::exists(dir / "other.json.Ab12Cd"));
}

TEST(Defaults, ParseTakesOnlyAJsonObject) {
  EXPECT_TRUE(Defaults::parse(R"({"a": 1})"));
  // Some of these, such as 3 and null, are valid JSON and fail only because they are not objects.
  for (const char* text : {"", "[]", "3", "{", "\xff", "null"})
    EXPECT_FALSE(Defaults::parse(text)) << text;
}

TEST(Defaults, UnwritableFolderKeepsValuesInMemoryAndLogs) {
  TempDir dir;
  const auto blocker = dir / "file";
  std::ofstream(blocker) << "x";
  LogCapture logs;
  Defaults d(blocker / "defaults.json");  // parent is a file: cannot be created
  d.setString("mode", "stars");
  EXPECT_EQ(d.string("mode"), "stars");
  // The failed save shows only here and in the log; the setter neither throws nor takes the value
  // back.
  EXPECT_FALSE(d.lastWriteOk());
  EXPECT_TRUE(logs.contains("could not write"));
}

// Found by fuzzing: a value that is not UTF-8 made the save throw and end the program.
TEST(Defaults, AValueThatIsNotUtf8IsSavedNotThrown) {
  TempDir dir;
  Defaults d(dir / "defaults.json");
  // The byte 0x8e can only continue a UTF-8 sequence, and here it follows a plain quote, so the
  // text is malformed.
  d.setData("garden3", "{\"x\": \"\x8e\"}");
  EXPECT_TRUE(d.lastWriteOk());
  // Checks that a value comes back, not that its bytes are the same.
  EXPECT_TRUE(Defaults(dir / "defaults.json").data("garden3"));
}

}  // namespace
}  // namespace pg
