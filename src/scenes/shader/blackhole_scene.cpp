#include "scenes/shader/blackhole_scene.h"

#include "scenes/shader/shader_scene.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile blackhole;
}

std::unique_ptr<Scene> makeBlackHoleScene(Display& display, const SceneServices& services,
                                          std::function<bool()> active) {
  // Up to 220 integration steps per pixel: fewer pixels.
  // The lensed stars hold down to about a third.
  return withScaleFloor(std::make_unique<ShaderScene>(display, services, std::move(active),
                                                      "blackhole", embedded::blackhole, 30.0, 0.6),
                        0.3);
}

}  // namespace pg
