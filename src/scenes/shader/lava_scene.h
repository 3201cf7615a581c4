#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"

namespace pg {

// A sea of molten lava under a dull orange night sky: one shader, no events.
std::unique_ptr<Scene> makeLavaScene(Display& display, const SceneServices& services,
                                     std::function<bool()> active);

}  // namespace pg
