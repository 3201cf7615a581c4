#pragma once
#include <memory>
#include <vector>

#include "platform/gpu/surface_resources.h"
#include "platform/random/random.h"
#include "scenes/deepsea/sea_records.h"

namespace pg::deepsea {

// The deep-sea scene's GPU side, made once per scene: the water (no blending), the
// marine snow and the creatures (both premultiplied over), and the snow field.
struct SeaResources {
  std::shared_ptr<const gpu::SurfaceResources> gpu;
  int background = -1;
  int snow = -1;
  int creatures = -1;
  int snowBuffer = -1;
};

// kSnowCount flakes, every component drawn from `random`.
std::vector<SnowFlake> makeSnowField(Random& random);
SeaResources makeSeaResources(Random& random);

}  // namespace pg::deepsea
