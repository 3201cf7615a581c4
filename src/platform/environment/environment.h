#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace pg {

// The process environment, read once at start (before any thread) and handed to
// whoever needs a part of it; nothing else reads it. The folders follow one rule:
// the XDG variable when it is an absolute path, else the XDG default under the
// home folder, where the home is HOME when absolute, else the user's home in the
// password database (never a shared folder such as /tmp), else none at all.
class Environment {
 public:
  using Variables = std::map<std::string, std::string>;

  // This process's environment, and the home the password database gives its user.
  static Environment read();
  // For tests and scripted runs: these variables, `passwdHome` as the database's.
  explicit Environment(Variables variables = {}, std::filesystem::path passwdHome = {});

  // A variable as the process had it at start; none when unset.
  std::optional<std::string> get(const std::string& name) const;
  // Set and not empty.
  bool has(const std::string& name) const;

  // Empty when there is no home to put them in (or, for the runtime folder, when
  // XDG_RUNTIME_DIR is not an absolute path: it has no default).
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& configHome() const { return configHome_; }
  const std::filesystem::path& dataHome() const { return dataHome_; }
  const std::filesystem::path& cacheHome() const { return cacheHome_; }
  const std::filesystem::path& runtimeDir() const { return runtimeDir_; }
  // TMPDIR as given (checked where a folder is made in it).
  std::string tmpDir() const { return get("TMPDIR").value_or(""); }

  // Debug and test switches.
  // ORRAVANE_MAIN_ONLY, any value, even empty: only the first screen.
  bool mainOnly() const { return get("ORRAVANE_MAIN_ONLY").has_value(); }
  // PELLORY_GARDEN_DAMAGE=off: every frame drawn whole.
  bool damageOff() const { return get("PELLORY_GARDEN_DAMAGE") == "off"; }
  // PELLORY_GARDEN_RENDER_PRIORITY=normal: the render thread at normal priority.
  bool renderAtNormalPriority() const { return get("PELLORY_GARDEN_RENDER_PRIORITY") == "normal"; }
  // PELLORY_GARDEN_RESOURCES when absolute, else `builtIn`.
  std::filesystem::path resources(const std::filesystem::path& builtIn) const;

  // The variables the interface language is picked from, for its injected getter.
  const char* raw(const char* name) const;

 private:
  Variables variables_;
  std::filesystem::path home_, configHome_, dataHome_, cacheHome_, runtimeDir_;
};

}  // namespace pg
