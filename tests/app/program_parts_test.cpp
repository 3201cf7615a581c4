/*
 * Checks that the parts of the program are made on first use, kept as one instance each and wired
 * to one another. The settings file carries the garden from one set of parts to the next, and the
 * seed decides what a new garden starts with. Each test uses its own temporary directory, so no
 * saved garden leaks into another.
 */
#include "app/program_parts.h"

#include <gtest/gtest.h>

#include "game/bamboo_grove.h"
#include "game/garden.h"
#include "platform/defaults/defaults.h"
#include "platform/time/run_loop.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

ProgramPartsOptions seeded(uint64_t seed, const testing::TempDir& dir) {
  ProgramPartsOptions o;
  o.seed = seed;
  o.sign.dir = dir / "sign";
  o.gpuTimingFile = dir / "gpu-timings.tsv";
  return o;
}

TEST(ProgramParts, MakesEachGameOnceOnFirstUseFromTheStore) {
  testing::TempDir dir;
  VirtualRunLoop loop;
  {
    Defaults settings(dir / "defaults.json");
    ProgramParts parts(loop, settings, seeded(1, dir));
    // Nothing read or started before it is asked for.
    EXPECT_FALSE(settings.object("garden3").has_value());
    EXPECT_EQ(parts.signIfMade(), nullptr);
    Garden& garden = parts.garden();
    EXPECT_EQ(&parts.garden(), &garden);
    garden.points = 4321;
    garden.save();
  }
  Defaults settings(dir / "defaults.json");
  // The first parts and settings are gone by now and the seed differs, so 4321 can only have come
  // from the file.
  ProgramParts parts(loop, settings, seeded(2, dir));
  EXPECT_EQ(parts.garden().points, 4321);
}

TEST(ProgramParts, TheGrovePaysIntoTheGardenOfTheSameParts) {
  testing::TempDir dir;
  VirtualRunLoop loop;
  Defaults settings(dir / "defaults.json");
  ProgramParts parts(loop, settings, seeded(1, dir));
  BambooGrove& grove = parts.grove();
  EXPECT_EQ(&grove.garden(), &parts.garden());
  EXPECT_EQ(&parts.grove(), &grove);
}

TEST(ProgramParts, TheSameSeedPlantsTheSameStarterPatch) {
  testing::TempDir a, b, c;
  VirtualRunLoop loop;
  auto patch = [&](const testing::TempDir& dir, uint64_t seed) {
    Defaults settings(dir / "defaults.json");
    ProgramParts parts(loop, settings, seeded(seed, dir));
    return parts.garden().record();
  };
  // Three directories keep the gardens apart. With a shared one, the second garden could be loaded
  // from the store instead of planted from its seed.
  const std::string first = patch(a, 7), again = patch(b, 7), other = patch(c, 8);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
}

}  // namespace
}  // namespace pg
