/*
 * Collects pipelines and static buffers in append-only lists, so an index once returned stays
 * valid, and gives each object its own id.
 */
#include "platform/gpu/surface_resources.h"

namespace pg::gpu {
namespace {
// Relaxed increments are enough, as only uniqueness matters.
std::atomic<uint64_t> nextId{1};
}

SurfaceResources::SurfaceResources(std::string logName)
    : logName_(std::move(logName)), id_(nextId.fetch_add(1, std::memory_order_relaxed)) {}

int SurfaceResources::addPipeline(PipelineDesc desc) {
  pipelines_.push_back(std::move(desc));
  return static_cast<int>(pipelines_.size()) - 1;
}

int SurfaceResources::addStaticBuffer(std::vector<std::byte> bytes) {
  buffers_.push_back(std::move(bytes));
  return static_cast<int>(buffers_.size()) - 1;
}

}  // namespace pg::gpu
