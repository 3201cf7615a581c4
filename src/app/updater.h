#pragma once
#include <filesystem>
#include <optional>
#include <string>

struct PgUpdatePlugin;

namespace pg {

// Software updates through an optional plugin. Decided once: with no update feed
// in the build, or no loadable plugin in the program's own plugins folder, there
// are no updates and the menu has no "Check for Updates…" item.
class Updater {
 public:
  // The plugin file's name inside the plugins folder.
  static constexpr const char* pluginFile = "libpellory-garden-update.so";

  // `feed` comes from the build, `pluginsDir` is the program's own folder; neither
  // may come from user settings or the feed, since loading a plugin runs its code.
  Updater(const std::optional<std::string>& feed, const std::filesystem::path& pluginsDir);
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Whether this build and installation have an update source at all: a feed and a
  // plugin file in place (without loading it).
  static bool offered(const std::optional<std::string>& feed,
                      const std::filesystem::path& pluginsDir);
  // Where updates come from when there is none.
  static const char* elsewhere();

  bool available() const { return plugin_ != nullptr; }
  void check();

 private:
  PgUpdatePlugin* plugin_ = nullptr;
};

// The version shown in the menu: the build's, or "?" when it has none.
std::string appVersion();

}  // namespace pg
