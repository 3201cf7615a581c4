#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"

namespace pg {

// A black hole with its accretion disk, one bent light path traced per pixel: one
// shader, no events.
std::unique_ptr<Scene> makeBlackHoleScene(Display& display, std::function<bool()> active);

}  // namespace pg
