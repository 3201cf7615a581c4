#pragma once
#include <dlfcn.h>

#include <filesystem>

#include "app/update_plugin.h"

// What the test update plugin keeps behind its handle.
struct TestUpdatePluginState {
  int checks = 0;
  char feed[256] = {};
};

// The loaded test plugin's state; null when it is not loaded.
inline TestUpdatePluginState* testUpdatePluginState() {
  const auto file =
      std::filesystem::path(PG_BINARY_DIR) / "tests/app/plugin/libpellory-garden-update.so";
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (lib == nullptr) return nullptr;
  auto start = reinterpret_cast<PgUpdatePluginStart>(dlsym(lib, "pg_update_plugin_start"));
  PgUpdatePlugin* plugin = start != nullptr ? start("") : nullptr;
  dlclose(lib);
  return plugin != nullptr ? static_cast<TestUpdatePluginState*>(plugin->state) : nullptr;
}
