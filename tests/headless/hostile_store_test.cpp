// Settings files as a damaged disk, a hand edit or another local user could leave
// them: the program starts, runs and saves, keeps what it can read and never
// makes the file larger than the good part plus its own state.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "headless/headless_session.h"
#include "platform/locale/language.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

const char* kScript = R"(screen 640x400
start
advance 30
open-menu
advance 2m
dump-state state.json
)";

// What every case carries beside its damage, as the file holds it.
const char* kGood = R"("mode": "mushroom", "gardenPoints": 1234, "gardenHarvested": 56)";

std::string nested(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

void write(const fs::path& f, const std::string& text) {
  std::ofstream(f) << text;
}

enum class Expect { keepsGood, movedAside, leftAlone };

struct Case {
  const char* name;
  std::function<void(const fs::path&)> make;
  Expect expect;
};

uintmax_t sizeOf(const fs::path& f) {
  std::error_code ec;
  const auto s = fs::file_size(f, ec);
  return ec ? 0 : s;
}

// The same run on an empty store: what the program writes of its own.
uintmax_t ownStateSize() {
  testing::TempDir dir;
  HeadlessOptions o;
  o.defaultsFile = dir / "defaults.json";
  o.outputDir = dir.path();
  HeadlessSession s(o);
  EXPECT_TRUE(s.runText(kScript)) << s.error();
  return sizeOf(o.defaultsFile);
}

TEST(HostileStore, EveryCaseStartsRunsAndNeverGrowsTheFile) {
  overrideJapanese(false);
  const std::string good = kGood;
  const Case cases[] = {
      {"nested 100,000 deep as the whole file", [](auto& f) { write(f, nested(100000)); },
       Expect::movedAside},
      {"nested 100,000 deep under a key",
       [&](auto& f) { write(f, "{" + good + ", \"x\": " + nested(100000) + "}"); },
       Expect::keepsGood},
      {"nested 100,000 deep under a key the game reads",
       [&](auto& f) {
         write(f, R"({"mode": "mushroom", "gardenHarvested": 56, "gardenPoints": )" +
                      nested(100000) + "}");
       },
       Expect::keepsGood},
      {"nested 100,000 deep inside the stored garden",
       [&](auto& f) {
         write(f, "{" + good + ", \"garden3\": \"{\\\"shrooms\\\": " + nested(100000) + "}\"}");
       },
       Expect::keepsGood},
      {"1e400", [&](auto& f) { write(f, "{" + good + ", \"frameBudget\": 1e400}"); },
       Expect::keepsGood},
      {"NaN", [&](auto& f) { write(f, "{" + good + ", \"gardenTimeScale\": NaN}"); },
       Expect::keepsGood},
      {"wrong types for every key",
       [&](auto& f) {
         write(f, "{" + good +
                      R"(, "garden3": 5, "grove2": {"a": 1}, "groveUnlocked": "all", "groveDug": [],
                 "groveFelled": "x", "grovePlanting": true, "gardenMistDay": 20260101,
                 "groveFertDay": null, "gardenTimeScale": "fast", "frameBudget": "high",
                 "screenModes": [1, 2], "askedLoginItem": "yes", "toldNoTray": 3, "demo": {},
                 "signURL": 4})");
       },
       Expect::keepsGood},
      {"a FIFO", [](auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, Expect::leftAlone},
      {"a directory", [](auto& f) { fs::create_directory(f); }, Expect::leftAlone},
      {"a link to another user's file",
       [](auto& f) {
         const fs::path theirs = f.parent_path() / "theirs.json";
         write(theirs, std::string("{") + kGood + "}");
         ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
         fs::create_symlink(theirs, f);
       },
       Expect::leftAlone},
      {"200 MB",
       [&](auto& f) {
         write(f, "{" + good + "}");
         fs::resize_file(f, 200u << 20);
       },
       Expect::movedAside},
  };
  // The game's stored times are shortest-form numbers, so two runs of the same script
  // can differ by a digit or two per time: a little room, far below any growth.
  const uintmax_t own = ownStateSize() + 64;
  ASSERT_GT(own, 64u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name).find("another user") != std::string::npos && ::geteuid() != 0)
      continue;  // needs root to make a file of another user's
    testing::TempDir dir;
    const fs::path file = dir / "defaults.json";
    c.make(file);
    const auto kind = fs::symlink_status(file).type();
    const uintmax_t before = kind == fs::file_type::regular ? sizeOf(file) : 0;
    HeadlessOptions o;
    o.defaultsFile = file;
    o.outputDir = dir.path();
    {
      HeadlessSession s(o);
      ASSERT_TRUE(s.runText(kScript)) << s.error();
      if (c.expect == Expect::keepsGood) {
        EXPECT_EQ(s.defaults().string("mode"), "mushroom");
        EXPECT_EQ(s.defaults().integer("gardenHarvested"), 56);
      }
    }
    switch (c.expect) {
      case Expect::keepsGood: {
        const Defaults after(file);
        EXPECT_EQ(after.string("mode"), "mushroom");
        EXPECT_EQ(after.integer("gardenHarvested"), 56);
        EXPECT_TRUE(after.data("garden3")) << "the game was saved";
        EXPECT_LE(sizeOf(file), before + own);
        break;
      }
      case Expect::movedAside: {
        int aside = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
          aside += e.path().filename().string().rfind("defaults.json.corrupt-", 0) == 0 &&
                   sizeOf(e.path()) == before;
        EXPECT_EQ(aside, 1);
        EXPECT_LE(sizeOf(file), own);
        break;
      }
      case Expect::leftAlone:
        EXPECT_EQ(fs::symlink_status(file).type(), kind);
        if (kind == fs::file_type::symlink) {
          EXPECT_EQ(sizeOf(dir / "theirs.json"), good.size() + 2);
        }
        break;
    }
  }
}

// One stored key costs a few log lines however many entries it holds.
TEST(HostileStore, AHundredThousandBadScreenModesCostAFewLogLines) {
  testing::TempDir dir;
  json modes = json::object();
  for (int i = 0; i < 100000; ++i) modes["DP-" + std::to_string(i)] = "zoo";
  std::ofstream(dir / "defaults.json") << json{{"screenModes", modes}}.dump();
  HeadlessOptions o;
  o.defaultsFile = dir / "defaults.json";
  o.outputDir = dir.path();
  testing::LogCapture logs;
  HeadlessSession s(o);
  ASSERT_TRUE(s.runText("screen 320x200\nstart\n")) << s.error();
  int about = 0;
  for (const std::string& line : logs.lines())
    about += line.find("not offered") != std::string::npos;
  EXPECT_EQ(about, 6);
  EXPECT_TRUE(logs.contains("99995 more screens"));
}

}  // namespace
}  // namespace pg
