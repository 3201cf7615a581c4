/*
 * Builds what the deep-sea scene needs on the GPU: three pipelines, whose shader stages each list
 * the same uniforms source ahead of their own, and one static buffer of random flakes. Everything
 * is added to a single SurfaceResources, and the numbers it returns are kept in SeaResources
 * beside the pointer to it, so they have a meaning only together with that object.
 */
#include "scenes/deepsea/sea_resources.h"

#include <span>

#include "platform/embed/embedded_file.h"

namespace pg::embedded {
extern const EmbeddedFile sea_uniforms;
extern const EmbeddedFile sea_background_vs;
extern const EmbeddedFile sea_background_fs;
extern const EmbeddedFile sea_snow_vs;
extern const EmbeddedFile sea_snow_fs;
extern const EmbeddedFile sea_creature_vs;
extern const EmbeddedFile sea_creature_fs;
}  // namespace pg::embedded

namespace pg::deepsea {

std::vector<SnowFlake> makeSnowField(Random& random) {
  std::vector<SnowFlake> flakes(kSnowCount);
  for (SnowFlake& f : flakes) {
    // Draws run flake by flake, x to w, so reordering them changes the field that a given random
    // sequence yields.
    f.x = random.uniformf(0, 1);
    f.y = random.uniformf(0, 1);
    f.z = random.uniformf(0, 1);
    f.w = random.uniformf(0, 1);
  }
  return flakes;
}

SeaResources makeSeaResources(Random& random) {
  using gpu::Blend;
  using gpu::PipelineDesc;
  namespace e = embedded;
  auto res = std::make_shared<gpu::SurfaceResources>("deep sea");
  SeaResources out;
  out.background = res->addPipeline(PipelineDesc{{e::sea_uniforms, e::sea_background_vs},
                                                 {e::sea_uniforms, e::sea_background_fs},
                                                 Blend::none,
                                                 0});
  out.snow = res->addPipeline(PipelineDesc{{e::sea_uniforms, e::sea_snow_vs},
                                           {e::sea_uniforms, e::sea_snow_fs},
                                           Blend::premultipliedOver,
                                           1});
  out.creatures = res->addPipeline(PipelineDesc{{e::sea_uniforms, e::sea_creature_vs},
                                                {e::sea_uniforms, e::sea_creature_fs},
                                                Blend::premultipliedOver,
                                                3});
  const std::vector<SnowFlake> flakes = makeSnowField(random);
  // The span only views `flakes`, so the vector has to be alive during this call.
  out.snowBuffer = res->addStaticBuffer(std::span<const SnowFlake>(flakes));
  // The move leaves `res` null, so every add call has to come before it.
  out.gpu = std::move(res);
  return out;
}

}  // namespace pg::deepsea
