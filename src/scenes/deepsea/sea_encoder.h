#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gpu/surface_frame.h"
#include "scenes/deepsea/creature.h"
#include "scenes/deepsea/sea_records.h"
#include "scenes/deepsea/sea_resources.h"

namespace pg::deepsea {

// What the shaders need to know about the frame.
struct FrameState {
  double width = 0, height = 0;     // points
  double pixelsX = 0, pixelsY = 0;  // the surface's pixels
  double clock = 0, camY = 0, camZ = 0;
  float opacity = 0;
};
SeaUniforms makeUniforms(const FrameState& s);

// Turns one frame of the scene into draws: water, then snow, then the creatures
// from the farthest to the nearest (equal distances in list order). Keeps its
// buffers from frame to frame, so a steady scene encodes without allocating.
class SeaEncoder {
 public:
  void encode(gpu::SurfaceFrame& frame, const SeaResources& res, const SeaUniforms& uniforms,
              std::span<const Creature> creatures);
  // The instance records of the last frame, in drawing order.
  std::span<const CreatureInstance> instances() const { return records_; }

  static CreatureInstance instance(const Creature& c);

 private:
  std::vector<uint32_t> order_;
  std::vector<CreatureInstance> records_;
};

}  // namespace pg::deepsea
