/*
 * Replays one encoded surface frame: it builds a program for each pipeline, uploads the uniforms,
 * static buffers and instances, issues the draws in order and reads the pixels back. Draws name
 * their pipeline and static buffer by index, so programs and buffers are kept in the order of the
 * resources.
 */
#include "frame_runner.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gpu/program.h"
#include "platform/gpu/render_target.h"

namespace pg::testing {

Image runSurfaceFrame(gpu::Device& device, const gpu::SurfaceResources& res,
                      const gpu::SurfaceFrame& frame, int w, int h) {
  gpu::RenderTarget target(device, w, h);
  if (!target.ok()) {
    ADD_FAILURE() << "no " << w << " x " << h << " target";
    return {};
  }
  device.state().invalidate();
  target.bind();
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);

  std::vector<gpu::Program> programs;
  for (const gpu::PipelineDesc& p : res.pipelines()) {
    programs.push_back(gpu::Program::build(device, p.vertex, p.fragment));
    // The buffers and the vertex array are generated only after all programs have built, so this
    // return leaves nothing to delete by hand.
    if (!programs.back()) {
      ADD_FAILURE() << programs.back().error();
      return {};
    }
    programs.back().bindUniformBlock("U", 0);
  }
  GLuint ubo = 0, vao = 0;
  glGenBuffers(1, &ubo);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo);
  glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(frame.uniforms().size()), frame.uniforms().data(),
               GL_STREAM_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
  // The extra last slot holds the frame's instances: with two static buffers, 0 and 1 are static
  // and 2 is the instances.
  std::vector<GLuint> buffers(res.staticBuffers().size() + 1);
  glGenBuffers(GLsizei(buffers.size()), buffers.data());
  for (size_t i = 0; i < res.staticBuffers().size(); i++) {
    glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(res.staticBuffers()[i].size()),
                 res.staticBuffers()[i].data(), GL_STATIC_DRAW);
  }
  const GLuint instances = buffers.back();
  glBindBuffer(GL_ARRAY_BUFFER, instances);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(frame.instances().size()), frame.instances().data(),
               GL_STREAM_DRAW);
  // A core context needs a bound vertex array even for draws that read no attributes.
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);

  for (const auto& d : frame.draws()) {
    const gpu::PipelineDesc& p = res.pipelines()[size_t(d.pipeline)];
    glUseProgram(programs[size_t(d.pipeline)].id());
    if (p.blend == gpu::Blend::none) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      if (p.blend == gpu::Blend::additive)
        glBlendFunc(GL_ONE, GL_ONE);
      else
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (d.source == gpu::SurfaceFrame::Source::none) {
      glDrawArrays(GL_TRIANGLES, 0, 3);
      continue;
    }
    glBindBuffer(GL_ARRAY_BUFFER, d.source == gpu::SurfaceFrame::Source::staticBuffer
                                      ? buffers[size_t(d.staticBuffer)]
                                      : instances);
    // Each vec4 takes 16 bytes: with three per instance the stride is 48, and location 2 of a draw
    // starting at byte 96 reads from byte 128.
    const GLsizei stride = GLsizei(16 * p.instanceVec4s);
    for (int i = 0; i < p.instanceVec4s; i++) {
      glEnableVertexAttribArray(GLuint(i));
      glVertexAttribPointer(
          GLuint(i), 4, GL_FLOAT, GL_FALSE, stride,
          reinterpret_cast<const void*>(uintptr_t(d.firstByte + 16u * unsigned(i))));
      // Advances once per instance, so the four strip corners share the same values.
      glVertexAttribDivisor(GLuint(i), 1);
    }
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(d.instances));
    // The next draw may use fewer vec4s, and arrays left enabled would still read this draw's
    // buffer.
    for (int i = 0; i < p.instanceVec4s; i++) glDisableVertexAttribArray(GLuint(i));
  }
  glDisable(GL_BLEND);
  Image image = target.readPixels();
  glDeleteVertexArrays(1, &vao);
  glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
  glDeleteBuffers(1, &ubo);
  device.state().invalidate();
  return image;
}

}  // namespace pg::testing
