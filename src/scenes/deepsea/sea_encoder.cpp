#include "scenes/deepsea/sea_encoder.h"

#include <algorithm>
#include <cmath>

#include "scenes/deepsea/sea_life.h"

namespace pg::deepsea {
namespace {
constexpr float kAmbient = 0.025f;
constexpr float kLights = 1.0f;

float fraction(double v) {
  return float(v - std::floor(v));
}
// A distance that cannot break the ordering; a creature without one counts as far.
float distanceKey(const Creature& c) {
  return std::isnan(c.distance) ? 1.0f : c.distance;
}
}  // namespace

SeaUniforms makeUniforms(const FrameState& s) {
  return SeaUniforms{
      {float(s.width), float(s.height), float(std::fmod(s.clock, 3600.0)), kAmbient},
      {fraction(s.camY), fraction(s.camZ), s.opacity, kLights},
      {float(s.pixelsX), float(s.pixelsY), 0, 0},
  };
}

CreatureInstance SeaEncoder::instance(const Creature& c) {
  return CreatureInstance{c.x,   c.y,      c.size, c.kind, c.phase, SeaLife::alpha(c),
                          c.rot, c.facing, c.r,    c.g,    c.b,     0};
}

void SeaEncoder::encode(gpu::SurfaceFrame& frame, const SeaResources& res,
                        const SeaUniforms& uniforms, std::span<const Creature> creatures) {
  frame.setUniforms(uniforms);
  frame.drawFullScreen(res.background);
  frame.drawQuadsFromBuffer(res.snow, res.snowBuffer, kSnowCount);
  records_.clear();
  if (creatures.empty()) return;

  // Farthest first; the index breaks ties so that equal distances keep list order
  // without the scratch buffer a stable sort would allocate.
  order_.resize(creatures.size());
  for (uint32_t i = 0; i < order_.size(); i++) order_[i] = i;
  std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
    const float za = distanceKey(creatures[a]), zb = distanceKey(creatures[b]);
    return za != zb ? za > zb : a < b;
  });
  records_.resize(creatures.size());
  for (size_t i = 0; i < order_.size(); i++) records_[i] = instance(creatures[order_[i]]);
  const uint32_t first = frame.addInstances(std::span<const CreatureInstance>(records_));
  frame.drawQuads(res.creatures, first, uint32_t(records_.size()));
}

}  // namespace pg::deepsea
