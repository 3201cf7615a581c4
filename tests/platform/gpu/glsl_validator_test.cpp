/*
 * Checks GLSL validation of joined pieces, a raw source string and a file on disk, with plain
 * tests that don't use the GpuTest fixture. Besides pass or fail, the tests look in the log for
 * the piece name and line, since that is what leads a reader to the mistake.
 */
#include "platform/gpu/testing/glsl_validator.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace pg::gpu::testing {
namespace {

TEST(ValidateGlsl, AcceptsGoodShadersAndNamesThePieceOfABadOne) {
  ShaderPiece common("common.glsl", "out vec4 colour;\nuniform float t;\n");
  ShaderPiece good("good.frag", "void main() { colour = vec4(t); }\n");
  ShaderPiece bad("bad.frag", "void main() {\n  colour = vec4(t);\n  colour = nothing;\n}\n");

  GlslCheck ok = validateGlsl({common, good}, Stage::fragment);
  EXPECT_TRUE(ok.ok) << ok.log;

  GlslCheck failed = validateGlsl({common, bad}, Stage::fragment);
  EXPECT_FALSE(failed.ok);
  // The undeclared name is on the third line of bad.frag; the two lines of common.glsl ahead of it
  // must not shift that number to 5.
  EXPECT_NE(failed.log.find("bad.frag:3"), std::string::npos) << failed.log;
  EXPECT_NE(failed.log.find("nothing"), std::string::npos) << failed.log;
}

TEST(ValidateGlsl, ChecksTheStageItIsTold) {
  // gl_Position is a vertex output; a fragment shader may not write it.
  const char* source = "#version 330 core\nvoid main() { gl_Position = vec4(0); }\n";
  EXPECT_TRUE(validateGlsl(source, Stage::vertex).ok);
  EXPECT_FALSE(validateGlsl(source, Stage::fragment).ok);
}

TEST(ValidateGlsl, ValidatesAFile) {
  pg::testing::TempDir dir;
  std::ofstream(dir / "x.frag") << "out vec4 c;\nvoid main() { c = vec4(1) }\n";
  GlslCheck check = validateGlslFile(dir / "x.frag", Stage::fragment);
  EXPECT_FALSE(check.ok);
  EXPECT_NE(check.log.find("x.frag:2"), std::string::npos) << check.log;
  EXPECT_FALSE(validateGlslFile(dir / "missing.frag", Stage::fragment).ok);
}

}  // namespace
}  // namespace pg::gpu::testing
