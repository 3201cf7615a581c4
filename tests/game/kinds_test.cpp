/*
 * Checks the fixed tables of mushroom and bamboo kinds: an id equals its position, a later
 * mushroom costs more, takes longer and pays more, and names follow the language switch. That
 * switch outlives the call that sets it, so the fixture puts it back after each test.
 */
#include <gtest/gtest.h>

#include "game/bamboo_kind.h"
#include "game/mushroom_kind.h"
#include "platform/locale/language.h"

namespace pg {
namespace {

class Kinds : public ::testing::Test {
 protected:
  void TearDown() override { overrideJapanese(false); }
};

TEST_F(Kinds, IdsArePositions) {
  for (size_t i = 0; i < MushroomKind::all.size(); ++i)
    EXPECT_EQ(MushroomKind::all[i].id, int64_t(i));
  for (size_t i = 0; i < BambooKind::all.size(); ++i) EXPECT_EQ(BambooKind::all[i].id, int64_t(i));
}

TEST_F(Kinds, DearerMushroomsGrowSlowerAndPayMore) {
  for (size_t i = 1; i < MushroomKind::all.size(); ++i) {
    const MushroomKind& a = MushroomKind::all[i - 1];
    const MushroomKind& b = MushroomKind::all[i];
    EXPECT_LT(a.cycle, b.cycle) << b.english[i];
    EXPECT_LT(a.value, b.value);
    EXPECT_LT(a.price, b.price);
    EXPECT_LE(b.size.lo, b.size.hi);
  }
}

TEST_F(Kinds, NamesFollowTheInterfaceLanguage) {
  struct Row {
    // A captureless lambda defers the lookup to the call, so one row can be read under both
    // languages; a string stored here would be fixed to the language in force when the table was
    // built.
    std::string (*name)();
    const char* ja;
    const char* en;
  };
  const Row rows[] = {
      {[] { return MushroomKind::all[0].name(); }, "しいたけ", "Shiitake"},
      {[] { return MushroomKind::all[6].name(); }, "ベニテングタケ（毒）",
       "Fly agaric (poisonous)"},
      {[] { return BambooKind::all[0].name(); }, "孟宗竹", "Moso bamboo"},
      {[] { return BambooKind::all[4].name(); }, "亀甲竹", "Tortoise-shell bamboo"},
      {[] { return MushroomKind::hours(MushroomKind::all[0].cycle); }, "5分", "5 min"},
      {[] { return MushroomKind::hours(MushroomKind::all[5].cycle); }, "2日", "2 days"},
      {[] { return MushroomKind::hours(MushroomKind::all[6].cycle); }, "1週間", "1 week"},
  };
  for (const Row& r : rows) {
    overrideJapanese(true);
    EXPECT_EQ(r.name(), r.ja);
    overrideJapanese(false);
    EXPECT_EQ(r.name(), r.en);
  }
}

}  // namespace
}  // namespace pg
