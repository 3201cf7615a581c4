/*
 * Loads the optional update plugin once per Updater, in the constructor, and keeps its handle in
 * plugin_. Each step that fails leaves plugin_ null, so available() answers false and check() does
 * nothing; otherwise check() hands the plugin its own state pointer back.
 */
#include "app/updater.h"

#include <dlfcn.h>

#include "app/app_info.h"
#include "app/update_plugin.h"
#include "platform/log/log.h"

namespace pg {

bool Updater::offered(const std::optional<std::string>& feed,
                      const std::filesystem::path& pluginsDir) {
  if (!feed || feed->empty() || pluginsDir.empty() || !pluginsDir.is_absolute()) return false;
  // With an error code given, a missing or unreadable path answers false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(pluginsDir / pluginFile, ec);
}

const char* Updater::elsewhere() {
  return "this copy has no update source of its own: an installed package is updated with "
         "the system's other packages (apt), a build from source by building a newer checkout";
}

Updater::Updater(const std::optional<std::string>& feed, const std::filesystem::path& pluginsDir) {
  if (!offered(feed, pluginsDir)) return;
  const std::filesystem::path file = pluginsDir / pluginFile;
  // Kept loaded for the life of the process: the plugin's threads may outlive any owner.
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    log(std::string("update plugin: ") + (why != nullptr ? why : "cannot load"));
    return;
  }
  auto start = reinterpret_cast<PgUpdatePluginStart>(dlsym(lib, "pg_update_plugin_start"));
  if (start == nullptr) return;
  PgUpdatePlugin* plugin = start(feed->c_str());
  // The abi field is compared before check is read, since a plugin with another number may lay out
  // the rest differently.
  if (plugin == nullptr || plugin->abi != pgUpdatePluginAbi || plugin->check == nullptr) return;
  plugin_ = plugin;
}

void Updater::check() {
  if (plugin_ != nullptr) plugin_->check(plugin_->state);
}

std::string appVersion() {
  const std::string v = AppInfo::version();
  return v.empty() ? "?" : v;
}

}  // namespace pg
