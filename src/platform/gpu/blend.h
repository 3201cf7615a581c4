#pragma once
#include <cstdint>

namespace pg::gpu {

enum class Blend : uint8_t {
  none,
  premultipliedOver,  // src + dst × (1 − src.a), colour and alpha alike
  additive,           // src + dst
};

}  // namespace pg::gpu
