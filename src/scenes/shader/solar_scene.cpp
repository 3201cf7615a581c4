#include "scenes/shader/solar_scene.h"

#include "scenes/shader/shader_scene.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile solar;
}

std::unique_ptr<Scene> makeSolarSystemScene(Display& display, const SceneServices& services,
                                            std::function<bool()> active) {
  // Small planets and rings blur below half the scale.
  return withScaleFloor(std::make_unique<ShaderScene>(display, services, std::move(active), "solar",
                                                      embedded::solar, 30.0, 0.9),
                        0.5);
}

}  // namespace pg
