#pragma once
#include <string>
#include <vector>

#include "platform/gpu/shader_piece.h"

namespace pg::gpu::testing {

// A fragment shader that draws nothing (transparent black) except where one of its
// smoothstep calls ran with the first edge at or above the second, which GLSL leaves
// undefined: there it paints opaque white. Blended over anything, the white pixels
// are exactly the offending ones. `output` is the shader's colour output.
std::vector<ShaderPiece> flagReversedSmoothstep(const std::vector<ShaderPiece>& fragment,
                                                const std::string& output = "fragColor");

}  // namespace pg::gpu::testing
