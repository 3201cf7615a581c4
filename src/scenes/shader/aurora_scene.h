#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"

namespace pg {

// A still northern lake under green-to-purple aurora curtains: one shader, no events.
std::unique_ptr<Scene> makeAuroraScene(Display& display, const SceneServices& services,
                                       std::function<bool()> active);

}  // namespace pg
