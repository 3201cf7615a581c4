#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"

namespace pg {

// A black hole with its accretion disk, one bent light path traced per pixel: one
// shader, no events.
std::unique_ptr<Scene> makeBlackHoleScene(Display& display, const SceneServices& services,
                                          std::function<bool()> active);

}  // namespace pg
