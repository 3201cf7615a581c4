#pragma once
#include <epoxy/gl.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gpu/handles.h"
#include "platform/gpu/shader.h"

namespace pg::gpu {

// A linked vertex + fragment program. Uniform locations and uniform-block indices are
// read once after linking; looking them up later costs no GL call.
class Program {
 public:
  Program() = default;

  // Builds from source pieces (see assembleShaderSource). On failure the program is
  // invalid and `error()` holds the driver's message, naming the piece and line.
  static Program build(Device& device, const std::vector<ShaderPiece>& vertex,
                       const std::vector<ShaderPiece>& fragment);

  bool valid() const { return bool(handle_); }
  explicit operator bool() const { return valid(); }
  GLuint id() const { return handle_.id(); }
  const std::string& error() const { return error_; }

  // Location of an active uniform outside any block ("name" or "name[0]" for arrays);
  // -1 when there is none, which GL's glUniform* calls ignore.
  GLint uniform(std::string_view name) const;
  // Index of an active uniform block; GL_INVALID_INDEX when there is none.
  GLuint uniformBlock(std::string_view name) const;
  // Connects a block to a binding point; false when the block is not active.
  bool bindUniformBlock(std::string_view name, GLuint binding) const;

  // Installs the program (through GlState).
  void use() const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Table = std::unordered_map<std::string, GLint, Hash, std::equal_to<>>;

  GlObject<&detail::deleteProgram> handle_;
  std::string error_;
  Table uniforms_;
  Table blocks_;
};

}  // namespace pg::gpu
