/*
 * Turns each job into a texture, running its draws only when the surface's version or size has
 * changed. render() finds or makes the target and the resources, then run() clears the target,
 * uploads the frame's bytes, and issues the draws, timed if the resources have a sink. Targets and
 * resources carry a stamp of the client and frame that last used them, which collectUnused()
 * compares with that client's counter; programs are never dropped. The vertex array, the two
 * stream buffers and the count of enabled attributes are shared by all surfaces, so draws must run
 * one after another.
 */
#include "platform/gpu/surface_renderer.h"

#include <algorithm>
#include <cctype>

#include "platform/gpu/device.h"
#include "platform/log/log.h"

namespace pg::gpu {
namespace {
// Programs connect block "U" here in programFor(), and uploadFrame() binds the buffer to the same
// point; the two must match.
constexpr GLuint kUniformBinding = 0;
// Each vec4 of an instance record takes one vertex attribute, so a pipeline can use attributes 0
// to 7.
constexpr int kMaxInstanceVec4s = 8;

// The driver's message on one log line.
std::string oneLine(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  // "a\r\nb\n" becomes "a | b"; the trailing newline is gone already, so no separator ends the
  // line.
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += " | ";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

// Separators close each name, text and stage, so moving a piece from one stage to the other
// changes the key. Blend mode and instance size are left out: pipelines that differ only in those
// share a program.
std::string programKey(const PipelineDesc& d) {
  std::string key;
  for (const auto* stage : {&d.vertex, &d.fragment}) {
    for (const ShaderPiece& p : *stage) {
      key += p.name;
      key += '\x1f';
      key += p.text;
      key += '\x1e';
    }
    key += '\x1d';
  }
  return key;
}
}  // namespace

SurfaceRenderer::SurfaceRenderer(Device& device) : device_(device) {}
SurfaceRenderer::~SurfaceRenderer() = default;

SurfaceRenderer::Client SurfaceRenderer::addClient() {
  const Client c = nextClient_++;
  // Counting starts at 1, and ids do too, which keeps client 0 free to mean none.
  frames_[c] = 1;
  return c;
}

void SurfaceRenderer::removeClient(Client client) {
  frames_.erase(client);
  std::erase_if(targets_, [&](const auto& e) { return e.second.used.client == client; });
  std::erase_if(resources_, [&](const auto& e) { return e.second.used.client == client; });
}

SurfaceRenderer::Use SurfaceRenderer::useBy(Client client) const {
  auto it = frames_.find(client);
  return {client, it == frames_.end() ? 0 : it->second};
}

SurfaceRenderer::ProgramEntry* SurfaceRenderer::programFor(const PipelineDesc& desc,
                                                           const std::string& logName) {
  std::string key = programKey(desc);
  auto it = programs_.find(key);
  if (it != programs_.end()) return &it->second;
  // The entry is stored before building, so a failed program is found next time and neither built
  // nor logged again. Pointers to it stay valid: the map never erases entries, and rehashing does
  // not move them.
  ProgramEntry& e = programs_[std::move(key)];
  e.program = Program::build(device_, desc.vertex, desc.fragment);
  if (!e.program.valid()) {
    e.failed = true;
    log(logName + " shader: " + oneLine(e.program.error()));
  } else if (e.program.uniformBlock("U") != GL_INVALID_INDEX) {
    e.program.bindUniformBlock("U", kUniformBinding);
  }
  return &e;
}

SurfaceRenderer::ResourceEntry& SurfaceRenderer::resourcesFor(const SurfaceResources& r, Use use) {
  // The contents are read only when the id is first met or has been collected. Later calls just
  // renew the stamp, so changed pipelines or buffers need a new id.
  auto it = resources_.find(r.id());
  if (it != resources_.end()) {
    it->second.used = use;
    return it->second;
  }
  ResourceEntry& e = resources_[r.id()];
  e.used = use;
  for (const PipelineDesc& d : r.pipelines()) {
    ProgramEntry* p = programFor(d, r.logName());
    if (d.instanceVec4s < 0 || d.instanceVec4s > kMaxInstanceVec4s) {
      log(r.logName() + " shader: a pipeline asks for " + std::to_string(d.instanceVec4s) +
          " instance vectors; it is not drawn");
      // A null still takes its place in the list, because draws name pipelines by index.
      p = nullptr;
    }
    e.pipelines.push_back(p);
  }
  for (const auto& bytes : r.staticBuffers()) {
    Buffer b = Buffer::create(device_);
    b.setData(GL_ARRAY_BUFFER, bytes.data(), bytes.size(), GL_STATIC_DRAW);
    e.buffers.push_back(std::move(b));
  }
  return e;
}

GLuint SurfaceRenderer::render(const Job& job) {
  if (!job.resources || !job.frame || job.widthPx <= 0 || job.heightPx <= 0) return 0;
  if (!device_.makeCurrent()) return 0;
  const Use use = useBy(job.client);
  TargetEntry& t = targets_[job.surface];
  // Stamped before the version test, so a surface that is shown unchanged keeps its texture.
  t.used = use;
  // A new or resized target always goes on to run(), whatever the version, since its texture has
  // no picture yet.
  if (!t.target.ok() || t.target.width() != job.widthPx || t.target.height() != job.heightPx) {
    t.target = RenderTarget(device_, job.widthPx, job.heightPx);
    t.version = 0;
    if (!t.target.ok()) return 0;
  } else if (t.version == job.version) {
    return t.target.texture().id();
  }
  ResourceEntry& res = resourcesFor(*job.resources, use);
  run(job, res, t);
  t.version = job.version;
  return t.target.texture().id();
}

void SurfaceRenderer::run(const Job& job, ResourceEntry& res, TargetEntry& t) {
  const SurfaceFrame& f = *job.frame;
  t.target.bind();
  // glClear obeys the scissor rectangle, so this must be off for the whole target to be cleared.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  if (f.draws().empty()) return;
  uploadFrame(f);
  // Begun after the upload and before the first draw, so the query brackets the draws alone.
  Timing* timing = beginTiming(*job.resources);
  for (const SurfaceFrame::Draw& d : f.draws()) runDraw(job, res, d);
  if (timing) {
    timing->query.end();
    glFlush();  // hand the frame over now, so its time can be read a frame or two later
  }
}

// Uniform bytes for every pipeline of the frame and its instance records, in one
// upload each.
void SurfaceRenderer::uploadFrame(const SurfaceFrame& f) {
  // Made on first use, when render() has already made the context current.
  if (!vao_) {
    vao_ = VertexArray::create(device_);
    uniforms_ = Buffer::create(device_);
    instances_ = Buffer::create(device_);
  }
  device_.state().bindVertexArray(vao_.id());
  glBindBuffer(GL_UNIFORM_BUFFER, uniforms_.id());
  // GL rejects an empty range, so a frame without uniforms still binds 16 bytes.
  const size_t uniformBytes = std::max<size_t>(f.uniforms().size(), 16);
  if (uniformBytes > uniformCapacity_) {
    // Grows at least twofold to keep reallocations rare: with a capacity of 64, a need of 80 gives
    // 128.
    uniformCapacity_ = std::max(uniformBytes, uniformCapacity_ * 2);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(uniformCapacity_), nullptr, GL_STREAM_DRAW);
  }
  if (!f.uniforms().empty())
    glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(f.uniforms().size()), f.uniforms().data());
  glBindBufferRange(GL_UNIFORM_BUFFER, kUniformBinding, uniforms_.id(), 0,
                    GLsizeiptr(uniformBytes));

  if (!f.instances().empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, instances_.id());
    if (f.instances().size() > instanceCapacity_) {
      instanceCapacity_ = std::max(f.instances().size(), instanceCapacity_ * 2);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(f.instances().size()), f.instances().data());
  }
}

SurfaceRenderer::Timing* SurfaceRenderer::beginTiming(const SurfaceResources& resources) {
  const auto& sink = resources.timingSink();
  if (!sink) return nullptr;
  // Read first, as this may free the very slot wanted next.
  pollTimings();
  Timing& slot = timings_[size_t(nextTiming_)];
  if (!slot.query.valid()) slot.query = Query::timeElapsed(device_);
  // With the slot still busy, or another timer query running, the frame goes unmeasured instead of
  // waiting, and the same slot is tried next time.
  if (slot.query.state() != Query::State::idle || !slot.query.begin()) return nullptr;
  slot.start = std::chrono::steady_clock::now();
  slot.sink = sink;
  nextTiming_ = (nextTiming_ + 1) % kQueries;
  return &slot;
}

void SurfaceRenderer::runDraw(const Job& job, const ResourceEntry& res,
                              const SurfaceFrame::Draw& d) {
  if (d.pipeline < 0 || size_t(d.pipeline) >= res.pipelines.size()) return;
  ProgramEntry* p = res.pipelines[size_t(d.pipeline)];
  if (!p || p->failed) return;
  const PipelineDesc& desc = job.resources->pipelines()[size_t(d.pipeline)];
  p->program.use();
  device_.state().blend(desc.blend);
  const int vec4s = desc.instanceVec4s;
  uint32_t instances = d.instances;
  if (!bindInstances(job, res, d, vec4s, instances)) return;
  // Switches off what an earlier draw left on: after 3 vectors, a draw with 1 disables attributes
  // 1 and 2. bindInstances() fails only before enabling anything, so the count stays right when a
  // draw is skipped.
  for (int i = vec4s; i < enabledAttributes_; i++) glDisableVertexAttribArray(GLuint(i));
  enabledAttributes_ = vec4s;
  if (d.primitive == SurfaceFrame::Primitive::fullScreenTriangle) {
    glDrawArraysInstanced(GL_TRIANGLES, 0, 3, GLsizei(instances));
  } else {
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(instances));
  }
}

bool SurfaceRenderer::bindInstances(const Job& job, const ResourceEntry& res,
                                    const SurfaceFrame::Draw& d, int vec4s, uint32_t& instances) {
  GLuint source = 0;
  size_t available = 0;
  if (d.source == SurfaceFrame::Source::frameInstances) {
    source = instances_.id();
    available = job.frame->instances().size();
  } else if (d.source == SurfaceFrame::Source::staticBuffer) {
    if (d.staticBuffer < 0 || size_t(d.staticBuffer) >= res.buffers.size()) return false;
    source = res.buffers[size_t(d.staticBuffer)].id();
    available = job.resources->staticBuffers()[size_t(d.staticBuffer)].size();
  }
  // Without per-instance attributes there is nothing to clamp, and the requested count stands.
  if (vec4s <= 0) return true;
  const size_t stride = size_t(vec4s) * 16;
  // Never read past the records the scene gave.
  if (source == 0 || d.firstByte > available) return false;
  // With 160 bytes, a first byte of 32 and a stride of 32, (160 - 32) / 32 = 4 records remain, so
  // 6 requested instances become 4. An incomplete last record is not drawn.
  instances = uint32_t(std::min<size_t>(instances, (available - d.firstByte) / stride));
  if (instances == 0) return false;
  // Must precede the pointer calls, which capture the buffer bound at that moment.
  glBindBuffer(GL_ARRAY_BUFFER, source);
  for (int i = 0; i < vec4s; i++) {
    glEnableVertexAttribArray(GLuint(i));
    glVertexAttribPointer(GLuint(i), 4, GL_FLOAT, GL_FALSE, GLsizei(stride),
                          reinterpret_cast<const void*>(uintptr_t(d.firstByte) + 16u * i));
    glVertexAttribDivisor(GLuint(i), 1);
  }
  return true;
}

void SurfaceRenderer::pollTimings() {
  const auto now = std::chrono::steady_clock::now();
  for (int n = 0; n < kQueries; n++) {
    // Starting at the next slot to be reused visits the queries oldest first.
    Timing& t = timings_[size_t((nextTiming_ + n) % kQueries)];
    if (!t.query.valid() || t.query.state() != Query::State::pending) continue;
    auto seconds = t.query.poll();
    // No answer ends the pass; queries begun later are left for the next call.
    if (!seconds) break;
    // A frame cannot take the GPU longer than the real time since it began; some
    // drivers answer nonsense for a query begun before their first rendering.
    if (t.sink && *seconds <= std::chrono::duration<double>(now - t.start).count())
      t.sink->add(*seconds);
    t.sink.reset();
  }
}

void SurfaceRenderer::collectUnused(Client client) {
  constexpr uint64_t kKeep = 8;
  auto it = frames_.find(client);
  if (it == frames_.end()) return;
  const uint64_t now = ++it->second;
  // An entry stamped 10 is kept while the counter is at most 18 and dropped at 19. Adding on the
  // left avoids subtracting from a small counter, which would wrap around.
  const auto stale = [&](const Use& u) { return u.client == client && u.frame + kKeep < now; };
  std::erase_if(targets_, [&](const auto& e) { return stale(e.second.used); });
  std::erase_if(resources_, [&](const auto& e) { return stale(e.second.used); });
}

Image SurfaceRenderer::readPixels(uint64_t surface) const {
  auto it = targets_.find(surface);
  if (it == targets_.end() || !it->second.target.ok()) return {};
  return it->second.target.readPixels();
}

}  // namespace pg::gpu
