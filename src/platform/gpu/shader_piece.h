#pragma once
#include <string>

#include "platform/embed/embedded_file.h"

namespace pg::gpu {

// One named part of a shader's source: an embedded file (named by its path in the source
// tree) or a string given a name by the caller.
struct ShaderPiece {
  std::string name;
  std::string text;

  ShaderPiece(const EmbeddedFile& file) : name(file.path), text(file.text) {}  // NOLINT
  ShaderPiece(std::string pieceName, std::string pieceText)
      : name(std::move(pieceName)), text(std::move(pieceText)) {}
};

}  // namespace pg::gpu
