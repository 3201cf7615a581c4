#pragma once
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/compositor/draw_list.h"
#include "platform/compositor/frame_damage.h"
#include "platform/gpu/device.h"
#include "platform/gpu/handles.h"
#include "platform/gpu/program.h"
#include "platform/gpu/render_target.h"
#include "platform/gpu/surface_renderer.h"
#include "platform/thread/thread_checker.h"

namespace pg {

// The GL side of compositing for one window: executes DrawLists with the device it
// is given, on that device's thread (the render thread, or the caller in virtual
// time). It keeps the textures of the pictures and surfaces the lists name,
// uploading or re-running one only when its version changes, and forgets those its
// frames no longer name.
class CompositorGl {
 public:
  // `batchStrokes` false draws every stroke on its own even where the driver
  // could batch them (for comparing the two ways). `device` outlives it.
  explicit CompositorGl(gpu::Device& device, bool batchStrokes = true);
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

  // The last frame drawn through the picture kept between calls (retained frames,
  // or a window surface without stencil), top row first; empty when there is none.
  // Needs the context current.
  Image lastFrame() const;
  // Copies that picture whole into `framebuffer` again (an exposed window);
  // false when there is none. Needs the context current.
  bool represent(GLuint framebuffer);

  struct Stats {
    int drawCalls = 0;
    int texturesCached = 0;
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
  void run(const DrawList& list, GLuint framebuffer);
  void renderSurfaces(const DrawList& list);
  void uploadGeometry(const DrawList& list);
  void beginPass(const DrawList& list, GLuint framebuffer);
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
  FrameDamage damage_;
  // What changed in the frame before this one (whole when unset), for a buffer
  // two frames old.
  std::optional<DrawList::Clip> lastDamage_;
  // While drawing a retained frame: the only part that is drawn.
  const DrawList::Clip* limit_ = nullptr;
  uint64_t frame_ = 0;
  std::unordered_map<uint64_t, CachedTexture> textures_;
  Stats stats_;
};

}  // namespace pg
