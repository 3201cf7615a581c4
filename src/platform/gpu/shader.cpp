/*
 * Joins named source pieces into one GLSL text, compiles it, and turns the driver's messages back
 * into piece names and local line numbers. assembleShaderSource() and nameSourcesInLog() must
 * agree on the numbering: the first writes it into the #line directives, the second divides it out
 * again. Shader::compile() passes the same pieces to both, so their order has to stay the same
 * between the two calls.
 */
#include "platform/gpu/shader.h"

#include <regex>

#include "platform/gpu/device.h"

namespace pg::gpu {

const char* stageName(Stage stage) {
  return stage == Stage::vertex ? "vertex" : "fragment";
}

std::string assembleShaderSource(const std::vector<ShaderPiece>& pieces) {
  std::string out = "#version 330 core\n";
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The first line of piece 1 counts as 100001, that of piece 2 as 200001. The sum stays unique
    // as long as a piece has fewer lines than the stride.
    out += "#line " + std::to_string((i + 1) * kPieceLineStride + 1) + " " + std::to_string(i + 1) +
           "\n";
    std::string_view text = pieces[i].text;
    size_t first = text.find_first_not_of(" \t");
    if (first != std::string_view::npos && text.substr(first).starts_with("#version")) out += "//";
    out += text;
    // The next #line directive has to start on a line of its own.
    if (text.empty() || text.back() != '\n') out += '\n';
  }
  return out;
}

std::string nameSourcesInLog(std::string_view log, const std::vector<ShaderPiece>& pieces) {
  // Mesa "1:4(10): error", NVIDIA "1(4) : error", glslang and AMD "ERROR: 1:4:".
  static const std::regex where(R"(^((?:ERROR|WARNING): )?(\d+)([:(])(\d+))");
  std::string out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string_view::npos) end = log.size();
    std::string line(log.substr(start, end - start));
    std::smatch m;
    // Groups: 1 the optional severity prefix, 2 the source number, 3 the separator, 4 the line
    // number. Lines that do not match are copied unchanged.
    if (std::regex_search(line, m, where)) {
      unsigned long source = std::stoul(m[2].str());
      unsigned long number = std::stoul(m[4].str());
      // The line number tells the piece even where the driver drops the source number.
      unsigned long piece = number >= kPieceLineStride ? number / kPieceLineStride : source;
      if (piece >= 1 && piece <= pieces.size()) {
        if (number >= kPieceLineStride) number %= kPieceLineStride;
        line = m[1].str() + pieces[piece - 1].name + m[3].str() + std::to_string(number) +
               m.suffix().str();
      }
    }
    out += line;
    if (end < log.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

Shader Shader::compile(Device& device, Stage stage, const std::vector<ShaderPiece>& pieces,
                       std::string& error) {
  error.clear();
  if (!device.makeCurrent()) {
    error = "no GPU context";
    return Shader();
  }
  Shader shader(device,
                glCreateShader(stage == Stage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER));
  std::string source = assembleShaderSource(pieces);
  const char* text = source.c_str();
  GLint length = GLint(source.size());
  glShaderSource(shader.id(), 1, &text, &length);
  glCompileShader(shader.id());
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;

  GLint logLength = 0;
  glGetShaderiv(shader.id(), GL_INFO_LOG_LENGTH, &logLength);
  // At least one byte, so there is room for the terminator even when the driver reports no log;
  // the text is then cut at the first NUL.
  std::string log(size_t(std::max(logLength, 1)), '\0');
  glGetShaderInfoLog(shader.id(), GLsizei(log.size()), nullptr, log.data());
  log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  // An empty log still gives a message, so a failed compile never leaves `error` empty.
  error = std::string(stageName(stage)) +
          " shader: " + (log.empty() ? "compile failed" : nameSourcesInLog(log, pieces));
  return Shader();
}

}  // namespace pg::gpu
