#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The scripts the program hands plasmashell (org.kde.PlasmaShell.evaluateScript)
// to make its plugin each desktop's wallpaper and to put the previous one back.
// Everything that goes into a script (plugin ids, settings, ids read back from
// storage) goes in as a JSON literal with every non-ASCII character escaped, so
// no stored or reported text can end the literal and become code.
namespace pg::plasma {

// One desktop's wallpaper before the program took it over.
struct SavedWallpaper {
  int desktop = 0;          // the containment's id
  std::string plugin;       // e.g. org.kde.image
  nlohmann::json settings;  // its General group: key to value
  bool operator==(const SavedWallpaper&) const = default;
};

struct Takeover {
  std::vector<SavedWallpaper> saved;  // every desktop showing the plugin now
  std::vector<int> declined;          // desktops the user set to something else
};

// Switches every desktop not yet showing `plugin` and not in `declined`. A
// desktop in `saved` that shows something else now was changed by the user: it
// is left alone and reported as declined. Prints a Takeover as JSON.
std::string takeoverScript(const std::string& plugin, const std::vector<SavedWallpaper>& saved,
                           const std::vector<int>& declined);
// Puts each saved wallpaper back on its desktop, where the desktop still shows
// `plugin`; prints the ids it restored.
std::string restoreScript(const std::string& plugin, const std::vector<SavedWallpaper>& saved);

// What a takeover script printed; none (and `why`) when it is not that.
std::optional<Takeover> parseTakeover(const std::string& printed, std::string& why);

// Stored form, and back. Records that fail the checks are left out (`dropped`
// counts them), so one bad record costs only itself.
nlohmann::json toJson(const std::vector<SavedWallpaper>& saved);
std::vector<SavedWallpaper> savedFromJson(const nlohmann::json& stored, int& dropped);

}  // namespace pg::plasma
