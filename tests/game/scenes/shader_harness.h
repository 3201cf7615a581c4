#pragma once
#include <string>
#include <vector>

#include "platform/embed/embedded_file.h"
#include "platform/gpu/device.h"
#include "platform/gpu/handles.h"
#include "platform/gpu/program.h"
#include "platform/gpu/render_target.h"
#include "platform/image/image.h"
#include "scenes/shader/shader_scene.h"
#include "scenes/shader/shader_uniforms.h"

namespace pg::testing {

// A scene's shader and nothing else: the same program as the scene builds, drawn
// over a render target of its own from a uniform block given by the caller.
class ShaderHarness {
 public:
  ShaderHarness(gpu::Device& device, const std::vector<EmbeddedFile>& sources, int width,
                int height)
      : device_(device), target_(device, width, height) {
    program_ = gpu::Program::build(device, ShaderScene::vertexPieces(),
                                   ShaderScene::fragmentPieces(sources));
    if (!program_.valid()) return;
    program_.bindUniformBlock("U", 0);
    ubo_ = gpu::Buffer::create(device);
    ubo_.setData(GL_UNIFORM_BUFFER, nullptr, sizeof(ShaderUniforms));
    vao_ = gpu::VertexArray::create(device);
  }

  bool ok() const { return program_.valid() && target_.ok(); }
  const std::string& error() const { return program_.error(); }
  int width() const { return target_.width(); }
  int height() const { return target_.height(); }

  // Draws one frame with `u`, its drawable size replaced by the target's.
  void draw(ShaderUniforms u) {
    u.surface.x = float(target_.width());
    u.surface.y = float(target_.height());
    device_.makeCurrent();
    auto& gl = device_.state();
    target_.bind();
    gl.blend(gpu::Blend::none);
    program_.use();
    gl.bindVertexArray(vao_.id());
    glBindBuffer(GL_UNIFORM_BUFFER, ubo_.id());
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof u, &u);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }

  Image render(const ShaderUniforms& u) {
    draw(u);
    return target_.readPixels();
  }

 private:
  gpu::Device& device_;
  gpu::Program program_;
  gpu::RenderTarget target_;
  gpu::Buffer ubo_;
  gpu::VertexArray vao_;
};

}  // namespace pg::testing
