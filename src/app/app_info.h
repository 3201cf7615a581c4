#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace pg::AppInfo {

// The application id: the names of the desktop entry, the icon and the AppStream
// data, and the D-Bus name. The build reads it from here for the installed files.
inline constexpr const char* appId = "com.orravane.PelloryGarden";
inline constexpr const char* kAppObjectPath = "/com/orravane/PelloryGarden";

// The version the build was configured with.
std::string version();
// Optional plugins (the update plugin) live here.
std::filesystem::path pluginsDir();
// The address updates are looked for at, when the build was given one (none is
// shipped). Only then is the update plugin loaded.
std::optional<std::string> updateFeed();

}  // namespace pg::AppInfo
