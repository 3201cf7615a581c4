#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/environment/environment.h"

namespace pg {

class Defaults;
class Desktop;

// Opening the program at login, through an XDG autostart entry. The state lives in
// that file, not in our settings, so it is read again every time it is asked for.
class LoginItem {
 public:
  // `entry` is the autostart file; `command` the program to start (absolute path).
  LoginItem(std::filesystem::path entry, std::string command);

  LoginItem(const LoginItem&) = delete;
  LoginItem& operator=(const LoginItem&) = delete;

  // $XDG_CONFIG_HOME/autostart/pellory-garden.desktop (~/.config when unset);
  // empty when there is no home folder (every write then fails with a log line).
  static std::filesystem::path standardEntryPath(const Environment& environment);
  // This very executable.
  static std::string standardCommand();

  // The entry exists and is not switched off (Hidden=true or
  // X-GNOME-Autostart-enabled=false).
  bool isOn() const;
  // Writes (atomically) or removes the entry; a failure is logged as
  // "login item: " + why and changes nothing else.
  void set(bool on);
  // An enabled entry whose program no longer exists (a copy that was moved or
  // removed) is written again to start this one, in place. Returns whether it was.
  bool replaceStaleEntry();
  // The program an entry's Exec value starts: its first word, unquoted and
  // unescaped. Empty when there is none.
  static std::string execProgram(const std::string& exec);

  // Asks once, without blocking, whether to open at login; "askedLoginItem" in
  // `defaults` remembers the answer. `answered` runs after an answer is stored.
  void askOnce(Desktop& desktop, Defaults& defaults, std::function<void()> answered);
  bool prompting() const { return prompting_; }

  const std::filesystem::path& entry() const { return entry_; }
  // The entry's text as written by `set(true)`.
  std::string entryText() const;

 private:
  std::filesystem::path entry_;
  std::string command_;
  bool prompting_ = false;
  // Lets a prompt answered after this object is gone do nothing.
  std::shared_ptr<LoginItem*> self_ = std::make_shared<LoginItem*>(this);
};

}  // namespace pg
