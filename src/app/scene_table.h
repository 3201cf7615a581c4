#pragma once
#include <functional>
#include <memory>

#include "app/mode.h"
#include "scenes/display.h"
#include "scenes/scene.h"

namespace pg {

class ProgramParts;

// The scene of `mode` drawing into `display`, or none: for `off`, and for scenes
// not built into this program (the content's dark background shows then).
std::unique_ptr<Scene> sceneFor(Mode mode, Display& display, ProgramParts& parts,
                                std::function<bool()> active);

// Whether `sceneFor` makes a scene for `mode`.
bool sceneExists(Mode mode);

}  // namespace pg
