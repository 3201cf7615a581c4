/*
 * Follows animals from the world's list to draw calls, with no GPU involved. ZooDrawList::build()
 * splits them into a group behind the fence and one in front, cuts each group, and orders it by
 * height on the screen; encodeZooFrame() then places the fence between the two. Since order is
 * what matters here, most tests give each animal its own x and recognise it by that in the output.
 */
#include "scenes/zoo/zoo_frame.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pg {
namespace {

// Size, seed, gait and facing are fixed here and turn up again in the expected record of the
// monkey test.
Animal make(ZooKind kind, float x, float y, float state = 0) {
  Animal a;
  a.kind = kind;
  a.x = x, a.y = y, a.size = 50, a.state = state, a.seed = 0.25f, a.gait = 1.5f;
  a.facing = -1;
  return a;
}

TEST(ZooDrawList, SavannaAnimalsAndBirdsGoBehindTheFenceEveryoneElseInFront) {
  std::vector<Animal> all;
  for (int k = 0; k < kZooKindCount; k++) all.push_back(make(ZooKind(k), float(k), 100));
  ZooDrawList list;
  list.build(all, 800);
  std::vector<int> back, front;
  // The record's p.w holds the kind's number as a float.
  for (const auto& r : list.back()) back.push_back(int(r.p.w));
  for (const auto& r : list.front()) front.push_back(int(r.p.w));
  EXPECT_EQ(back, (std::vector<int>{0, 1, 2, 8})) << "equal y keeps list order";
  EXPECT_EQ(front, (std::vector<int>{3, 4, 5, 6, 7, 9, 10}));
}

TEST(ZooDrawList, FartherUpIsDrawnFirstAndAKangarooSortsByItsGround) {
  std::vector<Animal> all = {
      make(ZooKind::penguin, 1, 50),
      make(ZooKind::kangaroo, 2, 200, 1),  // high in the air, but its feet are at 200
      make(ZooKind::lion, 3, 152),
      make(ZooKind::flamingo, 4, 50),
      make(ZooKind::panda, 5, 300),
  };
  ZooDrawList list;
  list.build(all, 800);
  std::vector<float> xs;
  for (const auto& r : list.front()) xs.push_back(r.p.x);
  // Ground heights run 300, 200, 152, 50, 50; the penguin and the flamingo tie and stay in list
  // order.
  EXPECT_EQ(xs, (std::vector<float>{5, 2, 3, 1, 4}));
  const AnimalInstance& roo = list.front()[1];
  // A kangaroo at state 1 is lifted by 0.07 of the screen height, 56 here, so it is drawn at 256.
  EXPECT_FLOAT_EQ(roo.p.y, 200 + 0.07f * 800) << "drawn at its height in the air";
}

TEST(ZooDrawList, EachGroupIsCutToItsFirstEightyInListOrder) {
  std::vector<Animal> all;
  for (int i = 0; i < 100; i++) all.push_back(make(ZooKind::zebra, float(i), float(i)));
  for (int i = 0; i < 90; i++) all.push_back(make(ZooKind::penguin, float(i), 10));
  ZooDrawList list;
  list.build(all, 800);
  ASSERT_EQ(list.back().size(), 80u);
  ASSERT_EQ(list.front().size(), 80u);
  // The cut comes before the sort: zebras 0 to 79 are kept and 79 leads. Sorting first would have
  // kept 20 to 99, with 99 in the lead.
  EXPECT_FLOAT_EQ(list.back().front().p.x, 79) << "the first 80, farthest first";
  EXPECT_FLOAT_EQ(list.back().back().p.x, 0);
  EXPECT_FLOAT_EQ(list.front().back().p.x, 79);
}

TEST(ZooDrawList, TheRecordCarriesPoseAndLooks) {
  Animal a = make(ZooKind::monkey, 10, 20, 1);
  a.alpha = 0.5f;
  const AnimalInstance r = animalInstance(a, 800);
  // In order: x, y, size, kind; gait, alpha, state, facing; seed and three zeros. The comparison
  // is bytewise, so the unused floats must be zero too. Unlike the kangaroo, a monkey at state 1
  // keeps its y.
  const float want[12] = {10, 20, 50, 9, 1.5f, 0.5f, 1, -1, 0.25f, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&r, want, sizeof want), 0);
}

TEST(ZooFrame, BackgroundAnimalsBehindFenceAnimalsInFront) {
  ZooPipelines pipes;
  // Hand-picked numbers, all different, are enough to tell the draws apart; no shaders are built.
  pipes.background = 0, pipes.fence = 1, pipes.animals = 2;
  std::vector<Animal> all = {make(ZooKind::lion, 1, 10), make(ZooKind::giraffe, 2, 300),
                             make(ZooKind::bird, 3, 600), make(ZooKind::panda, 4, 20)};
  ZooDrawList list;
  list.build(all, 800);
  gpu::SurfaceFrame frame;
  ZooUniforms u{{1280, 800, 12.5f, 1}, {2560, 1600, 0, 0}};
  encodeZooFrame(frame, u, list, pipes);
  ASSERT_EQ(frame.uniforms().size(), 32u);
  EXPECT_EQ(std::memcmp(frame.uniforms().data(), &u, 32), 0);
  const auto d = frame.draws();
  ASSERT_EQ(d.size(), 4u);
  using P = gpu::SurfaceFrame::Primitive;
  EXPECT_EQ(d[0].pipeline, 0);
  EXPECT_EQ(d[0].primitive, P::fullScreenTriangle);
  EXPECT_EQ(d[1].pipeline, 2);
  EXPECT_EQ(d[1].instances, 2u);
  EXPECT_EQ(d[1].firstByte, 0u);
  EXPECT_EQ(d[2].pipeline, 1);
  EXPECT_EQ(d[2].primitive, P::fullScreenTriangle);
  EXPECT_EQ(d[3].pipeline, 2);
  EXPECT_EQ(d[3].instances, 2u);
  // Giraffe and bird fill records 0 and 1, so the front group starts at record 2, byte 96.
  EXPECT_EQ(d[3].firstByte, 2 * sizeof(AnimalInstance));
  ASSERT_EQ(frame.instances().size(), 4 * sizeof(AnimalInstance));
  AnimalInstance first;
  std::memcpy(&first, frame.instances().data(), sizeof first);
  EXPECT_FLOAT_EQ(first.p.x, 3) << "the bird, farthest up, first";

  // No animals in front: the fence still comes, with no empty draw after it.
  list.build(std::vector<Animal>{all[1]}, 800);
  frame.clear();
  encodeZooFrame(frame, u, list, pipes);
  ASSERT_EQ(frame.draws().size(), 3u);
  EXPECT_EQ(frame.draws()[2].pipeline, 1);
}

}  // namespace
}  // namespace pg
