#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/defaults/defaults.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"

namespace pg::fuzz {

// A store holding one game's record as the fuzzer wrote it, beside totals taken from
// the input's first bytes, under /dev/null (no folder can be made there, even
// by root), so saves fail quietly. Filling it writes nothing: only what a game
// changes afterwards is saved (and fails).
struct StoredGame {
  StoredGame(const uint8_t* data, size_t size, const char* recordKey,
             std::initializer_list<const char*> totalKeys)
      : defaults("/dev/null/pellory-garden-fuzz/defaults.json",
                 values(data, size, recordKey, totalKeys)),
        random(1) {}

  static nlohmann::json values(const uint8_t* data, size_t size, const char* recordKey,
                               std::initializer_list<const char*> totalKeys) {
    nlohmann::json out = nlohmann::json::object();
    size_t used = 0;
    for (const char* key : totalKeys) {
      int64_t v = 0;
      for (int i = 0; i < 8 && used < size; ++i) v = (v << 8) | data[used++];
      out[key] = v;
    }
    out[recordKey] = std::string(reinterpret_cast<const char*>(data) + used, size - used);
    return out;
  }

  Defaults defaults;
  VirtualRunLoop loop{1000};
  Random random;
};

}  // namespace pg::fuzz
