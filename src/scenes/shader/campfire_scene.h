#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"

namespace pg {

// A campfire in a forest clearing at night: one shader, no events.
std::unique_ptr<Scene> makeCampfireScene(Display& display, const SceneServices& services,
                                         std::function<bool()> active);

}  // namespace pg
