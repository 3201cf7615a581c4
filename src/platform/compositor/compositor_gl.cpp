/*
 * Plays a recorded DrawList with OpenGL, visiting its operations in order after drawing the
 * surface frames and uploading the frame's geometry. Both execute() calls lead to run(): a
 * framebuffer with stencil bits is drawn directly, while one without them, or a retained window,
 * goes through an offscreen picture that is then copied across. The programs and buffers are built
 * lazily by the first ok(). During a retained frame limit_ confines clears and scissors to what
 * changed, and stencilZero_ remembers whether strokes still need a stencil clear. Raw GL calls
 * that go round the device's state tracker are followed by a rebind or by invalidate().
 */
#include "platform/compositor/compositor_gl.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <variant>

#include "platform/embed/embedded_file.h"
#include "platform/gpu/device.h"
#include "platform/gpu/surface_renderer.h"
#include "platform/log/log.h"

namespace pg::embedded {
// One vertex shader serves all four programs, so they share the vertex layout that setUp()
// describes.
extern const EmbeddedFile compositor_vs;
extern const EmbeddedFile compositor_layer_fs;
extern const EmbeddedFile compositor_stroke_fs;
extern const EmbeddedFile compositor_fill_fs;
extern const EmbeddedFile compositor_texture_fs;
}  // namespace pg::embedded

namespace pg {

using Vertex = DrawList::Vertex;
using LayerDraw = DrawList::LayerDraw;
using StrokeDraw = DrawList::StrokeDraw;
using FillDraw = DrawList::FillDraw;

// Registers with the surface renderer but makes no GL object; programs and buffers wait for the
// first ok(). The client id ties this compositor's surface requests together until the destructor
// gives it back.
CompositorGl::CompositorGl(gpu::Device& device, bool batchStrokes, Magnify magnify)
    : device_(device),
      client_(device.surfaces().addClient()),
      batchStrokes_(batchStrokes),
      magnify_(magnify) {}

// The stencil renderbuffer is a bare GL name held here, so deleting it needs the device's context
// to be current; when that fails the name is left undeleted.
CompositorGl::~CompositorGl() {
  PG_CHECK_THREAD(thread_);
  device_.surfaces().removeClient(client_);
  if (stencil_ != 0 && device_.makeCurrent()) glDeleteRenderbuffers(1, &stencil_);
}

// The attempt is noted before setUp() runs, so a failure sticks: later calls return false without
// building or logging again.
bool CompositorGl::ok() {
  PG_CHECK_THREAD(thread_);
  if (!triedSetUp_) {
    triedSetUp_ = true;
    ok_ = setUp();
  }
  return ok_;
}

// Builds the programs first and returns before making any vertex state if one of them is invalid,
// so ok() is true only with the complete set.
bool CompositorGl::setUp() {
  // An explicit cpu setting wins; automatic chooses the CPU only when the context is a software
  // renderer.
  cpuMagnify_ = magnify_ == Magnify::cpu ||
                (magnify_ == Magnify::automatic && device_.context().softwareRenderer());
  layerProgram_ = gpu::Program::build(device_, {embedded::compositor_vs},
                                      {layerContentPiece(), embedded::compositor_layer_fs});
  // The extension lets a fragment write its own stencil reference, which runStrokes() needs to
  // join strokes. With batchStrokes_ false it stays unused even where the driver offers it.
  stencilExport_ = batchStrokes_ && device_.context().hasExtension("GL_ARB_shader_stencil_export");
  std::vector<gpu::ShaderPiece> strokeFs;
  // GLSL wants an #extension directive ahead of the ordinary code, so this piece goes in before
  // the shader's own text.
  if (stencilExport_)
    strokeFs.emplace_back("stencil export",
                          "#extension GL_ARB_shader_stencil_export : require\n"
                          "#define PG_STENCIL_EXPORT 1\n");
  strokeFs.emplace_back(embedded::compositor_stroke_fs);
  strokeProgram_ = gpu::Program::build(device_, {embedded::compositor_vs}, strokeFs);
  fillProgram_ =
      gpu::Program::build(device_, {embedded::compositor_vs}, {embedded::compositor_fill_fs});
  textureProgram_ =
      gpu::Program::build(device_, {embedded::compositor_vs}, {embedded::compositor_texture_fs});
  for (const gpu::Program* p : {&layerProgram_, &strokeProgram_, &fillProgram_, &textureProgram_}) {
    if (!p->valid()) {
      log("compositor shader: " + p->error());
      return false;
    }
  }
  const gpu::Program& l = layerProgram_;
  // The list is positional: the names have to stay in the order of the struct's fields, or values
  // would reach the wrong uniforms.
  layerUniforms_ = {l.uniform("uViewport"),    l.uniform("uBounds"),     l.uniform("uRadius"),
                    l.uniform("uBorderWidth"), l.uniform("uBackground"), l.uniform("uBorder"),
                    l.uniform("uOpacity"),     l.uniform("uContent"),    l.uniform("uContentRect"),
                    l.uniform("uClipContent"), l.uniform("uTexture"),    l.uniform("uStops"),
                    l.uniform("uLocations"),   l.uniform("uStopCount"),  l.uniform("uStart"),
                    l.uniform("uEnd"),         l.uniform("uExtend")};
  strokeUniforms_ = {strokeProgram_.uniform("uViewport"), strokeProgram_.uniform("uSegments")};
  fillUniforms_ = {fillProgram_.uniform("uViewport"), fillProgram_.uniform("uColour")};
  textureUniforms_ = {textureProgram_.uniform("uContentRect"), textureProgram_.uniform("uOpacity")};

  vao_ = gpu::VertexArray::create(device_);
  vertexBuffer_ = gpu::Buffer::create(device_);
  segmentBuffer_ = gpu::Buffer::create(device_);
  segmentTexture_ = gpu::Texture::create(device_);
  auto& gl = device_.state();
  gl.bindVertexArray(vao_.id());
  // glVertexAttribPointer records the buffer bound at that moment, so this bind has to come first.
  // uploadGeometry() later resizes the same buffer name, which keeps these pointers valid.
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.id());
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, r)));
  glEnableVertexAttribArray(3);
  // Reads two floats: halfWidth and the one that follows it in Vertex, so those two fields must
  // stay adjacent.
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, halfWidth)));
  // Sampler units belong to the program and keep their value, so they are set once. Unit 0 takes
  // layer contents and unit 1 the stroke segments, matching GL_TEXTURE1 in uploadGeometry().
  gl.useProgram(layerProgram_.id());
  glUniform1i(layerUniforms_.texture, 0);
  gl.useProgram(strokeProgram_.id());
  glUniform1i(strokeUniforms_.segments, 1);
  gl.useProgram(textureProgram_.id());
  glUniform1i(textureProgram_.uniform("uTexture"), 0);
  return true;
}

namespace {

// Whether every pixel of the picture is fully opaque.
bool allOpaque(const Bitmap& b) {
  const uint8_t* data = b.data();
  const auto w = static_cast<size_t>(b.widthPx());
  for (int y = 0; y < b.heightPx(); y++) {
    // Rows are stepped by the stride in bytes because it may exceed four times the width. Alpha is
    // the top byte of the native word: 0xff102030 >> 24 gives 0xff, which counts as opaque.
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(b.stride()));
    for (size_t x = 0; x < w; x++)
      if ((row[x] >> 24) != 0xff) return false;
  }
  return true;
}

}  // namespace

// Returns the GL texture for a picture, uploading it when the cache has none or an outdated one,
// and 0 when there is no bitmap or it has no area. `opaque` may be null; it is false whenever 0 is
// returned.
GLuint CompositorGl::pictureTexture(const DrawList::Picture& p, bool* opaque) {
  if (opaque) *opaque = false;
  if (!p.bitmap || p.bitmap->widthPx() <= 0 || p.bitmap->heightPx() <= 0) return 0;
  CachedTexture& c = textures_[p.key];
  // The stamp keeps the entry through collectUnused() at the end of this frame.
  c.usedFrame = frame_;
  // The bitmap's address is compared as well as the version, so another bitmap under the same key
  // and version is still uploaded.
  if (c.texture && c.version == p.version && c.source == p.bitmap.get()) {
    if (opaque) *opaque = c.opaque;
    return c.texture.id();
  }
  const Bitmap& b = *p.bitmap;
  // Looked at once per upload; a copied backdrop saves shading every frame.
  c.opaque = allOpaque(b);
  if (opaque) *opaque = c.opaque;
  if (c.texture) {
    c.texture.setPixels(b.widthPx(), b.heightPx(), b.data(), gpu::PixelLayout::nativeArgb32,
                        b.stride());
  } else {
    c.texture = gpu::Texture::rgba8(device_, b.widthPx(), b.heightPx(), b.data(),
                                    gpu::PixelLayout::nativeArgb32, b.stride());
  }
  c.version = p.version;
  c.source = p.bitmap.get();
  return c.texture.id();
}

// Copies the picture with a blit instead of shading it. A blit overwrites without blending and
// ignores opacity, which is why runLayer() comes here only for opaque pictures whose operation
// allows it. For a box of 10, 20, 110, 70 the source is 100 by 50 pixels, and its row 0 lands at
// the y = 70 edge.
void CompositorGl::copyPicture(GLuint texture, const LayerDraw& op, GLuint framebuffer) {
  if (!pictureFramebuffer_) pictureFramebuffer_ = gpu::Framebuffer::create(device_);
  // Pixel for pixel: the texture is exactly the box's size.
  const int w = op.box[2] - op.box[0], h = op.box[3] - op.box[1];
  glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFramebuffer_.id());
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  // The picture's first row is its top; the scissor keeps the current clip.
  glBlitFramebuffer(0, 0, w, h, op.box[0], op.box[3], op.box[2], op.box[1], GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  // Detached so that this long-lived framebuffer does not hold on to a cached texture that may be
  // dropped later.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  // Binds both the read and the draw side to the pass's framebuffer again, which is what the state
  // tracker still believes is bound.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  stats_.drawCalls++;
}

// Draws into a render target by wrapping its texture in a framebuffer that has a stencil buffer,
// so the inner execute() finds stencil bits and draws directly.
void CompositorGl::execute(const DrawList& list, const gpu::RenderTarget& target) {
  PG_CHECK_THREAD(thread_);
  if (!target.ok() || !ok()) return;
  // Our own framebuffer on the target's texture, with a stencil buffer attached.
  if (!stencilFramebuffer_) stencilFramebuffer_ = gpu::Framebuffer::create(device_);
  auto& gl = device_.state();
  gl.bindFramebuffer(stencilFramebuffer_.id());
  // Attached every time: a texture name may have been deleted and handed out
  // again since the last frame, and this framebuffer would still hold the old one.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture().id(),
                         0);
  ensureStencil(stencilFramebuffer_.id(), target.width(), target.height());
  // Set just for the inner call, which passes it on to run(); magnifying on the CPU is chosen only
  // when run() has a texture.
  targetTexture_ = target.texture().id();
  execute(list, stencilFramebuffer_.id());
  targetTexture_ = 0;
}

// One renderbuffer is shared by the target and offscreen paths and gets new storage only when the
// size changes. It is attached on each call because the framebuffer may differ from last time;
// that framebuffer is left bound.
void CompositorGl::ensureStencil(GLuint framebuffer, int w, int h) {
  if (stencil_ == 0) glGenRenderbuffers(1, &stencil_);
  glBindRenderbuffer(GL_RENDERBUFFER, stencil_);
  if (stencilWidth_ != w || stencilHeight_ != h) {
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    stencilWidth_ = w;
    stencilHeight_ = h;
  }
  device_.state().bindFramebuffer(framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_);
}

// Returns the box that changed in a retained frame. Null means that no box limits the frame, or
// that nothing could be drawn, so a caller cannot tell a whole redraw from a failure by it.
const DrawList::Clip* CompositorGl::execute(const DrawList& list, GLuint framebuffer, bool retained,
                                            int bufferAge) {
  PG_CHECK_THREAD(thread_);
  const int w = list.widthPx, h = list.heightPx;
  if (w <= 0 || h <= 0 || !device_.makeCurrent() || !ok()) return nullptr;
  // Raised before any picture is looked up, so that the stamps in the texture cache tell this
  // frame's entries from older ones.
  frame_++;
  stats_.drawCalls = 0;
  stats_.magnifiedOnCpu = false;

  // A framebuffer without stencil (a plain window surface) gets the frame drawn
  // offscreen and copied.
  auto& gl = device_.state();
  gl.bindFramebuffer(framebuffer);
  GLint stencilBits = 0;
  if (framebuffer == 0) {
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                          GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
  } else {
    // The attachment's type is asked first because asking for the stencil size of an absent
    // attachment is a GL error; stencilBits then stays 0 and the offscreen path is taken.
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE)
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                            GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
  }
  const DrawList::Clip* damage = nullptr;
  lastAtOwnSize_ = false;
  if (stencilBits >= 8 && !retained) {
    // The offscreen picture is not brought up to date on this path, so the next retained frame
    // must not be reduced to its difference from an earlier list.
    damage_.forgetPrevious();
    run(list, framebuffer, framebuffer == stencilFramebuffer_.id() ? targetTexture_ : 0);
  } else if (!drawRetained(list, framebuffer, retained, bufferAge, damage)) {
    return nullptr;
  }
  collectUnused();
  return damage;
}

void CompositorGl::collectUnused() {
  // A picture left out of a single frame loses its texture and is uploaded again when it returns.
  std::erase_if(textures_, [&](const auto& e) { return e.second.usedFrame != frame_; });
  stats_.texturesCached = static_cast<int>(textures_.size());
  device_.surfaces().collectUnused(client_);
}

// Reads back the kept picture, or gives an empty image when there is none. A frame kept at its own
// size is magnified here to the frame's size first. Both pixel buffers are tightly packed RGBA, so
// a row of 100 pixels takes 400 bytes.
Image CompositorGl::lastFrame() const {
  PG_CHECK_THREAD(thread_);
  if (!lastAtOwnSize_) return offscreen_.ok() ? offscreen_.readPixels() : Image();
  const Image small = ownSizeFrame_.readPixels();
  Image out = Image::blank(frameWidth_, frameHeight_);
  BilinearMagnifier magnifier;
  if (small.empty() || out.empty() ||
      !magnifier.run({small.rgba.data(), small.width, small.height, ptrdiff_t(small.width) * 4},
                     {out.rgba.data(), out.width, out.height, ptrdiff_t(out.width) * 4}))
    return Image();
  return out;
}

// Copies the kept picture to a framebuffer again without replaying any operation; false when no
// picture is held.
bool CompositorGl::represent(GLuint framebuffer) {
  PG_CHECK_THREAD(thread_);
  if (lastAtOwnSize_) {
    if (!ownSizeFrame_.ok()) return false;
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ownSizeFrame_.framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    const int w = ownSizeFrame_.width(), h = ownSizeFrame_.height();
    // Copied pixel for pixel at the small size, with no magnification.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    device_.state().invalidate();
    return true;
  }
  if (!offscreen_.ok()) return false;
  // Age 0 and no damage force a whole copy. This also empties lastDamage_, so a following copy at
  // age 2 is whole too.
  copyToWindow(framebuffer, 0, nullptr);
  return true;
}

bool CompositorGl::drawRetained(const DrawList& list, GLuint framebuffer, bool retained,
                                int bufferAge, const DrawList::Clip*& damage) {
  const int w = list.widthPx, h = list.heightPx;
  // The picture is kept even when a frame changed whole: it is the still the
  // window leaves behind when the wallpaper stops.
  if (retained)
    damage = damage_.update(list);
  else
    damage_.forgetPrevious();
  // A new target holds no earlier picture, so limiting the drawing to the damage would leave the
  // rest undefined; hence damage is dropped.
  if (!offscreen_.ok() || offscreen_.width() != w || offscreen_.height() != h) {
    // Drawn whole into the new picture, which then matches what update() noted.
    offscreen_ = gpu::RenderTarget(device_, w, h);
    damage = nullptr;
    if (!offscreen_.ok()) return false;
  }
  ensureStencil(offscreen_.framebuffer(), w, h);
  // Read by the clears, the scissors and untouched() while run() works. It has to be null again
  // afterwards, or a later direct frame would be cut to this box.
  limit_ = damage;
  run(list, offscreen_.framebuffer(), offscreen_.texture().id());
  limit_ = nullptr;
  copyToWindow(framebuffer, retained ? bufferAge : 0, damage);
  return true;
}

void CompositorGl::copyToWindow(GLuint framebuffer, int bufferAge, const DrawList::Clip* damage) {
  DrawList::Clip box{0, 0, offscreen_.width(), offscreen_.height()};
  // A buffer shown one frame ago lacks what changed since; two ago, the frame
  // before's changes too. Anything else is copied whole.
  if (damage && (bufferAge == 1 || (bufferAge == 2 && lastDamage_))) {
    // With damage 10, 10, 50, 50 now and 40, 0, 80, 20 the frame before, a buffer of age 2 gets
    // the union 10, 0, 80, 50.
    box = *damage;
    if (bufferAge == 2) {
      box = {std::min(box.x0, lastDamage_->x0), std::min(box.y0, lastDamage_->y0),
             std::max(box.x1, lastDamage_->x1), std::max(box.y1, lastDamage_->y1)};
    }
  }
  // Stored after the box is worked out, because an age of 2 needs the previous frame's damage
  // there. A whole frame leaves it empty, so the next copy at age 2 is whole.
  if (damage)
    lastDamage_ = *damage;
  else
    lastDamage_.reset();
  // A scissor would also cut the blit, and represent() can arrive here without run() having turned
  // it off.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, offscreen_.framebuffer());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glBlitFramebuffer(box.x0, box.y0, box.x1, box.y1, box.x0, box.y0, box.x1, box.y1,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  device_.state().invalidate();
}

// Surfaces and uploads come before beginPass() because they change bindings that the pass relies
// on. `texture` is the colour texture behind the framebuffer, or 0 when there is none to hand
// over.
void CompositorGl::run(const DrawList& list, GLuint framebuffer, GLuint texture) {
  renderSurfaces(list);
  uploadGeometry(list);
  std::optional<Cover> cover = coveringSurface(list);
  if (cover) cover->cpu = cpuMagnify_ && texture != 0;
  // A surface over the whole frame leaves nothing of what a clear would set.
  beginPass(list, framebuffer, !cover);
  Pass pass{list, framebuffer};
  const size_t n = list.ops.size();
  // The index also selects the operation's box in untouched(). runStrokes() moves it to the last
  // stroke it took in, and the loop's own step then goes on to the next operation.
  for (size_t i = 0; i < n; i++) {
    std::visit(OpVisitor{[&](const LayerDraw& op) {
                           if (cover && cover->op == i)
                             runCover(pass, i, op, *cover, texture);
                           else
                             runLayer(pass, i, op);
                         },
                         [&](const StrokeDraw& op) { i = runStrokes(pass, i, op); },
                         [&](const FillDraw& op) { runFill(pass, i, op); },
                         [&](const DrawList::ClipChange& op) { runClip(pass, op); },
                         [&](const DrawList::ClearRect& op) {
                           // Composited into the surface's upload.
                           if (!(cover && cover->cpu && cover->under == i)) runClearRect(pass, op);
                         },
                         [&](const DrawList::ClearStencil&) { runClearStencil(pass); }},
               list.ops[i]);
  }
  // Left off so that copies and clears after the pass are not cut.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
}

// Surface frames first: they draw into targets of their own.
void CompositorGl::renderSurfaces(const DrawList& list) {
  auto& surfaces = device_.surfaces();
  for (const DrawList::Op& any : list.ops) {
    const auto* op = std::get_if<LayerDraw>(&any);
    // What `source` indexes depends on the content kind (pictures, surfaces or gradients), so the
    // kind is checked before it is used.
    if (!op || op->content != LayerContent::surface) continue;
    const DrawList::Surface& s = list.surfaces[size_t(op->source)];
    // The resulting texture is not kept; runLayer() makes the same request again and uses what it
    // returns.
    surfaces.render(
        {s.key, s.version, s.resources.get(), &s.frame, s.widthPx, s.heightPx, client_});
  }
}

// Geometry for the whole frame in one upload each.
void CompositorGl::uploadGeometry(const DrawList& list) {
  auto& gl = device_.state();
  gl.bindVertexArray(vao_.id());
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.id());
  size_t vertexBytes = list.vertices.size() * sizeof(Vertex);
  if (vertexBytes > vertexCapacity_) {
    // Growing at least twofold keeps reallocation rare: from 1000 bytes, a need of 1100 gives 2000
    // and a need of 5000 gives 5000.
    vertexCapacity_ = std::max(vertexBytes, vertexCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity_), nullptr,
                 GL_STREAM_DRAW);
  }
  if (vertexBytes > 0)
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexBytes), list.vertices.data());
  size_t segmentBytes = list.segments.size() * sizeof(float);
  glBindBuffer(GL_TEXTURE_BUFFER, segmentBuffer_.id());
  // Allocated even when there are no segments, so that the buffer has storage when glTexBuffer
  // attaches it below.
  if (segmentBytes > segmentCapacity_ || segmentCapacity_ == 0) {
    segmentCapacity_ = std::max({segmentBytes, segmentCapacity_ * 2, size_t{4096}});
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(segmentCapacity_), nullptr,
                 GL_STREAM_DRAW);
  }
  if (segmentBytes > 0)
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(segmentBytes),
                    list.segments.data());
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_BUFFER, segmentTexture_.id());
  // Each texel is four consecutive floats of the segment list, 16 bytes.
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, segmentBuffer_.id());
  glActiveTexture(GL_TEXTURE0);
  // The binds above went round the tracker. Once it has forgotten its state, the vertex array is
  // bound afresh for the pass.
  gl.invalidate();
  gl.bindVertexArray(vao_.id());
}

// The framebuffer cleared (within the limit of a retained frame, which keeps
// every pixel outside what changed) and every program told the viewport.
void CompositorGl::beginPass(const DrawList& list, GLuint framebuffer, bool clearColour) {
  const int w = list.widthPx, h = list.heightPx;
  auto& gl = device_.state();
  gl.bindFramebuffer(framebuffer);
  // A smaller target takes the frame's positions scaled: the program still
  // places them in the frame's pixels.
  if (passViewport_)
    gl.viewport(0, 0, passViewport_->first, passViewport_->second);
  else
    gl.viewport(0, 0, w, h);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  // Colour and stencil masks apply to glClear as well as to drawing, so they are opened before the
  // clears.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilMask(0xff);
  glClearColor(0, 0, 0, 0);
  glClearStencil(0);
  // Must precede the clear: the scissor is what keeps the unchanged pixels of a retained picture.
  scissorToLimit();
  if (clearColour) glClear(GL_COLOR_BUFFER_BIT);
  // Whatever the stencil holds from earlier work is unknown, so the first stroke of the pass has
  // to clear it.
  stencilZero_ = false;
  gl.blend(gpu::Blend::premultipliedOver);
  const float viewport[2] = {static_cast<float>(w), static_cast<float>(h)};
  for (const gpu::Program* p : {&layerProgram_, &strokeProgram_, &fillProgram_, &textureProgram_}) {
    gl.useProgram(p->id());
    glUniform2fv(p->uniform("uViewport"), 1, viewport);
  }
}

namespace {

// Boxes that do not meet give an inverted result: 0..10 narrowed by 20..30 becomes 20..10. Callers
// therefore clamp the size or test for it.
void narrow(DrawList::Clip& r, const DrawList::Clip& by) {
  r = {std::max(r.x0, by.x0), std::max(r.y0, by.y0), std::min(r.x1, by.x1), std::min(r.y1, by.y1)};
}

}  // namespace

void CompositorGl::scissorToLimit() {
  if (!limit_) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  // Sizes are clamped at 0 because glScissor rejects negative ones; an empty box then draws
  // nothing.
  glScissor(limit_->x0, limit_->y0, std::max(0, limit_->x1 - limit_->x0),
            std::max(0, limit_->y1 - limit_->y0));
}

// Sets the scissor to the pass's current clip within the limit; a negative clip index means no
// clip. Steps that change the scissor for themselves call this afterwards to put it back.
void CompositorGl::applyClip(const Pass& pass) {
  if (pass.clip < 0 && !limit_) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  DrawList::Clip r = pass.clip >= 0 ? pass.list.clips[static_cast<size_t>(pass.clip)] : *limit_;
  if (limit_) narrow(r, *limit_);
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x0, r.y0, std::max(0, r.x1 - r.x0), std::max(0, r.y1 - r.y0));
}

// Narrows the scissor to a box within the clip and the limit. When nothing is left it returns
// false and leaves the scissor alone; after true the caller owes an applyClip().
bool CompositorGl::scissorToBox(const Pass& pass, const int box[4]) {
  DrawList::Clip r{box[0], box[1], box[2], box[3]};
  if (pass.clip >= 0) narrow(r, pass.list.clips[static_cast<size_t>(pass.clip)]);
  if (limit_) narrow(r, *limit_);
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return false;
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  return true;
}

// True when the layer is nothing but its content: it fills the bounds exactly and has no rounding,
// border or background, so the simpler texture program is enough.
bool CompositorGl::plainTexture(const LayerDraw& op) {
  const bool fills = op.contentRect[0] == op.bounds[0] && op.contentRect[1] == op.bounds[1] &&
                     op.contentRect[2] == op.bounds[2] && op.contentRect[3] == op.bounds[3];
  return fills && op.radius <= 0 && op.borderWidth <= 0 && op.background[3] <= 0;
}

// Whether an operation lies wholly outside the limit. Boxes that merely share an edge do not meet:
// one ending at x = 100 is untouched by a limit starting there. Without a limit or a noted box the
// answer is false, so the operation is drawn.
bool CompositorGl::untouched(size_t i) const {
  const auto& boxes = damage_.boxes();
  if (!limit_ || i >= boxes.size()) return false;
  const DrawList::Clip& b = boxes[i];
  return b.x1 <= limit_->x0 || limit_->x1 <= b.x0 || b.y1 <= limit_->y0 || limit_->y1 <= b.y0;
}

void CompositorGl::runClip(Pass& pass, const DrawList::ClipChange& op) {
  // Kept in the pass so that later steps can restore this clip after using a scissor of their own.
  pass.clip = op.clip;
  applyClip(pass);
}

void CompositorGl::runLayer(const Pass& pass, size_t i, const LayerDraw& op) {
  GLuint texture = 0;
  bool opaque = false;
  if (op.content == LayerContent::bitmap) {
    // Fetched before the untouched() test on purpose: an unchanged picture must still be stamped
    // as used, or collectUnused() would drop it and a later frame would upload it again.
    texture = pictureTexture(pass.list.pictures[size_t(op.source)], &opaque);
    if (untouched(i)) return;
    if (texture != 0 && opaque && op.copyPicture) {
      copyPicture(texture, op, pass.framebuffer);
      return;
    }
  } else if (op.content == LayerContent::surface) {
    const DrawList::Surface& s = pass.list.surfaces[size_t(op.source)];
    texture = device_.surfaces().render(
        {s.key, s.version, s.resources.get(), &s.frame, s.widthPx, s.heightPx, client_});
  }
  if (untouched(i)) return;
  const bool textured = op.content == LayerContent::bitmap || op.content == LayerContent::surface;
  // A picture that cannot be had leaves the rest of the layer to draw.
  const LayerContent content = textured && texture == 0 ? LayerContent::none : op.content;
  // With no content, no visible background and no border there is nothing to paint, so the draw
  // call is saved.
  if (content == LayerContent::none && op.background[3] <= 0 && op.borderWidth <= 0) return;
  if (content == LayerContent::surface && plainTexture(op)) {
    auto& gl = device_.state();
    gl.useProgram(textureProgram_.id());
    glUniform4fv(textureUniforms_.contentRect, 1, op.contentRect);
    glUniform1f(textureUniforms_.opacity, op.opacity);
    gl.bindTexture(texture, 0);
  } else {
    setLayerUniforms(pass, op, content, texture);
  }
  glDrawArrays(GL_TRIANGLES, static_cast<GLint>(op.quad.first),
               static_cast<GLsizei>(op.quad.count));
  stats_.drawCalls++;
}

void CompositorGl::setLayerUniforms(const Pass& pass, const LayerDraw& op, LayerContent content,
                                    GLuint texture) {
  auto& gl = device_.state();
  const LayerUniforms& u = layerUniforms_;
  gl.useProgram(layerProgram_.id());
  glUniform4fv(u.bounds, 1, op.bounds);
  glUniform1f(u.radius, op.radius);
  glUniform1f(u.borderWidth, op.borderWidth);
  glUniform4fv(u.background, 1, op.background);
  glUniform4fv(u.border, 1, op.border);
  glUniform1f(u.opacity, op.opacity);
  glUniform1i(u.content, static_cast<GLint>(content));
  glUniform1i(u.clipContent, op.clipContent);
  // Without a texture the program keeps the content rectangle of an earlier draw.
  if (texture != 0) {
    gl.bindTexture(texture, 0);
    glUniform4fv(u.contentRect, 1, op.contentRect);
  }
  if (content == LayerContent::axialGradient || content == LayerContent::radialGradient) {
    const DrawList::Gradient& g = pass.list.gradients[size_t(op.source)];
    // The full arrays of kMaxStops entries are sent whatever the gradient uses; stopCount tells
    // how many of them count.
    glUniform4fv(u.stops, GLsizei(GradientLayer::kMaxStops), g.stops);
    glUniform1fv(u.locations, GLsizei(GradientLayer::kMaxStops), g.locations);
    glUniform1i(u.stopCount, g.stopCount);
    glUniform2fv(u.start, 1, g.start);
    glUniform2fv(u.end, 1, g.end);
    glUniform2i(u.extend, g.extend[0], g.extend[1]);
  }
}

// Fills a box by clearing it, which replaces the pixels without blending. The clear colour stays
// changed until the next beginPass() sets transparent black.
void CompositorGl::runClearRect(const Pass& pass, const DrawList::ClearRect& op) {
  if (!scissorToBox(pass, op.box)) return;
  glClearColor(op.colour[0], op.colour[1], op.colour[2], op.colour[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  applyClip(pass);
}

void CompositorGl::runClearStencil(const Pass& pass) {
  // Clears the entire stencil regardless of clip and limit, unlike zeroStencil(), so stroke
  // references used before can be used again.
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_STENCIL_BUFFER_BIT);
  applyClip(pass);
  stencilZero_ = true;
}

// Clears the stencil when the first stroke needs it, so a pass without strokes is spared the work.
// The area is the limit rather than the current clip, because later strokes may be drawn under a
// wider one.
void CompositorGl::zeroStencil(const Pass& pass) {
  if (stencilZero_) return;
  scissorToLimit();
  glClear(GL_STENCIL_BUFFER_BIT);
  applyClip(pass);
  stencilZero_ = true;
}

size_t CompositorGl::runStrokes(const Pass& pass, size_t i, const StrokeDraw& op) {
  const DrawList& list = pass.list;
  // Strokes that follow each other share a draw when fragments can set the
  // stencil reference themselves.
  uint32_t count = op.span.count;
  // Vertex spans must be adjacent to share a draw: a first span of 6 vertices at 0 and a second of
  // 12 at 6 become one draw of 18. Another kind of operation or a gap ends the run.
  while (stencilExport_ && i + 1 < list.ops.size()) {
    const auto* next = std::get_if<StrokeDraw>(&list.ops[i + 1]);
    if (!next || next->span.first != op.span.first + count) break;
    count += next->span.count;
    i++;
  }
  zeroStencil(pass);
  device_.state().useProgram(strokeProgram_.id());
  glEnable(GL_STENCIL_TEST);
  // With stencil export the fragment's own reference replaces this one.
  glStencilFunc(GL_NOTEQUAL, op.ref, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glDrawArrays(GL_TRIANGLES, static_cast<GLint>(op.span.first), static_cast<GLsizei>(count));
  glDisable(GL_STENCIL_TEST);
  stats_.drawCalls++;
  return i;
}

// Clear the stencil under the path, count windings, then cover where the count
// says "inside", zeroing it again.
void CompositorGl::runFill(const Pass& pass, size_t i, const FillDraw& op) {
  if (untouched(i) || !scissorToBox(pass, op.box)) return;
  // Limited by the scissor to the path's box, where earlier strokes may have left references that
  // would spoil the count.
  glClear(GL_STENCIL_BUFFER_BIT);
  device_.state().useProgram(fillProgram_.id());
  glUniform4fv(fillUniforms_.colour, 1, op.colour);
  glEnable(GL_STENCIL_TEST);
  // Colour is off while the fans are drawn, since they serve only to count and also touch pixels
  // outside the shape.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glStencilFunc(GL_ALWAYS, 0, 0xff);
  if (op.evenOdd) {
    // Inverting turns 0 into 0xff and back, so a pixel covered an odd number of times ends up
    // non-zero.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
  } else {
    // Front faces add one and back faces subtract one. Wrapping matters: 0 less 1 gives 255 and a
    // later front face brings it back to 0, where clamping at 0 would end at 1.
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
  }
  glDrawArrays(GL_TRIANGLES, static_cast<GLint>(op.fans.first),
               static_cast<GLsizei>(op.fans.count));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_NOTEQUAL, 0, 0xff);
  // Zero for every outcome, so the covering quad wipes the count whether or not a pixel was
  // inside.
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glDrawArrays(GL_TRIANGLES, static_cast<GLint>(op.coverFirst), 6);
  glDisable(GL_STENCIL_TEST);
  applyClip(pass);
  stats_.drawCalls += 2;
}

}  // namespace pg
