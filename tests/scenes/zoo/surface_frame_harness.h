/*
 * Compiles one program per pipeline up front, then replays a frame's recorded draws in order and
 * reads the pixels back. A draw names its pipeline by index, which picks both the description
 * (blend, instance layout) and the compiled program. The uniforms and instance bytes are uploaded
 * once per frame and shared by its draws.
 */
#pragma once
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/handles.h"
#include "platform/gpu/program.h"
#include "platform/gpu/render_target.h"
#include "platform/gpu/surface_frame.h"
#include "platform/gpu/surface_resources.h"
#include "platform/image/image.h"

namespace pg::testing {

// Runs a surface frame with plain GL calls into a target of its own: the pictures of
// the tests, and the bare reference the benchmarks hold the real path against.
class SurfaceFrameHarness {
 public:
  SurfaceFrameHarness(gpu::Device& device, const gpu::SurfaceResources& resources, int width,
                      int height)
      : device_(device), resources_(resources), target_(device, width, height) {
    device.makeCurrent();
    for (const auto& p : resources.pipelines()) {
      // Pushed even when the build fails, so that programs_ keeps the same indices as pipelines();
      // the errors add up in error_ and make ok() false.
      programs_.push_back(gpu::Program::build(device, p.vertex, p.fragment));
      if (!programs_.back().valid()) error_ += programs_.back().error();
      programs_.back().bindUniformBlock("U", 0);
    }
    ubo_ = gpu::Buffer::create(device);
    instances_ = gpu::Buffer::create(device);
    vao_ = gpu::VertexArray::create(device);
  }

  bool ok() const { return error_.empty() && target_.ok(); }
  const std::string& error() const { return error_; }
  const gpu::RenderTarget& target() const { return target_; }

  void draw(const gpu::SurfaceFrame& frame) {
    device_.makeCurrent();
    auto& gl = device_.state();
    target_.bind();
    gl.blend(gpu::Blend::none);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ubo_.setData(GL_UNIFORM_BUFFER, frame.uniforms().data(), frame.uniforms().size());
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_.id());
    if (!frame.instances().empty())
      instances_.setData(GL_ARRAY_BUFFER, frame.instances().data(), frame.instances().size());
    gl.bindVertexArray(vao_.id());
    for (const auto& d : frame.draws()) {
      const auto& desc = resources_.pipelines()[size_t(d.pipeline)];
      const auto& program = programs_[size_t(d.pipeline)];
      // A pipeline that failed to build loses its draws, while the rest of the frame still
      // appears.
      if (!program.valid()) continue;
      gl.blend(desc.blend);
      program.use();
      if (d.primitive == gpu::SurfaceFrame::Primitive::fullScreenTriangle) {
        glDrawArrays(GL_TRIANGLES, 0, 3);
        continue;
      }
      glBindBuffer(GL_ARRAY_BUFFER, instances_.id());
      // Records are tightly packed vec4s of 16 bytes: with three per instance the stride is 48 and
      // the attributes start at firstByte + 0, 16 and 32.
      const GLsizei stride = GLsizei(16 * desc.instanceVec4s);
      for (int i = 0; i < desc.instanceVec4s; i++) {
        glEnableVertexAttribArray(GLuint(i));
        // Captures the buffer bound to GL_ARRAY_BUFFER at this moment, so the bind above must come
        // first. Starting at firstByte selects this draw's own records in the shared buffer.
        glVertexAttribPointer(
            GLuint(i), 4, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<const void*>(uintptr_t(d.firstByte + 16u * unsigned(i))));
        // Advances once per instance, so the strip's four vertices read the same record.
        glVertexAttribDivisor(GLuint(i), 1);
      }
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(d.instances));
    }
  }

  Image render(const gpu::SurfaceFrame& frame) {
    draw(frame);
    return target_.readPixels();
  }

 private:
  // Held by reference: both must outlive the harness.
  gpu::Device& device_;
  const gpu::SurfaceResources& resources_;
  gpu::RenderTarget target_;
  std::vector<gpu::Program> programs_;
  std::string error_;
  gpu::Buffer ubo_;
  gpu::Buffer instances_;
  gpu::VertexArray vao_;
};

}  // namespace pg::testing
