/*
 * Exercises the settings store on real files in temporary folders. Values are written through one
 * instance and read by a fresh one, since only that proves the file holds them. A save writes a
 * temp file and renames it over the old one, and a hook just before the rename lets tests count
 * writes or simulate a crash. The rest covers bad files and failed saves: corrupt content is set
 * aside, an unreadable file stays as it is, and new values live on in memory.
 */
#include "platform/defaults/defaults.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
    const auto before = fs::status(file).type();
    LogCapture logs;
    {
      // The inner block destroys the store before the folder is checked, so a save made on the way
      // out would be noticed as well.
      Defaults d(file);
      EXPECT_FALSE(d.writable());
      EXPECT_TRUE(logs.contains("cannot read"));
      d.setInteger("gardenPoints", 3);
      d.setString("mode", "stars");
      EXPECT_EQ(d.integer("gardenPoints"), 3);  // the session runs on in memory
      EXPECT_FALSE(d.lastWriteOk());
    }
    EXPECT_EQ(fs::status(file).type(), before);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    // The one entry is the file or folder that the case itself made.
    EXPECT_EQ(entries, 1) << "nothing moved aside, no temp files left";
    fs::permissions(file, fs::perms::owner_all);
  }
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
