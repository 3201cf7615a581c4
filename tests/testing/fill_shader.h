#pragma once
#include "platform/gpu/shader_piece.h"

namespace pg::testing {

// A surface pipeline that fills the whole target with one colour (the uniform
// block's only member): for tests of where frames go, not of what scenes draw.
struct FillColour {
  float rgba[4];
};

inline const gpu::ShaderPiece kFillVs{"fill.vs",
                                      "void main() {\n"
                                      "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0,"
                                      " gl_VertexID == 2 ? 3.0 : -1.0);\n"
                                      "  gl_Position = vec4(p, 0.0, 1.0);\n}\n"};
inline const gpu::ShaderPiece kFillFs{"fill.fs",
                                      "layout(std140) uniform U { vec4 colour; };\n"
                                      "out vec4 c;\nvoid main() { c = colour; }\n"};

}  // namespace pg::testing
