#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"

namespace pg {

// A volcano erupting at night above a lake, with lightning in its ash plume posted as
// events. The stored Boolean "testBolt" makes the bursts come every 0.3–0.8 s.
std::unique_ptr<Scene> makeVolcanoScene(Display& display, const SceneServices& services,
                                        std::function<bool()> active);

}  // namespace pg
