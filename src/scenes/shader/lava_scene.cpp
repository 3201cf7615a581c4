#include "scenes/shader/lava_scene.h"

#include "scenes/shader/shader_scene.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile lava;
}

std::unique_ptr<Scene> makeLavaScene(Display& display, const SceneServices& services,
                                     std::function<bool()> active) {
  // The shader can also draw smaller bursts from event slots; this scene posts none.
  // A soft crust and glow; the cracks hold down to about a third of the scale.
  return withScaleFloor(std::make_unique<ShaderScene>(display, services, std::move(active), "lava",
                                                      embedded::lava, 30.0, 0.7),
                        0.35);
}

}  // namespace pg
