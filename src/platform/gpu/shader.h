#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/embed/embedded_file.h"
#include "platform/gpu/handles.h"
#include "platform/gpu/shader_piece.h"

namespace pg::gpu {

enum class Stage : uint8_t { vertex, fragment };

// The text handed to the driver: "#version 330 core" first, then every piece n (counted
// from 1) after "#line <n × kPieceLineStride + 1> <n>", so that messages tell the piece
// and the line in it. The piece is in the line number as well as in the source-string
// number because Mesa reports source 0 for many errors. A piece's own #version line is
// commented out in place (keeping its line numbers).
constexpr unsigned long kPieceLineStride = 100000;
std::string assembleShaderSource(const std::vector<ShaderPiece>& pieces);

// Rewrites the source and line numbers in a compiler log ("2:200014(3): error",
// "0:200014(3): error", "2(200014) : error", "ERROR: 2:200014:") into the piece's name and
// its own line ("scenes/x.glsl:14(3): error").
std::string nameSourcesInLog(std::string_view log, const std::vector<ShaderPiece>& pieces);

class Shader : public GlObject<&detail::deleteShader> {
 public:
  using GlObject::GlObject;
  // Compiles the assembled pieces. On failure the shader is empty and `error` holds the
  // driver's log with piece names.
  static Shader compile(Device& device, Stage stage, const std::vector<ShaderPiece>& pieces,
                        std::string& error);
};

const char* stageName(Stage stage);

}  // namespace pg::gpu
