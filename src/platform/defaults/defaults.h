#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/defaults/save_watcher.h"
#include "platform/defaults/stored_json.h"
#include "platform/environment/environment.h"

namespace pg {

// The user's stored settings and game records: one JSON object in a file,
// replaced atomically on every change so a crash leaves the old or the new file.
// A value of another type than asked for reads as absent.
class Defaults {
 public:
  // Loads `file`; a missing file is an empty store. One that is not a JSON object
  // (or too large or deep to be ours) is moved aside to "<name>.corrupt-<timestamp>"
  // and the store goes on from "<name>.last-good", the file as a session before
  // found it, or starts empty. A value that cannot be held (1e400, NaN, nested too
  // deep) costs that key only. One that exists but cannot be read (permissions, an
  // I/O error, a folder, FIFO or device in its place, a link to a file not ours) is
  // left alone: the store runs in memory and never writes to it, so a passing fault
  // cannot cost the user their settings.
  explicit Defaults(std::filesystem::path file);
  // A store holding `values` (a JSON object) that writes to `file` on its first
  // change; with an empty `file`, one that lives in memory only.
  Defaults(std::filesystem::path file, nlohmann::json values);

  // The store's reading of a file's text: a JSON object, or none.
  static std::optional<nlohmann::json> parse(std::string_view text);

  // $XDG_CONFIG_HOME/pellory-garden/defaults.json (~/.config when unset); empty
  // when there is no home folder at all (the store then lives in memory).
  static std::filesystem::path standardPath(const Environment& environment);

  std::optional<std::string> string(const std::string& key) const;
  std::optional<bool> boolean(const std::string& key) const;
  std::optional<int64_t> integer(const std::string& key) const;
  std::optional<double> number(const std::string& key) const;  // integers too
  std::optional<std::vector<int64_t>> integers(const std::string& key) const;
  // A data value holding UTF-8 JSON text, kept in the file as a JSON string.
  std::optional<std::string> data(const std::string& key) const { return string(key); }
  // A JSON object kept as one in the file.
  std::optional<nlohmann::json> object(const std::string& key) const;

  void setString(const std::string& key, const std::string& v) { put(key, v); }
  void setBoolean(const std::string& key, bool v) { put(key, v); }
  void setInteger(const std::string& key, int64_t v) { put(key, v); }
  void setNumber(const std::string& key, double v) { put(key, v); }
  void setIntegers(const std::string& key, const std::vector<int64_t>& v) { put(key, v); }
  void setData(const std::string& key, const std::string& json) { put(key, json); }
  void setObject(const std::string& key, const nlohmann::json& v);
  void remove(const std::string& key);

  // Several changes, one write.
  void batch(const std::function<void()>& changes);
  // Writes what changed now, inside a batch too.
  void flush() {
    if (dirty_) write();
  }

  const nlohmann::json& all() const { return values_; }
  // Counts the changes of values so far: what was read at one count still holds
  // while it stays the same.
  uint64_t changes() const { return changes_; }
  const std::filesystem::path& file() const { return file_; }
  // False when the last write failed (the previous file stays in place).
  bool lastWriteOk() const { return lastWriteOk_; }
  // False when the file existed but could not be read: nothing is written then.
  bool writable() const { return readable_; }
  // True while changes are not reaching the file: the last write failed, or the
  // file could not be read and is left alone.
  bool savingFails() const { return !lastWriteOk_; }

  // `watcher` hears of every change of `savingFails()` until it is unwatched; it
  // must be unwatched before it goes. Main thread only.
  void watchSaving(SaveWatcher& watcher) { watchers_.push_back(&watcher); }
  void unwatchSaving(SaveWatcher& watcher) { std::erase(watchers_, &watcher); }

  // Runs between the fsync of the new file and its rename; tests simulate a crash
  // there by throwing.
  std::function<void()> beforeRenameHook;

 private:
  void put(const std::string& key, nlohmann::json v);
  void load();
  void moveAside(const std::string& why);
  void write();
  void setWriteOk(bool ok);
  std::filesystem::path lastGoodPath() const;

  static constexpr StoredJsonLimits kLimits{};

  std::filesystem::path file_;
  std::filesystem::path target_;  // what a link at file_ names, written in its place
  std::string loadedText_;        // a good file as read, until the first save copies it
  std::string lastWriteError_;
  nlohmann::json values_ = nlohmann::json::object();
  std::vector<SaveWatcher*> watchers_;
  int batchDepth_ = 0;
  uint64_t changes_ = 0;
  bool dirty_ = false;
  bool lastWriteOk_ = true;
  bool readable_ = true;
};

}  // namespace pg
