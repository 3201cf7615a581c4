#pragma once
// The C interface an optional update plugin exports. A plugin is a shared library
// named `libpellory-garden-update.so` in the program's plugins folder; it is loaded
// only when the build carries an update feed address.

extern "C" {

inline constexpr int pgUpdatePluginAbi = 1;

struct PgUpdatePlugin {
  int abi;  // pgUpdatePluginAbi
  void* state;
  // Asks the plugin to look for an update now (it shows its own interface).
  void (*check)(void* state);
};

// Exported as `pg_update_plugin_start`: starts the plugin's updater for `feed` at
// once and returns its handle, or null when it cannot run.
using PgUpdatePluginStart = PgUpdatePlugin* (*)(const char* feed);
}
