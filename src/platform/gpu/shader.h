#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/embed/embedded_file.h"
#include "platform/gpu/handles.h"

namespace pg::gpu {

enum class Stage : uint8_t { vertex, fragment };

// One named part of a shader's source: an embedded file (named by its path in the source
// tree) or a string given a name by the caller.
struct ShaderPiece {
  std::string name;
  std::string text;

  ShaderPiece(const EmbeddedFile& file) : name(file.path), text(file.text) {}  // NOLINT
  ShaderPiece(std::string pieceName, std::string pieceText)
      : name(std::move(pieceName)), text(std::move(pieceText)) {}
};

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
  static Shader compile(Stage stage, const std::vector<ShaderPiece>& pieces, std::string& error);
};

const char* stageName(Stage stage);

}  // namespace pg::gpu
