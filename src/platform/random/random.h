#pragma once
#include <cstdint>

namespace pg {

// The one source of random numbers for games and scenes. Seeded in tests so a
// simulation is repeatable; the conversion to floats is our own so the sequence
// does not depend on the standard library's distributions.
class Random {
 public:
  explicit Random(uint64_t seed);

  void reseed(uint64_t seed);
  uint64_t next();
  double unit();                         // [0, 1]
  double uniform(double lo, double hi);  // closed range
  float uniformf(float lo, float hi);    // closed range, 32-bit
  bool bit();
  int64_t below(int64_t n);  // 0 ..< n, n > 0

 private:
  uint64_t state_[4];
};

}  // namespace pg
