#pragma once
#include <string>

#include "platform/gpu/shader_piece.h"

namespace pg {

// What fills a layer's rectangle besides its background and border. The layer
// shader reads the same numbers through `layerContentPiece()`, so the two sides
// cannot drift apart.
enum class LayerContent : int {
  none = 0,
  bitmap = 1,   // a texture whose first row is the top (bitmaps, text)
  surface = 2,  // a texture rendered by GL, first row at the bottom
  axialGradient = 3,
  radialGradient = 4,
};

// `const int` declarations of every kind for the layer fragment shader.
inline gpu::ShaderPiece layerContentPiece() {
  auto line = [](const char* name, LayerContent c) {
    return std::string("const int ") + name + " = " + std::to_string(int(c)) + ";\n";
  };
  return gpu::ShaderPiece("layer content kinds",
                          line("kContentNone", LayerContent::none) +
                              line("kContentBitmap", LayerContent::bitmap) +
                              line("kContentSurface", LayerContent::surface) +
                              line("kContentAxial", LayerContent::axialGradient) +
                              line("kContentRadial", LayerContent::radialGradient));
}

}  // namespace pg
