#pragma once
#include <cstdint>

#include "platform/defaults/defaults.h"
#include "platform/random/random.h"
#include "scenes/scene_services.h"
#include "testing/temp_dir.h"

namespace pg::testing {

// What a scene is handed besides its display, for a test's own loop: a seeded
// random source and a settings store in a fresh folder.
struct TestSceneServices {
  explicit TestSceneServices(RunLoop& loop, uint64_t seed = 1)
      : random(seed), services{loop, random, settings} {}

  TempDir dir;
  Defaults settings{dir / "defaults.json"};
  Random random;
  SceneServices services;

  operator const SceneServices&() const { return services; }
  // The same with a test's own random source.
  SceneServices with(Random& r) const { return {services.loop, r, settings}; }
};

}  // namespace pg::testing
