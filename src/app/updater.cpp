/*
 * Loads the update plugin in the constructor and stores its handle only after every check has
 * passed, so a null handle covers each way of having no updates and makes check() do nothing.
 */
#include "app/updater.h"

#include <dlfcn.h>

#include "app/app_info.h"
#include "app/update_plugin.h"
#include "platform/log/log.h"

namespace pg {

Updater::Updater(const std::optional<std::string>& feed, const std::filesystem::path& pluginsDir) {
  if (!feed || feed->empty() || pluginsDir.empty() || !pluginsDir.is_absolute()) return;
  const std::filesystem::path file = pluginsDir / pluginFile;
  std::error_code ec;
  // With an error code the test gives false instead of throwing when the folder cannot be read.
  if (!std::filesystem::is_regular_file(file, ec)) return;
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
  // abi is compared before check is read, since another version may lay out the fields after it
  // differently.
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
