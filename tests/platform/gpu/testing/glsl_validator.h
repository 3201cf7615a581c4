#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/shader.h"

namespace pg::gpu::testing {

struct GlslCheck {
  bool ok = false;
  std::string log;  // glslangValidator's output, with piece names where it gave numbers
};

// Runs glslangValidator (desktop GLSL rules) over a complete source text.
GlslCheck validateGlsl(std::string_view source, Stage stage);
// Over pieces assembled exactly as Program::build assembles them.
GlslCheck validateGlsl(const std::vector<ShaderPiece>& pieces, Stage stage);
// Over one file without a #version line of its own, as the single piece of a shader.
GlslCheck validateGlslFile(const std::filesystem::path& path, Stage stage);

}  // namespace pg::gpu::testing
