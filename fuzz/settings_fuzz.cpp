// The settings file as read at launch: any bytes, every typed read of every key,
// then the text a save writes of what was read, which must read back the same and
// never be much larger than what was read (nesting once made it grow a thousandfold).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/defaults/defaults.h"
#include "platform/defaults/stored_json.h"
#include "quiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pg::fuzz::silenceLog();
  pg::StoredJson read =
      pg::readStoredJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.value || !read.value->is_object()) return 0;
  // Never written: the first change would, and nothing here changes anything.
  const pg::Defaults store("/dev/null/pellory-garden-fuzz/defaults.json", std::move(*read.value));
  for (const auto& [key, value] : store.all().items()) {
    (void)value;
    (void)store.string(key);
    (void)store.boolean(key);
    (void)store.integer(key);
    (void)store.number(key);
    (void)store.integers(key);
    (void)store.data(key);
  }
  const std::string saved = pg::storedJsonText(store.all());
  if (saved.size() > 2 * size + 16) std::abort();
  const pg::StoredJson again = pg::readStoredJson(saved);
  if (!again.value || *again.value != store.all() || !again.dropped.empty()) std::abort();
  return 0;
}
