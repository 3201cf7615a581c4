/*
 * Turns the star catalogue and the camera into what the GPU draws. Stars become records once, put
 * in a static buffer beside two pipelines, while the view, sky angle, clock and opacity travel as
 * uniforms rebuilt for a frame. The four shader stages list star_block ahead of their own source,
 * so they share one uniform block whose layout StarUniforms has to match.
 */
#include "scenes/stars/star_pipeline.h"

#include "platform/embed/embedded_file.h"
#include "scenes/stars/sky_backdrop.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile star_block;
extern const EmbeddedFile star_vertex;
extern const EmbeddedFile star_fragment;
extern const EmbeddedFile sky_vertex;
extern const EmbeddedFile sky_fragment;
}  // namespace embedded

namespace sky {
namespace {
std::array<float, 4> vec4(const Vec3& v) {
  return {float(v.x), float(v.y), float(v.z), 0};
}
}  // namespace

// Writing the test as !(dec > limit) also drops a NaN declination. The limit is 35.68 − 90 + 2 =
// −52.32. Dropped stars draw no phase from `random`, so the list's content affects the draws that
// follow.
std::vector<StarRecord> starRecords(std::span<const Star> stars, Random& random) {
  std::vector<StarRecord> out;
  out.reserve(stars.size());
  for (const Star& s : stars) {
    if (!(s.dec > lowestDeclination)) continue;
    const Rgb c = starColor(s.temp);
    out.push_back({{float(s.ra), float(s.dec), float(s.mag), random.uniformf(0, 6.28f)},
                   {float(c.r), float(c.g), float(c.b), 0}});
  }
  return out;
}

StarUniforms starUniforms(const Camera& camera, double lst, double clock, double backingScale,
                          double opacity) {
  return {
      vec4(camera.forward),
      vec4(camera.right),
      vec4(camera.up),
      {float(lst), float(latitude), float(camera.scale), float(clock)},
      {float(camera.size.width), float(camera.size.height), float(backingScale), float(opacity)},
      {float(horizonHeight(camera)), 0, 0, 0}};
}

gpu::PipelineDesc starPipelineDesc() {
  gpu::PipelineDesc d;
  d.vertex = {embedded::star_block, embedded::star_vertex};
  d.fragment = {embedded::star_block, embedded::star_fragment};
  d.blend = gpu::Blend::premultipliedOver;
  // StarRecord's two groups of four floats; a change to the record has to change this too.
  d.instanceVec4s = 2;
  return d;
}

gpu::PipelineDesc skyPipelineDesc() {
  gpu::PipelineDesc d;
  d.vertex = {embedded::star_block, embedded::sky_vertex};
  d.fragment = {embedded::star_block, embedded::sky_fragment};
  return d;
}

// The indexes kept in `out` have meaning only together with this `resources` object.
StarResources makeStarResources(std::span<const StarRecord> records) {
  auto res = std::make_shared<gpu::SurfaceResources>("stars");
  StarResources out;
  out.skyPipeline = res->addPipeline(skyPipelineDesc());
  out.pipeline = res->addPipeline(starPipelineDesc());
  out.buffer = res->addStaticBuffer(records);
  out.count = uint32_t(records.size());
  out.resources = std::move(res);
  return out;
}

}  // namespace sky
}  // namespace pg
