#pragma once
#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gpu/handles.h"
#include "platform/gpu/program.h"
#include "platform/gpu/query.h"
#include "platform/gpu/render_target.h"
#include "platform/gpu/surface_frame.h"
#include "platform/gpu/surface_resources.h"
#include "platform/image/image.h"

namespace pg::gpu {

class Device;

// Runs the frames scenes encode (SurfaceFrame) into one texture per surface, on
// the device's thread. Pipelines are compiled the first time any surface uses them
// and kept for the life of the renderer (one per device), keyed by their source
// text, so displays showing the same scene share one program; a pipeline that does
// not build is logged once and its draws are skipped. Static buffers are uploaded
// once per resources object. Resources with a timing sink have each frame's GPU
// time read a frame or two later and added to that sink.
//
// Each window draws as a client of its own, and the textures and buffers it used
// age only by its own frames: a window drawing once a second keeps them while
// another draws sixty times.
class SurfaceRenderer {
 public:
  explicit SurfaceRenderer(Device& device);
  ~SurfaceRenderer();
  SurfaceRenderer(const SurfaceRenderer&) = delete;
  SurfaceRenderer& operator=(const SurfaceRenderer&) = delete;

  using Client = uint32_t;
  Client addClient();
  // Forgets what only this client used.
  void removeClient(Client client);

  struct Job {
    uint64_t surface = 0;  // the layer's id: one texture each
    uint64_t version = 0;  // nothing is run again while it stays the same
    const SurfaceResources* resources = nullptr;
    const SurfaceFrame* frame = nullptr;
    int widthPx = 0;
    int heightPx = 0;
    Client client = 0;  // 0: none, whose textures are kept until the renderer goes
  };
  // The surface's texture with the job's frame in it; 0 when there is nothing to
  // show (no resources, no pixels, no GPU).
  GLuint render(const Job& job);

  // Called once per frame the client composites: forgets the textures (and static
  // buffers) it last used longer ago than its last few frames, so that gone scenes
  // free their memory. A job whose texture was forgotten simply runs again.
  void collectUnused(Client client);

  // The pixels of a surface's texture, top row first (premultiplied); empty when
  // there is none.
  Image readPixels(uint64_t surface) const;

  int programsBuilt() const { return int(programs_.size()); }

 private:
  struct ProgramEntry {
    Program program;
    bool failed = false;
  };
  // Which client used an entry last, at which of its frames.
  struct Use {
    Client client = 0;
    uint64_t frame = 0;
  };
  struct ResourceEntry {
    std::vector<ProgramEntry*> pipelines;
    std::vector<Buffer> buffers;
    Use used;
  };
  struct TargetEntry {
    RenderTarget target;
    uint64_t version = 0;
    Use used;
  };
  struct Timing {
    Query query;
    std::chrono::steady_clock::time_point start;
    std::shared_ptr<TimingSink> sink;  // the measured resources'; kept until read
  };

  Use useBy(Client client) const;
  ResourceEntry& resourcesFor(const SurfaceResources& r, Use use);
  ProgramEntry* programFor(const PipelineDesc& desc, const std::string& logName);
  void run(const Job& job, ResourceEntry& res, TargetEntry& target);
  void uploadFrame(const SurfaceFrame& frame);
  // The timing slot the frame's GPU time is measured in; null when it is not.
  Timing* beginTiming(const SurfaceResources& resources);
  void runDraw(const Job& job, const ResourceEntry& res, const SurfaceFrame::Draw& draw);
  // Points the attributes at the draw's instance records, clamping `instances`
  // to those there are; false when the draw has none to read.
  bool bindInstances(const Job& job, const ResourceEntry& res, const SurfaceFrame::Draw& draw,
                     int vec4s, uint32_t& instances);
  void pollTimings();

  Device& device_;
  std::unordered_map<std::string, ProgramEntry> programs_;
  std::unordered_map<uint64_t, ResourceEntry> resources_;
  std::unordered_map<uint64_t, TargetEntry> targets_;
  VertexArray vao_;
  Buffer uniforms_;
  size_t uniformCapacity_ = 0;
  Buffer instances_;
  size_t instanceCapacity_ = 0;
  int enabledAttributes_ = 0;
  static constexpr int kQueries = 4;
  std::array<Timing, kQueries> timings_;
  int nextTiming_ = 0;
  // Each client's frames so far.
  std::unordered_map<Client, uint64_t> frames_;
  Client nextClient_ = 1;
};

}  // namespace pg::gpu
