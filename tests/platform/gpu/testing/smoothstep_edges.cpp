/*
 * Surrounds a fragment shader with two pieces that make it show where smoothstep was called with
 * reversed or equal edges. The leading piece defines recording wrappers, then macros that send the
 * shader's smoothstep calls to them and rename its main. The trailing piece supplies the real
 * main, which runs the renamed one and then replaces its colour with the verdict. The flag is only
 * ever ORed, so a later proper call does not clear it.
 */
#include "platform/gpu/testing/smoothstep_edges.h"

namespace pg::gpu::testing {
namespace {

// Every overload of the built-in, each noting reversed edges before it answers. The
// macros come after the functions so that these still call the built-in.
constexpr const char* kBefore = R"(
bool pgEdgesReversed = false;
float pgSmoothstep(float a, float b, float x) {
  pgEdgesReversed = pgEdgesReversed || a >= b;
  return smoothstep(a, b, x);
}
vec2 pgSmoothstep(vec2 a, vec2 b, vec2 x) {
  pgEdgesReversed = pgEdgesReversed || any(greaterThanEqual(a, b));
  return smoothstep(a, b, x);
}
vec3 pgSmoothstep(vec3 a, vec3 b, vec3 x) {
  pgEdgesReversed = pgEdgesReversed || any(greaterThanEqual(a, b));
  return smoothstep(a, b, x);
}
vec4 pgSmoothstep(vec4 a, vec4 b, vec4 x) {
  pgEdgesReversed = pgEdgesReversed || any(greaterThanEqual(a, b));
  return smoothstep(a, b, x);
}
vec2 pgSmoothstep(float a, float b, vec2 x) {
  pgEdgesReversed = pgEdgesReversed || a >= b;
  return smoothstep(a, b, x);
}
vec3 pgSmoothstep(float a, float b, vec3 x) {
  pgEdgesReversed = pgEdgesReversed || a >= b;
  return smoothstep(a, b, x);
}
vec4 pgSmoothstep(float a, float b, vec4 x) {
  pgEdgesReversed = pgEdgesReversed || a >= b;
  return smoothstep(a, b, x);
}
#define smoothstep(a, b, x) pgSmoothstep(a, b, x)
#define main pgCheckedMain
)";

}  // namespace

std::vector<ShaderPiece> flagReversedSmoothstep(const std::vector<ShaderPiece>& fragment,
                                                const std::string& output) {
  std::vector<ShaderPiece> out;
  // This has to come first, since a macro affects only the text after it.
  out.emplace_back("testing/smoothstep_edges (before)", kBefore);
  out.insert(out.end(), fragment.begin(), fragment.end());
  // The #undef lines precede the new main; otherwise it would be renamed as well and define
  // pgCheckedMain a second time.
  out.emplace_back("testing/smoothstep_edges (after)",
                   "#undef main\n#undef smoothstep\nvoid main() {\n  pgCheckedMain();\n  " +
                       output + " = pgEdgesReversed ? vec4(1.0) : vec4(0.0);\n}\n");
  return out;
}

}  // namespace pg::gpu::testing
