#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace pg::gpu {

// One frame of a GPU surface as the scene describes it on the main thread: the
// uniform bytes every pipeline reads as block "U", the per-instance bytes of this
// frame, and the draws in order. Nothing here touches GL; the drawing side runs
// it later (on the render thread, or inline in virtual time). A frame is reused
// from one to the next: `clear()` keeps the capacity, so a steady scene encodes
// without allocating.
//
// Before the first draw the surface's pixels are cleared to transparent black.
class SurfaceFrame {
 public:
  enum class Primitive : uint8_t {
    fullScreenTriangle,  // 3 vertices: (−1,−1), (3,−1), (−1,3) by gl_VertexID
    quadStrip,           // 4 vertices as a triangle strip, per instance
  };
  enum class Source : uint8_t { none, frameInstances, staticBuffer };
  struct Draw {
    int pipeline = 0;
    Primitive primitive = Primitive::fullScreenTriangle;
    Source source = Source::none;
    int staticBuffer = -1;   // Source::staticBuffer
    uint32_t firstByte = 0;  // into the frame's or the static buffer's bytes
    uint32_t instances = 1;
  };

  void clear() {
    uniforms_.clear();
    instances_.clear();
    draws_.clear();
  }

  // The std140 block, as a struct of vec4-sized members mirrored in the shader.
  template <class Block>
  void setUniforms(const Block& block) {
    static_assert(std::is_trivially_copyable_v<Block>);
    static_assert(sizeof(Block) % 16 == 0, "std140 blocks here are whole vec4s");
    uniforms_.resize(sizeof(Block));
    std::memcpy(uniforms_.data(), &block, sizeof(Block));
  }

  // Appends per-instance records for a later draw and returns their first byte.
  template <class Record>
  uint32_t addInstances(std::span<const Record> records) {
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(sizeof(Record) % 16 == 0, "instance records are whole vec4s");
    const uint32_t first = static_cast<uint32_t>(instances_.size());
    const auto* b = reinterpret_cast<const std::byte*>(records.data());
    instances_.insert(instances_.end(), b, b + records.size_bytes());
    return first;
  }

  void drawFullScreen(int pipeline) {
    draws_.push_back({pipeline, Primitive::fullScreenTriangle, Source::none, -1, 0, 1});
  }
  // `count` quads, instance records read from this frame's bytes at `firstByte`.
  void drawQuads(int pipeline, uint32_t firstByte, uint32_t count) {
    if (count > 0)
      draws_.push_back(
          {pipeline, Primitive::quadStrip, Source::frameInstances, -1, firstByte, count});
  }
  // `count` quads, instance records read from a static buffer of the resources.
  void drawQuadsFromBuffer(int pipeline, int staticBuffer, uint32_t count) {
    if (count > 0)
      draws_.push_back(
          {pipeline, Primitive::quadStrip, Source::staticBuffer, staticBuffer, 0, count});
  }

  std::span<const std::byte> uniforms() const { return uniforms_; }
  std::span<const std::byte> instances() const { return instances_; }
  std::span<const Draw> draws() const { return draws_; }

  // Copies another frame's contents, reusing this one's capacity.
  void assign(const SurfaceFrame& o) {
    uniforms_.assign(o.uniforms_.begin(), o.uniforms_.end());
    instances_.assign(o.instances_.begin(), o.instances_.end());
    draws_.assign(o.draws_.begin(), o.draws_.end());
  }

 private:
  std::vector<std::byte> uniforms_;
  std::vector<std::byte> instances_;
  std::vector<Draw> draws_;
};

}  // namespace pg::gpu
