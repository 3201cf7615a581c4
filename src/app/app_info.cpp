/*
 * Hands out values fixed when the program is built; an empty update feed becomes nullopt.
 */
#include "app/app_info.h"

namespace pg::AppInfo {

std::string version() {
  return PG_VERSION;
}

std::filesystem::path pluginsDir() {
  return PG_PLUGINS_DIR;
}

std::optional<std::string> updateFeed() {
  const std::string feed = PG_UPDATE_FEED;
  if (feed.empty()) return std::nullopt;
  return feed;
}

}  // namespace pg::AppInfo
