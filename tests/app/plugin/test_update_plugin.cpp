// A stand-in update plugin: counts checks and remembers its feed.
#include "app/update_plugin.h"

#include <cstring>

struct TestUpdatePluginState {
  int checks = 0;
  char feed[256] = {};
};

namespace {
TestUpdatePluginState state;
PgUpdatePlugin plugin{pgUpdatePluginAbi, &state,
                      [](void* s) { ++static_cast<TestUpdatePluginState*>(s)->checks; }};
}  // namespace

extern "C" __attribute__((visibility("default"))) PgUpdatePlugin* pg_update_plugin_start(
    const char* feed) {
  // An empty feed only asks for the handle (the tests' way in).
  if (*feed != '\0') std::strncpy(state.feed, feed, sizeof state.feed - 1);
  return &plugin;
}
