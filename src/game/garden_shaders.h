#pragma once
#include <vector>

#include "platform/embed/embedded_file.h"

namespace pg {

// The shader pieces of the two game scenes, in the order they are compiled after the
// shader prelude: the shared shapes, signboard and basket, then the scene's own text.
const EmbeddedFile& gardenShaderCommon();
std::vector<EmbeddedFile> mushroomShader();
std::vector<EmbeddedFile> bambooShader();

}  // namespace pg
