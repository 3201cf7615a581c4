#pragma once
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/menu_control.h"
#include "app/program_parts.h"
#include "headless/headless_desktop.h"
#include "platform/defaults/defaults.h"
#include "platform/locale/language.h"
#include "platform/time/run_loop.h"

namespace pg {

struct HeadlessOptions {
  // Where the program's settings live for this run; a fresh temporary file that is
  // removed afterwards when empty.
  std::filesystem::path defaultsFile;
  // The folder that temporary file's folder is made in (TMPDIR); /tmp when empty
  // or unusable.
  std::string tempBase;
  // The autostart entry "Open at Login" writes; next to the defaults when empty.
  std::filesystem::path autostartEntry;
  // Relative output paths of the script are taken from here (the current folder
  // when empty).
  std::filesystem::path outputDir;
  // An advance is looked at only in its last kSeenTail seconds, so calm scenes rest
  // through the rest of it (the games grow as they would in sight); false looks at
  // every frame, as a desktop does.
  bool unseenAdvances = true;
  // Tests swap in scenes and an update hook of their own.
  SceneFactory sceneFactory = nullptr;
  Updater* updater = nullptr;
};

// The whole program on a HeadlessDesktop in virtual time, driven by a script of one
// command per line (the syntax is in the README). Its context is the current one
// while it exists: run loop, settings, games and random source are its own.
class HeadlessSession {
 public:
  // Virtual time between saves within one long `advance` (each command saves once).
  static constexpr double kSaveEvery = 6 * 3600;
  // The end of an advance that is looked at (longer than a calm scene's frame interval).
  static constexpr double kSeenTail = 10;

  explicit HeadlessSession(HeadlessOptions options = {});
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  // Runs the commands; false after the first bad line, with `error()` saying
  // "<name>:<line>: <why>". Stops early (true) once the program quit.
  bool run(std::istream& script, const std::string& name = "script");
  bool runText(const std::string& text, const std::string& name = "script");
  // One command line (no line number in errors).
  bool command(const std::string& line);
  // What `command` would refuse this line for before running anything (an unknown
  // command, the wrong number of words, arguments that do not read), or "". Reads
  // nothing of a session, so a script can be checked without one.
  static std::string check(const std::string& line);

  const std::string& error() const { return error_; }
  // Lines of what the script wrote ("wrote <file>").
  const std::vector<std::string>& written() const { return written_; }

  VirtualRunLoop& loop() { return loop_; }
  HeadlessDesktop& desktop() { return desktop_; }
  Defaults& defaults() { return *defaults_; }
  ProgramParts& parts() { return parts_; }
  // For the session's length; the language it was made in comes back after.
  void setJapanese(bool japanese) { language_.set(japanese); }
  // Null until `start`.
  Application* app() { return app_.get(); }
  // The calls the running program offers on the session bus; null until `start`.
  MenuControl* control() { return control_.get(); }
  const std::filesystem::path& autostartEntry() const { return autostartEntry_; }

  // The dumps the script can write.
  nlohmann::json menuJson() const;
  nlohmann::json stateJson() const;
  nlohmann::json defaultsJson() const { return defaults_->all(); }

 private:
  bool fail(const std::string& why);
  std::filesystem::path output(const std::string& path) const;
  bool writeJson(const std::string& path, const nlohmann::json& value);
  bool start();
  // Waits up to `seconds` of real time until no sign fetch or download is in flight.
  void settle(double seconds);
  std::optional<std::string> screenName(const std::string& word) const;

  // The script's commands, one small function each, and the table naming them
  // (script_commands.cpp).
  struct Line;
  struct Commands;

  // Removed last, after everything that may still write into it.
  struct TempDir {
    std::filesystem::path path;
    ~TempDir();
  };

  HeadlessOptions options_;
  TempDir tempDir_;
  VirtualRunLoop loop_;
  std::unique_ptr<Defaults> defaults_;
  // The language the session was made in comes back when it ends.
  LanguageChoice language_;
  ProgramParts parts_;
  std::filesystem::path autostartEntry_;
  HeadlessDesktop desktop_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<MenuControl> control_;
  int controlStateChanges_ = 0;
  std::string lastControlError_;
  std::string error_;
  std::vector<std::string> written_;
  bool quit_ = false;
};

}  // namespace pg
