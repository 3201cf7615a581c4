#include "scenes/shader/campfire_scene.h"

#include "scenes/shader/shader_scene.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile campfire;
}

std::unique_ptr<Scene> makeCampfireScene(Display& display, const SceneServices& services,
                                         std::function<bool()> active) {
  // Flames and embers hold down to about a third.
  return withScaleFloor(std::make_unique<ShaderScene>(display, services, std::move(active),
                                                      "campfire", embedded::campfire, 30.0, 0.8),
                        0.3);
}

}  // namespace pg
