/*
 * Turns one 64-bit seed into a repeatable stream: splitmix fills the four state words, next()
 * steps them, and the doubles, floats, bits and bounded integers are derived from its output.
 */
#include "platform/random/random.h"

namespace pg {
namespace {
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}
}  // namespace

Random::Random(uint64_t seed) {
  reseed(seed);
}

void Random::reseed(uint64_t seed) {
  for (auto& s : state_) s = splitmix(seed);
}

// xoshiro256**
uint64_t Random::next() {
  const uint64_t result = rotl(state_[1] * 5, 7) * 9;
  const uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotl(state_[3], 45);
  return result;
}

double Random::unit() {
  // The top 53 bits over 2^53 - 1, so both 0 and 1 can come up.
  return double(next() >> 11) * (1.0 / double((1ULL << 53) - 1));
}

double Random::uniform(double lo, double hi) {
  return lo + (hi - lo) * unit();
}

float Random::uniformf(float lo, float hi) {
  float v = lo + (hi - lo) * float(unit());
  // Rounding to 32 bits can land above hi.
  return v > hi ? hi : v;
}

bool Random::bit() {
  return (next() >> 63) != 0;
}

int64_t Random::below(int64_t n) {
  // A bound of 1 or less gives 0 without drawing, so the sequence does not advance.
  return n <= 1 ? 0 : int64_t(next() % uint64_t(n));
}

}  // namespace pg
