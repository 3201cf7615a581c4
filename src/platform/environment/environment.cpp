/*
 * Takes a snapshot of the listed variables and works out the user's folders from it. read()
 * collects what is set and adds the home folder from the password database; the constructor
 * derives all folders from those two inputs alone, so it can be given made-up ones. Later lookups
 * go to the snapshot and do not see changes to the process environment.
 */
#include "platform/environment/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace pg {
namespace fs = std::filesystem;
namespace {

// Every variable the program (not its libraries) looks at.
constexpr const char* kNames[] = {"HOME",
                                  "XDG_CONFIG_HOME",
                                  "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME",
                                  "XDG_RUNTIME_DIR",
                                  "XDG_SESSION_ID",
                                  "TMPDIR",
                                  "DISPLAY",
                                  "WAYLAND_DISPLAY",
                                  "QT_QPA_PLATFORM",
                                  "PELLORY_GARDEN_BACKEND",
                                  "PELLORY_GARDEN_RESOURCES",
                                  "PELLORY_GARDEN_RENDER_PRIORITY",
                                  "PELLORY_GARDEN_DAMAGE",
                                  "PELLORY_GARDEN_SCENE",
                                  "PELLORY_GARDEN_LAYER",
                                  "XDG_CURRENT_DESKTOP",
                                  "ORRAVANE_MAIN_ONLY",
                                  "LP_NUM_THREADS",
                                  "LANGUAGE",
                                  "LC_ALL",
                                  "LC_MESSAGES",
                                  "LANG"};

fs::path passwdHome() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r() returns 0 with a null result when the user has no entry, so both are checked. The
  // strings of the entry lie in `buf`; the returned path is a copy that outlives it.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/')
    return {};
  return found->pw_dir;
}

// Unset, empty and relative values all count as not given; a relative folder would depend on where
// the program was started.
bool absolute(const std::optional<std::string>& v) {
  return v && !v->empty() && (*v)[0] == '/';
}

}  // namespace

Environment Environment::read() {
  Variables v;
  // A variable missing from kNames reads as unset later, even when the process has it, so a new
  // one must be added there first.
  for (const char* name : kNames)
    if (const char* value = std::getenv(name)) v[name] = value;
  return Environment(std::move(v), passwdHome());
}

Environment::Environment(Variables variables, fs::path passwdHome)
    : variables_(std::move(variables)) {
  const auto homeVar = get("HOME");
  // Set before the folders below, which fall back to it. With HOME=work, a relative path, the
  // password entry's folder is used.
  home_ = absolute(homeVar) ? fs::path(*homeVar) : passwdHome;
  const auto folder = [&](const char* name, const char* under) {
    const auto v = get(name);
    if (absolute(v)) return fs::path(*v);
    // With home /home/u and XDG_CONFIG_HOME unset this gives /home/u/.config; without any home the
    // folder stays empty and does not turn into a relative path.
    return home_.empty() ? fs::path() : home_ / under;
  };
  configHome_ = folder("XDG_CONFIG_HOME", ".config");
  dataHome_ = folder("XDG_DATA_HOME", ".local/share");
  cacheHome_ = folder("XDG_CACHE_HOME", ".cache");
  // Has no fallback under the home folder: without an absolute value it stays unset.
  if (const auto r = get("XDG_RUNTIME_DIR"); absolute(r)) runtimeDir_ = *r;
}

std::optional<std::string> Environment::get(const std::string& name) const {
  auto it = variables_.find(name);
  if (it == variables_.end()) return std::nullopt;
  return it->second;
}

// Differs from get() for a variable set to nothing: get() returns an empty string, this returns
// false.
bool Environment::has(const std::string& name) const {
  auto it = variables_.find(name);
  return it != variables_.end() && !it->second.empty();
}

fs::path Environment::resources(const fs::path& builtIn) const {
  const auto v = get("PELLORY_GARDEN_RESOURCES");
  return absolute(v) ? fs::path(*v) : builtIn;
}

// Null when unset, like getenv(). The pointer leads into the snapshot, so it must not be used
// after this object is gone.
const char* Environment::raw(const char* name) const {
  auto it = variables_.find(name);
  return it == variables_.end() ? nullptr : it->second.c_str();
}

}  // namespace pg
