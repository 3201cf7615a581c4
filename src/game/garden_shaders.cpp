/*
 * Builds each game scene's list of shader pieces from embedded constants; the lists hold copies of
 * the descriptors, while gardenShaderCommon returns a reference to the shared one.
 */
#include "game/garden_shaders.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile garden_shader_common;
extern const EmbeddedFile mushroom;
extern const EmbeddedFile bamboo;
}  // namespace embedded

const EmbeddedFile& gardenShaderCommon() {
  return embedded::garden_shader_common;
}

std::vector<EmbeddedFile> mushroomShader() {
  return {embedded::garden_shader_common, embedded::mushroom};
}

std::vector<EmbeddedFile> bambooShader() {
  return {embedded::garden_shader_common, embedded::bamboo};
}

}  // namespace pg
