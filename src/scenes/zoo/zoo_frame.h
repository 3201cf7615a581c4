#pragma once
#include <span>
#include <vector>

#include "platform/gpu/std140.h"
#include "platform/gpu/surface_frame.h"
#include "scenes/zoo/animal.h"
#include "scenes/zoo/zoo_pipelines.h"

namespace pg {

// The block "U" of every zoo stage, byte for byte.
struct ZooUniforms {
  Float4 frame;    // W, H (points), clock mod 3600, opacity
  Float4 surface;  // W, H in pixels of the surface, 0, 0
};
static_assert(sizeof(ZooUniforms) == 32);

// What the animal stage reads per animal (locations 0, 1, 2).
struct AnimalInstance {
  Float4 p;  // x, feet y (a kangaroo's raised by its hop), size, kind
  Float4 q;  // gait, alpha, state, facing
  Float4 c;  // seed, 0, 0, 0
};
static_assert(sizeof(AnimalInstance) == 48);
constexpr int kAnimalInstanceVec4s = 3;

// Animals drawn per group at most; the rest of a crowded group is left out.
constexpr size_t kZooGroupLimit = 80;

AnimalInstance animalInstance(const Animal& a, float height);

// The animals of one frame as the two groups the fence separates: each group in list
// order cut to its first 80, then ordered far (larger y) to near, ties kept in list
// order. Holds its storage from frame to frame.
class ZooDrawList {
 public:
  ZooDrawList();
  void build(std::span<const Animal> animals, float height);
  std::span<const AnimalInstance> back() const { return back_; }
  std::span<const AnimalInstance> front() const { return front_; }

 private:
  struct Entry {
    float y;
    AnimalInstance record;
  };
  static void order(std::vector<Entry>& entries, std::vector<AnimalInstance>& out);
  std::vector<Entry> backEntries_, frontEntries_;
  std::vector<AnimalInstance> back_, front_;
};

// Background, the animals behind, the fence layer, the animals in front.
void encodeZooFrame(gpu::SurfaceFrame& frame, const ZooUniforms& u, const ZooDrawList& list,
                    const ZooPipelines& pipes);

}  // namespace pg
