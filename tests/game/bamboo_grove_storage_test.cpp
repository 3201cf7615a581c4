/*
 * Puts damaged values in the defaults store, builds a BambooGrove on it and checks what the grove
 * kept and what it logged. The culm list is set through the open store, while the totals are
 * written to the JSON file, which is then reopened. In both tests the log capture starts after the
 * damage is stored and before Garden and the grove are built, so it hears the loading. Each row
 * has its own world, so no row sees another's leftovers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "game/bamboo_grove.h"
#include "game/game_world.h"
#include "game/garden.h"

namespace pg {
namespace {

using nlohmann::json;
using testing::GameWorld;
using testing::LogCapture;

// Four madake culms: easy to tell from a fresh grove's moso shoots.
json goodList() {
  json list = json::array();
  for (int i = 0; i < 4; ++i)
    list.push_back({{"x", 0.1 + 0.2 * i},
                    {"z", 0.5},
                    {"age", 2.5},
                    {"seed", 0.3},
                    {"pace", 1.0},
                    {"kind", 1}});
  return list;
}

// An empty grove is not fresh, which is how the "empty list" row tells a stored empty list, which
// is kept, from a list that was replaced.
bool isFresh(const BambooGrove& g) {
  for (const BambooGrove::Culm& c : g.culms)
    if (c.kind != 0 || c.age > 1.3) return false;
  return !g.culms.empty();
}

TEST(GroveStorage, HostileRecordsAreRepairedOrReplacedWithOneLogLine) {
  // kept is compared only when fresh is false, since the size of a fresh grove is random. An empty
  // logged demands silence.
  struct Row {
    const char* what;
    std::function<void(json&)> edit;
    bool fresh;
    size_t kept;
    const char* logged;
  };
  // One bad culm costs only itself, while a record that is no list costs the whole grove. An age
  // of 3.0000000001 is let through without a log line, so rounding in a saved age does not lose a
  // culm.
  const Row rows[] = {
      {"good", [](json&) {}, false, 4, ""},
      {"empty list", [](json& l) { l = json::array(); }, false, 0, ""},
      {"an object", [](json& l) { l = json::object(); }, true, 0, "not a JSON list"},
      {"kind 5", [](json& l) { l[1]["kind"] = 5; }, false, 3, "kind 5 outside 0...4"},
      {"kind text", [](json& l) { l[1]["kind"] = "moso"; }, false, 3, "\"kind\" is not an integer"},
      {"age 3.5", [](json& l) { l[0]["age"] = 3.5; }, false, 3, "age 3.5 outside 0...3"},
      {"age a hair over 3", [](json& l) { l[0]["age"] = 3.0000000001; }, false, 4, ""},
      {"age -1", [](json& l) { l[0]["age"] = -1; }, false, 3, "age -1"},
      {"x 1.5", [](json& l) { l[2]["x"] = 1.5; }, false, 3, "x 1.5"},
      {"z 0", [](json& l) { l[2]["z"] = 0; }, false, 3, "z 0 outside"},
      {"seed 1", [](json& l) { l[3]["seed"] = 1; }, false, 3, "seed 1 outside"},
      {"pace 0", [](json& l) { l[3]["pace"] = 0; }, false, 3, "pace 0 outside"},
      {"no seed", [](json& l) { l[3].erase("seed"); }, false, 3, "no \"seed\""},
      {"null culm", [](json& l) { l[0] = nullptr; }, false, 3, "culm 0 dropped (not an object)"},
      {"two bad",
       [](json& l) {
         l[0]["kind"] = 9;
         l[3]["age"] = 99;
       },
       false, 2, "and culm 3 too"},
      {"70 culms",
       [](json& l) {
         // 4 + 66 = 70 culms, of which 60 stay. The copies all stand in one place, so this also
         // pins that loading does not drop culms for being too close.
         for (int i = 0; i < 66; ++i) l.push_back(l[0]);
       },
       false, 60, "more than 60"},
  };
  for (const Row& r : rows) {
    GameWorld w;
    json list = goodList();
    r.edit(list);
    w.defaults->setData("grove2", list.dump());
    LogCapture logs;
    Garden garden(*w.defaults, w.loop, w.random);
    BambooGrove g(*w.defaults, w.loop, w.random, garden);
    EXPECT_EQ(isFresh(g), r.fresh) << r.what;
    if (!r.fresh) {
      EXPECT_EQ(g.culms.size(), r.kept) << r.what;
    }
    const std::string logged = r.logged;
    if (logged.empty()) {
      EXPECT_TRUE(logs.lines().empty()) << r.what << ": " << logs.lines().front();
    } else if (logged == "and culm 3 too") {
      // The text that selects this branch is a marker and is not looked up in the log: both culms
      // must be named within a single line.
      ASSERT_EQ(logs.lines().size(), 1u) << r.what;
      EXPECT_TRUE(logs.contains("culm 0 dropped")) << logs.lines()[0];
      EXPECT_TRUE(logs.contains("culm 3 dropped")) << logs.lines()[0];
    } else {
      ASSERT_EQ(logs.lines().size(), 1u) << r.what;
      EXPECT_TRUE(logs.contains(logged)) << r.what << ": " << logs.lines()[0];
      EXPECT_TRUE(logs.contains("grove2")) << r.what;
    }
    // After some time has passed the stored record must be a list again. The "an object" row can
    // only pass if the grove has written over what it found.
    w.loop.advance(11);
    g.advance();
    EXPECT_TRUE(json::parse(*w.defaults->data("grove2")).is_array()) << r.what;
  }
}

TEST(GroveStorage, TotalsAndPlantingOfTheWrongKind) {
  struct Row {
    const char* what;
    json stored;
    int64_t planting;
    bool logged;
  };
  // A bad planting falls back to 0 but leaves groveDug at 12: one bad value does not cost the
  // others.
  const Row rows[] = {
      {"valid", {{"grovePlanting", 3}, {"groveDug", 12}}, 3, false},
      {"planting 9", {{"grovePlanting", 9}, {"groveDug", 12}}, 0, true},
      {"planting text", {{"grovePlanting", "moso"}, {"groveDug", 12}}, 0, true},
  };
  for (const Row& r : rows) {
    GameWorld w;
    // The temporary stream closes at the end of this statement, so the file is complete when
    // reopen reads it.
    std::ofstream(w.dir / "defaults.json") << r.stored.dump();
    w.reopen();
    LogCapture logs;
    Garden garden(*w.defaults, w.loop, w.random);
    BambooGrove g(*w.defaults, w.loop, w.random, garden);
    EXPECT_EQ(g.planting, r.planting) << r.what;
    EXPECT_EQ(g.dug, 12) << r.what;
    EXPECT_EQ(logs.contains("grovePlanting"), r.logged) << r.what;
  }
}

}  // namespace
}  // namespace pg
