// The settings file as read at launch: any bytes, then every typed read of every key.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/defaults/defaults.h"
#include "quiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pg::fuzz::silenceLog();
  auto parsed = pg::Defaults::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  // Never written: the first change would, and nothing here changes anything.
  const pg::Defaults store("/dev/null/pellory-garden-fuzz/defaults.json", std::move(*parsed));
  for (const auto& [key, value] : store.all().items()) {
    (void)value;
    (void)store.string(key);
    (void)store.boolean(key);
    (void)store.integer(key);
    (void)store.number(key);
    (void)store.integers(key);
    (void)store.data(key);
  }
  return 0;
}
