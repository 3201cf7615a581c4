/*
 * Replays an encoded surface frame with direct GL calls and reads its pixels back, and blends one
 * image over another on the CPU. Draws name pipelines and static buffers by index, so both are
 * built in list order before the draws run. A GL context must be current.
 */
#include "scenes/stars/frame_runner.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gpu/gl_state.h"
#include "platform/gpu/program.h"

namespace pg::testing {

Image runSurfaceFrame(const gpu::SurfaceResources& resources, const gpu::SurfaceFrame& frame,
                      int widthPx, int heightPx, std::string& error) {
  // Built before the buffers and vertex array exist, so the early return has none of them to
  // delete.
  std::vector<gpu::Program> programs;
  for (const gpu::PipelineDesc& d : resources.pipelines()) {
    programs.push_back(gpu::Program::build(d.vertex, d.fragment));
    if (!programs.back()) {
      error = programs.back().error();
      return {};
    }
    programs.back().bindUniformBlock("U", 0);
  }
  gpu::RenderTarget target{widthPx, heightPx};
  GLuint vao = 0, ubo = 0;
  std::vector<GLuint> buffers(resources.staticBuffers().size());
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(GLsizei(buffers.size()), buffers.data());
  for (size_t i = 0; i < buffers.size(); i++) {
    glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(resources.staticBuffers()[i].size()),
                 resources.staticBuffers()[i].data(), GL_STATIC_DRAW);
  }
  glGenBuffers(1, &ubo);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo);
  glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(frame.uniforms().size()), frame.uniforms().data(),
               GL_STREAM_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);

  target.bind();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  for (const gpu::SurfaceFrame::Draw& d : frame.draws()) {
    const gpu::PipelineDesc& desc = resources.pipelines()[size_t(d.pipeline)];
    glUseProgram(programs[size_t(d.pipeline)].id());
    if (desc.blend == gpu::Blend::none) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      // Colours are premultiplied, so the source factor is one; additive keeps the whole
      // destination, the other mode scales it by 1 − alpha.
      glBlendFunc(GL_ONE, desc.blend == gpu::Blend::additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
    if (d.source == gpu::SurfaceFrame::Source::staticBuffer) {
      glBindBuffer(GL_ARRAY_BUFFER, buffers[size_t(d.staticBuffer)]);
      // A vec4 is 16 bytes: three per instance would give stride 48 and offsets 0, 16 and 32 past
      // firstByte. Divisor 1 advances them once per instance, not per vertex.
      const GLsizei stride = GLsizei(desc.instanceVec4s * 16);
      for (int i = 0; i < desc.instanceVec4s; i++) {
        glEnableVertexAttribArray(GLuint(i));
        glVertexAttribPointer(GLuint(i), 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(uintptr_t(d.firstByte + i * 16)));
        glVertexAttribDivisor(GLuint(i), 1);
      }
    }
    if (d.primitive == gpu::SurfaceFrame::Primitive::quadStrip)
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(d.instances));
    else
      glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glFinish();
  Image out = target.readPixels();
  glDisable(GL_BLEND);
  glDeleteBuffers(1, &ubo);
  glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
  glDeleteVertexArrays(1, &vao);
  // The direct calls bypassed the cached GL state, which no longer matches the context.
  gpu::GlState::current().invalidate();
  return out;
}

// Alpha is blended like the colours. Adding 127 rounds to nearest: 100 at alpha 128 over 200 gives
// 100 + (25400 + 127) / 255 = 200, where truncation gives 199. The clamp keeps sums above 255 from
// wrapping.
void compositeOver(Image& under, const Image& over) {
  const size_t n = std::min(under.rgba.size(), over.rgba.size());
  for (size_t i = 0; i + 3 < n; i += 4) {
    const int keep = 255 - over.rgba[i + 3];
    for (size_t c = 0; c < 4; c++)
      under.rgba[i + c] =
          uint8_t(std::min(255, over.rgba[i + c] + (under.rgba[i + c] * keep + 127) / 255));
  }
}

}  // namespace pg::testing
