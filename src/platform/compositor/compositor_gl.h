#pragma once
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/compositor/draw_list.h"
#include "platform/compositor/frame_damage.h"
#include "platform/gpu/device.h"
#include "platform/gpu/handles.h"
#include "platform/gpu/program.h"
#include "platform/gpu/render_target.h"
#include "platform/gpu/surface_renderer.h"
#include "platform/image/bilinear_magnify.h"
#include "platform/thread/thread_checker.h"

namespace pg {

// The GL side of compositing for one window: executes DrawLists with the device it
// is given, on that device's thread (the render thread, or the caller in virtual
// time). It keeps the textures of the pictures and surfaces the lists name,
// uploading or re-running one only when its version changes, and forgets those its
// frames no longer name.
class CompositorGl {
 public:
  // Where a scene's surface that a frame begins with, covering all of it, is
  // magnified to the frame's size: `automatic` does it on the CPU under a software
  // rasteriser (whose bilinear sampling of every window pixel would be most of
  // the frame's cost) and on the GPU elsewhere.
  enum class Magnify : uint8_t { automatic, gpu, cpu };

  // `batchStrokes` false draws every stroke on its own even where the driver
  // could batch them (for comparing the two ways). `device` outlives it.
  explicit CompositorGl(gpu::Device& device, bool batchStrokes = true,
                        Magnify magnify = Magnify::automatic);
  ~CompositorGl();
  CompositorGl(const CompositorGl&) = delete;
  CompositorGl& operator=(const CompositorGl&) = delete;

  // False when the GL programs could not be built (logged once); then nothing draws.
  bool ok();

  // Into an offscreen target of the list's size (a stencil buffer is attached).
  void execute(const DrawList& list, const gpu::RenderTarget& target);
  // Into any framebuffer (0: the current window surface) of the list's size.
  // `retained` keeps the frame in a picture of its own between calls and redraws
  // only what changed since the last one, then copies the picture into the
  // framebuffer: whole, or only what changed since the frame the framebuffer
  // holds when `bufferAge` says which that is (1: the last one shown; 0:
  // unknown).
  // Returns what changed, in GL pixels, or null when the frame was drawn whole.
  const DrawList::Clip* execute(const DrawList& list, GLuint framebuffer, bool retained = false,
                                int bufferAge = 0);

  // For a window system that scales a smaller buffer up to the window itself:
  // the surface's own size when the list is nothing but a scene's surface over the
  // whole frame (and a backdrop under it) drawn smaller than the frame; none else.
  std::optional<std::pair<int, int>> ownSize(const DrawList& list) const;
  // Draws such a list at that size into `framebuffer` (whole); it is kept as the
  // last frame, in place of the full-size picture, which the next full frame
  // draws anew.
  void executeAtOwnSize(const DrawList& list, GLuint framebuffer, int widthPx, int heightPx);

  // The last frame drawn through the picture kept between calls (retained frames,
  // or a window surface without stencil, or one at its own size magnified to the
  // frame's), top row first; empty when there is none. Needs the context current.
  Image lastFrame() const;
  // Copies that picture whole into `framebuffer` again (an exposed window);
  // false when there is none. Needs the context current.
  bool represent(GLuint framebuffer);

  struct Stats {
    int drawCalls = 0;
    int texturesCached = 0;
    bool magnifiedOnCpu = false;  // the last frame's surface
  };
  const Stats& stats() const { return stats_; }

 private:
  struct CachedTexture {
    gpu::Texture texture;
    uint64_t version = 0;
    const void* source = nullptr;  // compared only, never followed
    uint64_t usedFrame = 0;
    bool opaque = false;  // every pixel's alpha is 1
  };

  bool setUp();
  // The picture's texture (0 when there is none); `opaque` tells whether it has
  // no transparent pixel.
  GLuint pictureTexture(const DrawList::Picture& p, bool* opaque = nullptr);
  // One execution of a list: what its clip ops set as the ops go by.
  struct Pass {
    const DrawList& list;
    GLuint framebuffer = 0;
    int clip = -1;  // into the list's clips; none when negative
  };
  // The frame through the picture kept between calls; false when there is no
  // picture to draw into.
  bool drawRetained(const DrawList& list, GLuint framebuffer, bool retained, int bufferAge,
                    const DrawList::Clip*& damage);
  // Copies what the framebuffer lacks of the picture, given its age.
  void copyToWindow(GLuint framebuffer, int bufferAge, const DrawList::Clip* damage);
  // `texture` is the framebuffer's colour texture, when it has one of ours.
  void run(const DrawList& list, GLuint framebuffer, GLuint texture);
  // Forgets the textures the frame just drawn no longer names.
  void collectUnused();
  // The list's first draw, when it is a surface filling the whole frame that
  // nothing needs to be cleared or blended under.
  struct Cover {
    size_t op = 0;
    bool flipped = false;  // the texture's first row is the frame's top
    // An opaque colour over the whole frame drawn just before (a backdrop).
    std::optional<size_t> under;
    // Magnified on the CPU into the target's texture, with the backdrop composited
    // in: both ops become one upload.
    bool cpu = false;
  };
  std::optional<Cover> coveringSurface(const DrawList& list) const;
  void runCover(const Pass& pass, size_t i, const DrawList::LayerDraw& op, const Cover& cover,
                GLuint target);
  // Magnifies the surface's texture into `target` on the CPU; false when it cannot.
  bool magnifyOnCpu(const Pass& pass, GLuint texture, const DrawList::Surface& s,
                    const Cover& cover, GLuint target);
  // Zeroes the stencil within the retained frame's limit, once per pass: only
  // strokes need it so.
  void zeroStencil(const Pass& pass);
  void renderSurfaces(const DrawList& list);
  void uploadGeometry(const DrawList& list);
  void beginPass(const DrawList& list, GLuint framebuffer, bool clearColour);
  // Scissors to the retained frame's limit, or to nothing when there is none.
  void scissorToLimit();
  // The scissor of the current clip within the retained frame's limit.
  void applyClip(const Pass& pass);
  // Scissors to the op's pixel box within the current clip; false when nothing is left.
  bool scissorToBox(const Pass& pass, const int box[4]);
  // Whether op `i` lies wholly outside what changed in a retained frame.
  bool untouched(size_t i) const;
  // One method per kind of op; `i` indexes the list's ops.
  void runClip(Pass& pass, const DrawList::ClipChange& op);
  void runLayer(const Pass& pass, size_t i, const DrawList::LayerDraw& op);
  // Whether the layer is its content alone, filling its bounds: the texture
  // program draws it the same, far cheaper.
  static bool plainTexture(const DrawList::LayerDraw& op);
  void setLayerUniforms(const Pass& pass, const DrawList::LayerDraw& op, LayerContent content,
                        GLuint texture);
  void runClearRect(const Pass& pass, const DrawList::ClearRect& op);
  void runClearStencil(const Pass& pass);
  // Draws the stroke at `i` with any that can share its draw; returns the last.
  size_t runStrokes(const Pass& pass, size_t i, const DrawList::StrokeDraw& op);
  void runFill(const Pass& pass, size_t i, const DrawList::FillDraw& op);
  // An opaque picture into its pixel box of `framebuffer`.
  void copyPicture(GLuint texture, const DrawList::LayerDraw& op, GLuint framebuffer);
  void ensureStencil(GLuint framebuffer, int widthPx, int heightPx);

  ThreadChecker thread_;
  gpu::Device& device_;
  const gpu::SurfaceRenderer::Client client_;
  bool triedSetUp_ = false;
  bool ok_ = false;
  bool batchStrokes_ = true;
  Magnify magnify_ = Magnify::automatic;
  bool cpuMagnify_ = false;
  // Fragments set their own stencil reference: strokes batch into few draws.
  bool stencilExport_ = false;
  gpu::Program layerProgram_;
  gpu::Program strokeProgram_;
  gpu::Program fillProgram_;
  gpu::Program textureProgram_;
  struct LayerUniforms {
    GLint viewport, bounds, radius, borderWidth, background, border, opacity, content, contentRect,
        clipContent, texture, stops, locations, stopCount, start, end, extend;
  } layerUniforms_{};
  struct StrokeUniforms {
    GLint viewport, segments;
  } strokeUniforms_{};
  struct FillUniforms {
    GLint viewport, colour;
  } fillUniforms_{};
  struct TextureUniforms {
    GLint contentRect, opacity;
  } textureUniforms_{};
  gpu::VertexArray vao_;
  gpu::Buffer vertexBuffer_;
  size_t vertexCapacity_ = 0;
  gpu::Buffer segmentBuffer_;
  gpu::Texture segmentTexture_;
  size_t segmentCapacity_ = 0;
  // Stencil for targets that have none of their own.
  GLuint stencil_ = 0;
  int stencilWidth_ = 0, stencilHeight_ = 0;
  gpu::Framebuffer stencilFramebuffer_;
  // Reads opaque pictures for copying.
  gpu::Framebuffer pictureFramebuffer_;
  // A window surface without stencil, or a retained frame, draws here first and
  // is blitted.
  gpu::RenderTarget offscreen_;
  // The last frame when it was drawn at its surface's size, and the size of the
  // frame it stands for; the pass's viewport while it is drawn.
  gpu::RenderTarget ownSizeFrame_;
  bool lastAtOwnSize_ = false;
  int frameWidth_ = 0, frameHeight_ = 0;
  std::optional<std::pair<int, int>> passViewport_;
  FrameDamage damage_;
  // What changed in the frame before this one (whole when unset), for a buffer
  // two frames old.
  std::optional<DrawList::Clip> lastDamage_;
  // While drawing a retained frame: the only part that is drawn.
  const DrawList::Clip* limit_ = nullptr;
  uint64_t frame_ = 0;
  // The colour texture of the offscreen target being drawn (execute with a target).
  GLuint targetTexture_ = 0;
  // Whether the current pass's stencil is known to be zero.
  bool stencilZero_ = false;
  // Magnifying on the CPU: the surface read back, the frame it makes, and which
  // surface frame that is (so an unchanged one is only uploaded again).
  BilinearMagnifier magnifier_;
  std::vector<uint8_t> surfacePixels_;
  std::vector<uint8_t> framePixels_;
  struct Magnified {
    uint64_t key = 0, version = 0;
    int srcWidth = 0, srcHeight = 0, dstWidth = 0, dstHeight = 0;
    bool flipped = false;
    std::optional<size_t> under;
    bool operator==(const Magnified&) const = default;
  };
  std::optional<Magnified> magnified_;
  std::unordered_map<uint64_t, CachedTexture> textures_;
  Stats stats_;
};

}  // namespace pg
