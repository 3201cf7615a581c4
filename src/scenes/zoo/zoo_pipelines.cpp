/*
 * Assembles the zoo's shader stages from embedded source pieces and builds three pipelines from
 * them on first use. The stage functions list their pieces with the shared uniform block first,
 * and zooPipelines hands those lists to one SurfaceResources object and keeps the returned
 * indices. Later calls get the same static object.
 */
#include "scenes/zoo/zoo_pipelines.h"

#include "platform/embed/embedded_file.h"
#include "scenes/zoo/zoo_frame.h"

namespace pg {
namespace embedded {
// A const at namespace scope has internal linkage by default, so extern is needed to reach
// definitions made elsewhere.
extern const EmbeddedFile zoo_uniforms;
extern const EmbeddedFile zoo_shapes;
extern const EmbeddedFile zoo_screen_vs;
extern const EmbeddedFile zoo_background;
extern const EmbeddedFile zoo_fence;
extern const EmbeddedFile zoo_animal_vs;
extern const EmbeddedFile zoo_animal;
}  // namespace embedded

std::vector<gpu::ShaderPiece> zooScreenVertex() {
  return {embedded::zoo_uniforms, embedded::zoo_screen_vs};
}
std::vector<gpu::ShaderPiece> zooBackgroundFragment() {
  return {embedded::zoo_uniforms, embedded::zoo_shapes, embedded::zoo_background};
}
std::vector<gpu::ShaderPiece> zooFenceFragment() {
  return {embedded::zoo_uniforms, embedded::zoo_shapes, embedded::zoo_fence};
}
std::vector<gpu::ShaderPiece> zooAnimalVertex() {
  return {embedded::zoo_uniforms, embedded::zoo_animal_vs};
}
std::vector<gpu::ShaderPiece> zooAnimalFragment() {
  return {embedded::zoo_uniforms, embedded::zoo_shapes, embedded::zoo_animal};
}

const ZooPipelines& zooPipelines() {
  static const ZooPipelines made = [] {
    auto resources = std::make_shared<gpu::SurfaceResources>("zoo");
    ZooPipelines p;
    p.background =
        resources->addPipeline({zooScreenVertex(), zooBackgroundFragment(), gpu::Blend::none, 0});
    p.fence = resources->addPipeline(
        {zooScreenVertex(), zooFenceFragment(), gpu::Blend::premultipliedOver, 0});
    p.animals = resources->addPipeline({zooAnimalVertex(), zooAnimalFragment(),
                                        gpu::Blend::premultipliedOver, kAnimalInstanceVec4s});
    // Moved last, because the addPipeline calls above go through this pointer; ZooPipelines then
    // holds it as const.
    p.resources = std::move(resources);
    return p;
  }();
  return made;
}

}  // namespace pg
