/*
 * Feeds a Garden stored data that is damaged in one way at a time and checks what the constructor
 * makes of it. The record under "garden3" is replaced by a fresh garden when it is no JSON object
 * or has no list of five slots; otherwise it is repaired by dropping single mushrooms and
 * correcting single values. Each record here gives at most one log line, and reading alone leaves
 * the store as it was. The point and harvest totals have keys of their own and are judged
 * separately.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "game/game_world.h"
#include "game/garden.h"

namespace pg {
namespace {

using nlohmann::json;
using testing::GameWorld;
using testing::LogCapture;

// Three nameko on logs of nameko: easy to tell from a fresh garden's shiitake.
json goodRecord() {
  json shrooms = json::array();
  for (int i = 0; i < 3; ++i) {
    shrooms.push_back({{"slot", i + 1},
                       {"kind", 1},
                       {"u", 0.2 + 0.3 * i},
                       {"v", -0.7},
                       {"age", 0.5},
                       {"size", 0.04},
                       {"seed", 0.3},
                       {"pace", 1.1}});
  }
  return {{"shrooms", shrooms}, {"moisture", 0.6}, {"at", 7.4e8}, {"slots", {1, 1, 1, 1, 1}}};
}

// Fresh means the starter patch: logs of kind 0 on the three middle places, moisture at exactly
// 0.4, and at least one mushroom, all of kind 0 and aged 0.75 or more. The good record fails at
// once on its slots, which are all 1.
bool isFresh(const Garden& g) {
  if (g.slots != std::array<int64_t, 5>{-1, 0, 0, 0, -1} || g.moisture != 0.4) return false;
  for (const Garden::Shroom& s : g.shrooms)
    if (s.kind != 0 || s.age < 0.75) return false;
  return !g.shrooms.empty();
}

struct Row {
  const char* what;
  std::function<void(json&)> edit;  // applied to a good record
  bool fresh;
  size_t kept;         // mushrooms read back, when not fresh
  const char* logged;  // part of the one log line, or "" for none
};

TEST(GardenStorage, HostileRecordsAreRepairedOrReplacedWithOneLogLine) {
  // Damage to a place carries over to what grows on it. The good record has mushrooms on places 1,
  // 2 and 3, so a bad kind in slots[2] costs the mushroom there and leaves 2, while a bad kind in
  // slots[0] costs none and leaves 3. Both still give a single log line.
  const Row rows[] = {
      {"good", [](json&) {}, false, 3, ""},
      {"no at", [](json& r) { r.erase("at"); }, false, 3, ""},
      {"not an object",
       [](json& r) {
         r = json::array({1, 2});
       },
       true, 0, "not a JSON object"},
      {"no slots", [](json& r) { r.erase("slots"); }, true, 0, "slots"},
      {"four slots",
       [](json& r) {
         r["slots"] = {1, 1, 1, 1};
       },
       true, 0, "slots"},
      {"slots a string", [](json& r) { r["slots"] = "11111"; }, true, 0, "slots"},
      {"slot kind 9", [](json& r) { r["slots"][2] = 9; }, false, 2, "slots[2] 9 is no kind"},
      {"slot kind -2", [](json& r) { r["slots"][0] = -2; }, false, 3, "slots[0] -2 is no kind"},
      {"slot kind text", [](json& r) { r["slots"][3] = "x"; }, false, 2, "slots[3] \"x\""},
      {"kind 9", [](json& r) { r["shrooms"][1]["kind"] = 9; }, false, 2, "kind 9 outside 0...6"},
      {"kind -1", [](json& r) { r["shrooms"][1]["kind"] = -1; }, false, 2, "shrooms[1] dropped"},
      {"kind 1.0", [](json& r) { r["shrooms"][0]["kind"] = 1.0; }, false, 2,
       "\"kind\" is not an integer"},
      {"kind huge", [](json& r) { r["shrooms"][0]["kind"] = 18446744073709551615ULL; }, false, 2,
       "\"kind\" is not an integer"},
      {"slot 7", [](json& r) { r["shrooms"][2]["slot"] = 7; }, false, 2, "slot 7 outside 0...4"},
      {"age 1.5", [](json& r) { r["shrooms"][0]["age"] = 1.5; }, false, 2, "age 1.5 outside"},
      {"age -0.2", [](json& r) { r["shrooms"][0]["age"] = -0.2; }, false, 2, "age -0.2 outside"},
      {"age a hair over 1", [](json& r) { r["shrooms"][0]["age"] = 1.0000000001; }, false, 3, ""},
      {"age text", [](json& r) { r["shrooms"][0]["age"] = "0.5"; }, false, 2,
       "\"age\" is not a number"},
      {"no pace", [](json& r) { r["shrooms"][2].erase("pace"); }, false, 2, "no \"pace\""},
      {"pace 50", [](json& r) { r["shrooms"][2]["pace"] = 50; }, false, 2, "pace 50 outside"},
      {"size -1", [](json& r) { r["shrooms"][0]["size"] = -1; }, false, 2, "size -1 outside"},
      {"size over the kind", [](json& r) { r["shrooms"][0]["size"] = 0.5; }, false, 2, "size 0.5"},
      {"seed 2", [](json& r) { r["shrooms"][0]["seed"] = 2; }, false, 2, "seed 2 outside"},
      {"u off the log", [](json& r) { r["shrooms"][0]["u"] = 1.5; }, false, 2, "u 1.5 outside"},
      {"v off the log", [](json& r) { r["shrooms"][0]["v"] = 3; }, false, 2, "v 3 outside"},
      {"mushroom a number", [](json& r) { r["shrooms"][1] = 5; }, false, 2, "not an object"},
      {"on a place without a log",
       [](json& r) {
         r["slots"][1] = -1;
         r["shrooms"][0]["slot"] = 1;
       },
       false, 2, "without a log"},
      {"shrooms an object", [](json& r) { r["shrooms"] = json::object(); }, false, 0,
       "no \"shrooms\" list"},
      {"no moisture", [](json& r) { r.erase("moisture"); }, false, 3, "\"moisture\""},
      {"moisture 7", [](json& r) { r["moisture"] = 7; }, false, 3, "moisture 7 put at 1"},
      {"70 mushrooms",
       [](json& r) {
         json one = r["shrooms"][0];
         // 3 + 67 makes 70, of which 64 are kept. The copies all stand on place 1, so reading
         // limits the total but not the number on one log.
         for (int i = 0; i < 67; ++i) r["shrooms"].push_back(one);
       },
       false, 64, "more than 64"},
  };
  for (const Row& r : rows) {
    GameWorld w;
    json rec = goodRecord();
    r.edit(rec);
    w.defaults->setData("garden3", rec.dump());
    // Starts before the constructor runs, which is where the record is read and any complaint
    // logged.
    LogCapture logs;
    Garden g(*w.defaults, w.loop, w.random);
    EXPECT_EQ(isFresh(g), r.fresh) << r.what;
    if (!r.fresh) {
      EXPECT_EQ(g.shrooms.size(), r.kept) << r.what;
    }
    if (*r.logged == '\0') {
      // The message after << is only evaluated when the check fails, so front() is not called on
      // an empty list.
      EXPECT_TRUE(logs.lines().empty()) << r.what << ": " << logs.lines().front();
    } else {
      // Must stop here on a wrong count, since the next checks index the first line.
      ASSERT_EQ(logs.lines().size(), 1u) << r.what;
      EXPECT_NE(logs.lines()[0].find(r.logged), std::string::npos)
          << r.what << ": " << logs.lines()[0];
      EXPECT_NE(logs.lines()[0].find("garden3"), std::string::npos) << r.what;
    }
    for (const Garden::Shroom& s : g.shrooms) {
      EXPECT_GE(s.age, 0.0) << r.what;
      EXPECT_LE(s.age, 1.0) << r.what;
      EXPECT_GE(g.slots[size_t(s.slot)], 0) << r.what;
    }
    // Whatever was read grows and saves without trouble.
    w.loop.advance(11);
    // 11 seconds is past the ten-second save interval, so this call writes the record back without
    // an explicit save().
    g.advance();
    EXPECT_TRUE(json::parse(*w.defaults->data("garden3")).is_object()) << r.what;
  }
}

TEST(GardenStorage, BadDataStaysStoredUntilTheNextSave) {
  GameWorld w;
  w.defaults->setData("garden3", "{not json");
  LogCapture logs;
  Garden g(*w.defaults, w.loop, w.random);
  EXPECT_TRUE(isFresh(g));
  // The constructor falls back to a fresh garden without writing, so the unreadable text is still
  // there byte for byte.
  EXPECT_EQ(w.defaults->data("garden3"), "{not json");
  g.save();
  EXPECT_TRUE(json::parse(*w.defaults->data("garden3")).is_object());
}

TEST(GardenStorage, GardenThreeOfAnotherTypeIsReplaced) {
  GameWorld w;
  w.defaults->setNumber("garden3", 3);
  LogCapture logs;
  Garden g(*w.defaults, w.loop, w.random);
  EXPECT_TRUE(isFresh(g));
  EXPECT_EQ(logs.lines().size(), 1u);
}

TEST(GardenStorage, StoredTotals) {
  struct TotalRow {
    const char* what;
    json stored;
    int64_t read;
    bool logged;
  };
  const TotalRow rows[] = {
      {"integer", 1234, 1234, false},   {"negative", -5, -5, false},
      {"whole float", 12.0, 12, false}, {"fraction", 12.5, 0, true},
      {"text", "lots", 0, true},        {"too big", 18446744073709551615ULL, 0, true},
  };
  for (const TotalRow& r : rows) {
    GameWorld w;
    // Written straight to the file so that each number keeps its JSON type, such as 12.0 as a
    // float. The temporary stream closes at the end of this statement, before reopen() builds a
    // Defaults on the file.
    std::ofstream(w.dir / "defaults.json")
        << json{{"gardenPoints", r.stored}, {"gardenHarvested", 3}}.dump();
    w.reopen();
    LogCapture logs;
    Garden g(*w.defaults, w.loop, w.random);
    EXPECT_EQ(g.points, r.read) << r.what;
    // A bad gardenPoints reads as 0 and leaves its neighbour alone.
    EXPECT_EQ(g.harvested, 3) << r.what;
    EXPECT_EQ(logs.contains("gardenPoints"), r.logged) << r.what;
  }
}

}  // namespace
}  // namespace pg
