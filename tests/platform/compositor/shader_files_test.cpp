/*
 * Feeds the compositor's shaders to a reference GLSL compiler as the lists of pieces they are
 * joined from. A table pairs each list with its stage, and one loop validates the rows and prints
 * the compiler's log for a row that fails.
 */
#include <gtest/gtest.h>

#include "platform/compositor/layer_content.h"
#include "platform/embed/embedded_file.h"
#include "platform/gpu/testing/glsl_validator.h"

namespace pg::embedded {
extern const EmbeddedFile compositor_vs;
extern const EmbeddedFile compositor_layer_fs;
extern const EmbeddedFile compositor_stroke_fs;
extern const EmbeddedFile compositor_fill_fs;
}  // namespace pg::embedded

namespace pg::testing {
namespace {

using gpu::ShaderPiece;
using gpu::Stage;
using gpu::testing::validateGlsl;

// The compositor's shaders pass the reference compiler, not only this machine's
// driver; the stroke shader also in its stencil-export form.
TEST(CompositorShaders, PassTheReferenceCompiler) {
  struct Case {
    std::vector<ShaderPiece> pieces;
    Stage stage;
  };
  // Order within a row matters: GLSL wants an extension directive ahead of ordinary code, and the
  // define has to come before the stroke code that tests it.
  const Case cases[] = {
      {{embedded::compositor_vs}, Stage::vertex},
      {{layerContentPiece(), embedded::compositor_layer_fs}, Stage::fragment},
      {{embedded::compositor_stroke_fs}, Stage::fragment},
      {{ShaderPiece("stencil export",
                    "#extension GL_ARB_shader_stencil_export : require\n"
                    "#define PG_STENCIL_EXPORT 1\n"),
        embedded::compositor_stroke_fs},
       Stage::fragment},
      {{embedded::compositor_fill_fs}, Stage::fragment},
  };
  for (const Case& c : cases) {
    auto check = validateGlsl(c.pieces, c.stage);
    // The shader's own file is last in each row, so its name tells the failing row.
    EXPECT_TRUE(check.ok) << c.pieces.back().name << "\n" << check.log;
  }
}

}  // namespace
}  // namespace pg::testing
