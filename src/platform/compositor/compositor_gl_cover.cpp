// A scene's surface drawn over the whole frame as its first draw: nothing under
// it is cleared or blended with, and under a software rasteriser it is magnified
// on the CPU and uploaded, in place of sampling four texels for every pixel.
#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/compositor/compositor_gl.h"

namespace pg {

using LayerDraw = DrawList::LayerDraw;

namespace {

bool near(double a, double b) {
  return std::abs(a - b) < 1e-3;
}

bool coversFrame(const DrawList::Clip& c, int w, int h) {
  return c.x0 <= 0 && c.y0 <= 0 && c.x1 >= w && c.y1 >= h;
}

// Whether the layer's quad is upright and its content fills exactly the frame's
// pixels, and then whether the texture's first row lands at the frame's top (GL
// rows count from the bottom).
std::optional<bool> fillsFrame(const DrawList& list, const DrawList::LayerDraw& op) {
  if (op.quad.count != 6 || op.quad.first + 6 > list.vertices.size()) return std::nullopt;
  // Corners 0, 1, 2 and (as the sixth vertex) 3 of the layer's rectangle.
  const DrawList::Vertex* v = &list.vertices[op.quad.first];
  const DrawList::Vertex &a = v[0], &b = v[1], &c = v[2], &d = v[5];
  if (!near(a.y, b.y) || !near(b.x, c.x) || !near(c.y, d.y) || !near(d.x, a.x)) return std::nullopt;
  if (near(c.u, a.u) || near(c.v, a.v)) return std::nullopt;
  // Pixels per layer point on each axis, and where the layer's origin lies.
  const double sx = (c.x - a.x) / (c.u - a.u), sy = (c.y - a.y) / (c.v - a.v);
  const double ox = a.x - a.u * sx, oy = a.y - a.v * sy;
  const float* r = op.contentRect;
  const double left = r[0] * sx + ox, right = (r[0] + r[2]) * sx + ox;
  const double first = r[1] * sy + oy, last = (r[1] + r[3]) * sy + oy;
  const double w = list.widthPx, h = list.heightPx;
  if (!near(left, 0) || !near(right, w)) return std::nullopt;
  if (near(first, 0) && near(last, h)) return false;
  if (near(first, h) && near(last, 0)) return true;
  return std::nullopt;
}

}  // namespace

std::optional<CompositorGl::Cover> CompositorGl::coveringSurface(const DrawList& list) const {
  const int w = list.widthPx, h = list.heightPx;
  if (limit_ && !coversFrame(*limit_, w, h)) return std::nullopt;
  int clip = -1;
  std::optional<size_t> under;
  for (size_t i = 0; i < list.ops.size(); i++) {
    const DrawList::Op& any = list.ops[i];
    if (const auto* change = std::get_if<DrawList::ClipChange>(&any)) {
      clip = change->clip;
      continue;
    }
    if (std::holds_alternative<DrawList::ClearStencil>(any)) continue;
    const bool clipped = clip >= 0 && !coversFrame(list.clips[size_t(clip)], w, h);
    if (const auto* clear = std::get_if<DrawList::ClearRect>(&any); clear && !under && !clipped) {
      const int* b = clear->box;
      if (!coversFrame({b[0], b[1], b[2], b[3]}, w, h)) return std::nullopt;
      under = i;
      continue;
    }
    const auto* op = std::get_if<LayerDraw>(&any);
    if (!op || clipped || op->content != LayerContent::surface || !plainTexture(*op) ||
        op->opacity < 1)
      return std::nullopt;
    const std::optional<bool> flipped = fillsFrame(list, *op);
    if (!flipped) return std::nullopt;
    return Cover{i, *flipped, under};
  }
  return std::nullopt;
}

std::optional<std::pair<int, int>> CompositorGl::ownSize(const DrawList& list) const {
  PG_CHECK_THREAD(thread_);
  if (limit_) return std::nullopt;
  const std::optional<Cover> cover = coveringSurface(list);
  if (!cover) return std::nullopt;
  for (size_t i = 0; i < list.ops.size(); i++) {
    const DrawList::Op& any = list.ops[i];
    // Clips are in the frame's pixels, and nothing may lie over the surface.
    if (const auto* change = std::get_if<DrawList::ClipChange>(&any); change && change->clip >= 0)
      return std::nullopt;
    if (i > cover->op && !std::holds_alternative<DrawList::ClipChange>(any) &&
        !std::holds_alternative<DrawList::ClearStencil>(any))
      return std::nullopt;
  }
  const LayerDraw& op = std::get<LayerDraw>(list.ops[cover->op]);
  const DrawList::Surface& s = list.surfaces[size_t(op.source)];
  if (s.widthPx <= 0 || s.heightPx <= 0 ||
      (s.widthPx >= list.widthPx && s.heightPx >= list.heightPx))
    return std::nullopt;
  return std::pair{s.widthPx, s.heightPx};
}

void CompositorGl::executeAtOwnSize(const DrawList& list, GLuint framebuffer, int w, int h) {
  PG_CHECK_THREAD(thread_);
  if (w <= 0 || h <= 0 || !device_.makeCurrent() || !ok()) return;
  frame_++;
  stats_.drawCalls = 0;
  stats_.magnifiedOnCpu = false;
  if (!ownSizeFrame_.ok() || ownSizeFrame_.width() != w || ownSizeFrame_.height() != h)
    ownSizeFrame_ = gpu::RenderTarget(device_, w, h);
  if (!ownSizeFrame_.ok()) return;
  // The full-size picture no longer shows what is on screen.
  damage_.forgetPrevious();
  lastDamage_.reset();
  lastAtOwnSize_ = true;
  frameWidth_ = list.widthPx;
  frameHeight_ = list.heightPx;
  passViewport_ = std::pair{w, h};
  run(list, ownSizeFrame_.framebuffer(), 0);
  passViewport_.reset();
  represent(framebuffer);
  collectUnused();
}

void CompositorGl::runCover(const Pass& pass, size_t i, const LayerDraw& op, const Cover& cover,
                            GLuint target) {
  const DrawList::Surface& s = pass.list.surfaces[size_t(op.source)];
  const GLuint texture = device_.surfaces().render(
      {s.key, s.version, s.resources.get(), &s.frame, s.widthPx, s.heightPx, client_});
  if (cover.cpu && texture != 0 && magnifyOnCpu(pass, texture, s, cover, target)) {
    stats_.drawCalls++;
    stats_.magnifiedOnCpu = true;
    return;
  }
  // The backdrop the pass left out for the upload.
  if (cover.cpu && cover.under)
    runClearRect(pass, std::get<DrawList::ClearRect>(pass.list.ops[*cover.under]));
  if (texture == 0) {
    // Nothing to show: what the clear the pass skipped would have left.
    if (!cover.under) {
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    return;
  }
  // Over transparent black, premultiplied blending gives the texture itself.
  auto& gl = device_.state();
  if (!cover.under) gl.blend(gpu::Blend::none);
  runLayer(pass, i, op);
  gl.blend(gpu::Blend::premultipliedOver);
}

namespace {

// Premultiplied pixels over an opaque colour, in place.
void overOpaque(std::vector<uint8_t>& pixels, const float colour[4]) {
  unsigned c[3];
  for (int k = 0; k < 3; k++) c[k] = unsigned(std::lround(std::clamp(colour[k], 0.f, 1.f) * 255));
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    uint8_t* p = &pixels[i];
    const unsigned rest = 255u - p[3];
    if (rest == 0) continue;
    for (int k = 0; k < 3; k++) p[k] = uint8_t(std::min(255u, p[k] + (c[k] * rest + 127) / 255));
    p[3] = 255;
  }
}

}  // namespace

bool CompositorGl::magnifyOnCpu(const Pass& pass, GLuint texture, const DrawList::Surface& s,
                                const Cover& cover, GLuint target) {
  const int w = pass.list.widthPx, h = pass.list.heightPx;
  const int sw = s.widthPx, sh = s.heightPx;
  if (sw > w || sh > h) return false;
  const Magnified now{s.key, s.version, sw, sh, w, h, cover.flipped, cover.under};
  if (magnified_ != now) {
    magnified_.reset();
    surfacePixels_.resize(size_t(sw) * size_t(sh) * 4);
    framePixels_.resize(size_t(w) * size_t(h) * 4);
    if (!pictureFramebuffer_) pictureFramebuffer_ = gpu::Framebuffer::create(device_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFramebuffer_.id());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, sw, sh, GL_RGBA, GL_UNSIGNED_BYTE, surfacePixels_.data());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
    // Blending with a constant commutes with interpolating: composited small.
    if (cover.under)
      overOpaque(surfacePixels_, std::get<DrawList::ClearRect>(pass.list.ops[*cover.under]).colour);
    const ptrdiff_t stride = ptrdiff_t(sw) * 4;
    const uint8_t* first = surfacePixels_.data() + (cover.flipped ? (sh - 1) * stride : 0);
    if (!magnifier_.run({first, sw, sh, cover.flipped ? -stride : stride},
                        {framePixels_.data(), w, h, ptrdiff_t(w) * 4}))
      return false;
    magnified_ = now;
  }
  device_.state().bindTexture(target, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, framePixels_.data());
  return true;
}

}  // namespace pg
