#pragma once
#include <memory>
#include <vector>

#include "platform/gpu/shader_piece.h"
#include "platform/gpu/surface_resources.h"

namespace pg {

// The zoo's three ways of drawing, made once per process and shared by every display.
struct ZooPipelines {
  std::shared_ptr<const gpu::SurfaceResources> resources;  // log name "zoo"
  int background = -1;                                     // opaque, full screen
  int fence = -1;    // fence, bamboo and tree over the animals behind; full screen
  int animals = -1;  // one instanced quad per animal
};

const ZooPipelines& zooPipelines();

// The source pieces of each stage, in build order (for checks outside the scene).
std::vector<gpu::ShaderPiece> zooScreenVertex();
std::vector<gpu::ShaderPiece> zooBackgroundFragment();
std::vector<gpu::ShaderPiece> zooFenceFragment();
std::vector<gpu::ShaderPiece> zooAnimalVertex();
std::vector<gpu::ShaderPiece> zooAnimalFragment();

}  // namespace pg
