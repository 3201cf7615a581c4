/*
 * Checks GLSL by writing it to a temporary file and running the external glslangValidator on that
 * file through the shell. The public functions all end in run(): the piece overload assembles its
 * source first and hands the pieces along so that the log can name them, and the file overload
 * wraps the text as a single piece. A missing validator, a failed start or an unreadable file
 * gives a result with ok false and the reason in log.
 */
#include "platform/gpu/testing/glsl_validator.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "testing/temp_dir.h"

namespace pg::gpu::testing {
namespace {

// An embedded quote closes the shell string, adds an escaped quote and reopens it, so a'b becomes
// 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

GlslCheck run(std::string_view source, Stage stage, const std::vector<ShaderPiece>* pieces) {
  GlslCheck check;
  const std::string validator = PG_GLSLANG_VALIDATOR;
  if (validator.empty() || validator.ends_with("NOTFOUND")) {
    check.log = "glslangValidator was not found when the build was configured";
    return check;
  }
  pg::testing::TempDir dir;
  // glslangValidator takes the shader stage from the file's extension.
  auto file = dir / (stage == Stage::vertex ? "shader.vert" : "shader.frag");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // validator starts.
  std::ofstream(file, std::ios::binary) << source;
  std::string command = quoted(validator) + " " + quoted(file.string()) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    check.log = "cannot run " + validator;
    return check;
  }
  std::string output;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
  int status = pclose(pipe);
  // Death by a signal or a failed pclose counts as a failed check, just as a non-zero exit code
  // does.
  check.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // The first line repeats the temporary file's name; it tells a reader nothing.
  if (output.starts_with(file.string())) output.erase(0, output.find('\n') + 1);
  check.log = pieces ? nameSourcesInLog(output, *pieces) : output;
  return check;
}

}  // namespace

GlslCheck validateGlsl(std::string_view source, Stage stage) {
  return run(source, stage, nullptr);
}

GlslCheck validateGlsl(const std::vector<ShaderPiece>& pieces, Stage stage) {
  return run(assembleShaderSource(pieces), stage, &pieces);
}

GlslCheck validateGlslFile(const std::filesystem::path& path, Stage stage) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return GlslCheck{false, "cannot read " + path.string()};
  std::stringstream text;
  text << in.rdbuf();
  return validateGlsl(std::vector<ShaderPiece>{ShaderPiece(path.string(), text.str())}, stage);
}

}  // namespace pg::gpu::testing
