#pragma once
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "platform/gpu/surface_resources.h"
#include "platform/random/random.h"
#include "scenes/stars/sky_math.h"

namespace pg::sky {

// One star as the star shader reads it.
struct StarRecord {
  std::array<float, 4> star;    // ra, dec (deg), magnitude, twinkle phase
  std::array<float, 4> colour;  // red, green, blue, 0
};
static_assert(sizeof(StarRecord) == 32);

// The star pipeline's block "U" (star_block.glsl).
struct StarUniforms {
  std::array<float, 4> forward;
  std::array<float, 4> right;
  std::array<float, 4> up;
  std::array<float, 4> sky;     // lst, latitude, camera scale, clock
  std::array<float, 4> screen;  // width, height (points), backing scale, opacity
  std::array<float, 4> ground;  // horizon's y (points), 0, 0, 0
};
static_assert(sizeof(StarUniforms) == 96);

// Stars that never climb more than 2° over this horizon are left out.
inline constexpr double lowestDeclination = -52.32;

// The records of every star above `lowestDeclination`, in list order, each with
// a random twinkle phase in [0, 6.28].
std::vector<StarRecord> starRecords(std::span<const Star> stars, Random& random);

// The uniforms of one frame on a screen of `size` points.
StarUniforms starUniforms(const Camera& camera, double lst, double clock, double backingScale,
                          double opacity);

// The sky's and the star pipeline's stages and the records as its static buffer.
struct StarResources {
  std::shared_ptr<const gpu::SurfaceResources> resources;
  int skyPipeline = -1;
  int pipeline = -1;
  int buffer = -1;
  uint32_t count = 0;
};
StarResources makeStarResources(std::span<const StarRecord> records);
gpu::PipelineDesc starPipelineDesc();
gpu::PipelineDesc skyPipelineDesc();

}  // namespace pg::sky
