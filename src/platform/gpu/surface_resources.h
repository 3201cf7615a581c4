#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gpu/blend.h"
#include "platform/gpu/shader_piece.h"
#include "platform/gpu/timing_sink.h"

namespace pg::gpu {

// One way of drawing: a vertex and a fragment stage, their blending, and how many
// vec4 attributes each instance feeds the vertex stage (locations 0…n−1, one record
// per instance, advancing once per instance). Vertex stages make their own corners
// from gl_VertexID (and gl_InstanceID); there are no per-vertex buffers. Every
// pipeline sees the frame's uniform bytes as the std140 block "U" at binding 0.
struct PipelineDesc {
  std::vector<ShaderPiece> vertex;
  std::vector<ShaderPiece> fragment;
  Blend blend = Blend::none;
  int instanceVec4s = 0;
};

// What a GPU surface draws with: its pipelines and the buffers that never change
// (a star list, a snow field). Built once on the main thread, then only read: the
// drawing side compiles each pipeline once per GL context (identical sources share
// one program across displays) and uploads each buffer once. A pipeline that does
// not build is logged once as "<logName> shader: <driver's message>"; draws that
// use it are skipped.
class SurfaceResources {
 public:
  explicit SurfaceResources(std::string logName);
  SurfaceResources(const SurfaceResources&) = delete;
  SurfaceResources& operator=(const SurfaceResources&) = delete;

  // Both return the index that draws name.
  int addPipeline(PipelineDesc desc);
  int addStaticBuffer(std::vector<std::byte> bytes);
  template <class Record>
  int addStaticBuffer(std::span<const Record> records) {
    const auto* b = reinterpret_cast<const std::byte*>(records.data());
    return addStaticBuffer(std::vector<std::byte>(b, b + records.size_bytes()));
  }

  // Each frame's GPU time goes to `sink` (none: not measured). Set before the
  // resources are first drawn.
  void setTimingSink(std::shared_ptr<TimingSink> sink) { timingSink_ = std::move(sink); }
  const std::shared_ptr<TimingSink>& timingSink() const { return timingSink_; }

  const std::string& logName() const { return logName_; }
  // Unique for the life of the process, so caches on the drawing side can key by it.
  uint64_t id() const { return id_; }
  const std::vector<PipelineDesc>& pipelines() const { return pipelines_; }
  const std::vector<std::vector<std::byte>>& staticBuffers() const { return buffers_; }

 private:
  std::string logName_;
  uint64_t id_;
  std::vector<PipelineDesc> pipelines_;
  std::vector<std::vector<std::byte>> buffers_;
  std::shared_ptr<TimingSink> timingSink_;
};

}  // namespace pg::gpu
