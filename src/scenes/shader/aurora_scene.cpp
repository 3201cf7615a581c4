#include "scenes/shader/aurora_scene.h"

#include "scenes/shader/shader_scene.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile aurora;
}

std::unique_ptr<Scene> makeAuroraScene(Display& display, const SceneServices& services,
                                       std::function<bool()> active) {
  // Up to 56 curtain samples per sky pixel: a low rate and under half the pixels.
  // Below half the scale the layers' per-pixel jitter shows as coarse bands.
  return withScaleFloor(std::make_unique<ShaderScene>(display, services, std::move(active),
                                                      "aurora", embedded::aurora, 15.0, 0.45),
                        0.5);
}

}  // namespace pg
