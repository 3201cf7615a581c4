/*
 * Compiles and links a vertex and a fragment shader, then records uniform locations and block
 * indices so that later lookups are map searches without GL calls. The handle is moved into the
 * result only at the end, so a program that failed at some step has an error text and no GL
 * object. use() goes through the device's state shadow.
 */
#include "platform/gpu/program.h"

#include "platform/gpu/device.h"

namespace pg::gpu {

Program Program::build(Device& device, const std::vector<ShaderPiece>& vertex,
                       const std::vector<ShaderPiece>& fragment) {
  Program program;
  std::string error;
  Shader vs = Shader::compile(device, Stage::vertex, vertex, error);
  if (!vs) {
    program.error_ = std::move(error);
    return program;
  }
  Shader fs = Shader::compile(device, Stage::fragment, fragment, error);
  if (!fs) {
    program.error_ = std::move(error);
    return program;
  }

  // Owned from here on, so the return after a failed link deletes it.
  GlObject<&detail::deleteProgram> handle(device, glCreateProgram());
  glAttachShader(handle.id(), vs.id());
  glAttachShader(handle.id(), fs.id());
  glLinkProgram(handle.id());
  // The linked program no longer needs its shaders. While attached they would outlive their
  // handles, as GL keeps an attached shader until it is detached.
  glDetachShader(handle.id(), vs.id());
  glDetachShader(handle.id(), fs.id());
  GLint linked = GL_FALSE;
  glGetProgramiv(handle.id(), GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(handle.id(), GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so that the log has a buffer even when GL reports a length of 0.
    std::string log(size_t(std::max(length, 1)), '\0');
    glGetProgramInfoLog(handle.id(), GLsizei(log.size()), nullptr, log.data());
    // The reported length includes the terminating null, so the text is cut at the first one.
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
    program.error_ = "link: " + (log.empty() ? std::string("failed") : log);
    return program;
  }

  GLint count = 0, maxLength = 0;
  glGetProgramiv(handle.id(), GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(handle.id(), GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  std::string name(size_t(std::max(maxLength, 1)), '\0');
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(handle.id(), GLuint(i), GLsizei(name.size()), &length, &size, &type,
                       name.data());
    std::string uniformName(name.data(), size_t(length));
    GLint location = glGetUniformLocation(handle.id(), uniformName.c_str());
    if (location < 0) continue;  // a member of a uniform block
    program.uniforms_[uniformName] = location;
    // GL lists an array under its first element: "weights[0]" is stored under that name and, with
    // the last 3 characters cut, as "weights".
    if (uniformName.ends_with("[0]"))
      program.uniforms_[uniformName.substr(0, uniformName.size() - 3)] = location;
  }

  count = 0;
  maxLength = 0;
  glGetProgramiv(handle.id(), GL_ACTIVE_UNIFORM_BLOCKS, &count);
  glGetProgramiv(handle.id(), GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH, &maxLength);
  name.assign(size_t(std::max(maxLength, 1)), '\0');
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    glGetActiveUniformBlockName(handle.id(), GLuint(i), GLsizei(name.size()), &length, name.data());
    // This is the block's index within the program, not its binding point; bindUniformBlock()
    // connects the two.
    program.blocks_[std::string(name.data(), size_t(length))] = i;
  }
  program.handle_ = std::move(handle);
  return program;
}

GLint Program::uniform(std::string_view name) const {
  auto it = uniforms_.find(name);
  // GL ignores values set at location -1, so a uniform the linker dropped can still be set without
  // an error.
  return it == uniforms_.end() ? -1 : it->second;
}

GLuint Program::uniformBlock(std::string_view name) const {
  auto it = blocks_.find(name);
  return it == blocks_.end() ? GL_INVALID_INDEX : GLuint(it->second);
}

bool Program::bindUniformBlock(std::string_view name, GLuint binding) const {
  GLuint index = uniformBlock(name);
  if (index == GL_INVALID_INDEX) return false;
  glUniformBlockBinding(id(), index, binding);
  return true;
}

void Program::use() const {
  // An empty handle has no device, so a program that failed to build leaves the current one in
  // place.
  if (Device* device = handle_.device()) device->state().useProgram(id());
}

}  // namespace pg::gpu
